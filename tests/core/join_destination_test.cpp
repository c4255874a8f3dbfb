#include "core/join_destination.h"


#include <gtest/gtest.h>

#include "core/join_list.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using testing::RecordingWindow;
using testing::ShownMessage;

class JoinDestinationTest : public ::testing::Test {
 protected:
  testing::TempFolder dir_;
  RecordingWindow window_;
  AppState state_;
};

TEST_F(JoinDestinationTest, AnEmptyFolderOrNameKeepsTheDialog) {
  EXPECT_EQ(ConfirmJoinDestination(window_, state_, testing::Native(" / "), "x"), DestinationCheck::Stay);
  EXPECT_EQ(ConfirmJoinDestination(window_, state_, dir_.Path(), "   "), DestinationCheck::Stay);
  EXPECT_EQ(window_.Messages(),
            (std::vector<ShownMessage>{{"请选择正确的路径。", Buttons::Ok, Icon::Exclamation, ""},
                                       {"请输入要保存的文件名。", Buttons::Ok, Icon::Exclamation, ""}}));
}

TEST_F(JoinDestinationTest, TrimsAndProceedsWhenNothingIsInTheWay) {
  EXPECT_EQ(ConfirmJoinDestination(window_, state_, "  " + dir_.Path(), " out.bin "),
            DestinationCheck::Proceed);
  EXPECT_EQ(state_.destFolder, dir_.Path());
  EXPECT_EQ(state_.destName, "out.bin");
  EXPECT_TRUE(window_.Messages().empty());
}

TEST_F(JoinDestinationTest, AnExistingFileIsReplacedOnlyAfterYes) {
  testing::WriteBytes(dir_ / "out.bin", {1});
  testing::MakeReadOnly(dir_ / "out.bin");
  const ShownMessage question{"文件 " + (dir_ / "out.bin") + "已经存在，要覆盖它吗？",
                              Buttons::YesNo, Icon::Exclamation, ""};
  window_.SetOption(Option::DeleteAfterJoin, kChecked);
  state_.mode = Mode::FreeJoin;

  window_.Answer(Answer::No);
  EXPECT_EQ(ConfirmJoinDestination(window_, state_, dir_.Path(), "out.bin"),
            DestinationCheck::Stay);
  EXPECT_EQ(window_.OptionValue(Option::DeleteAfterJoin), kChecked);

  state_.mode = Mode::SeriesJoin;
  window_.Answer(Answer::Yes);
  EXPECT_EQ(ConfirmJoinDestination(window_, state_, dir_.Path(), "out.bin"),
            DestinationCheck::Proceed);
  EXPECT_EQ(window_.OptionValue(Option::DeleteAfterJoin), kChecked);
  EXPECT_FALSE(testing::IsReadOnly(dir_ / "out.bin"));

  state_.mode = Mode::FreeJoin;
  window_.Answer(Answer::Yes);
  EXPECT_EQ(ConfirmJoinDestination(window_, state_, dir_.Path(), "out.bin"),
            DestinationCheck::Proceed);
  EXPECT_EQ(window_.OptionValue(Option::DeleteAfterJoin), kUnchecked);
  EXPECT_EQ(window_.Messages(), (std::vector<ShownMessage>(3, question)));
}

TEST_F(JoinDestinationTest, StartJoinFollowsTheModeAndReportsFailures) {
  testing::WriteBytes(dir_ / "a", {1, 2});
  AddFreeEntry(window_, state_, dir_ / "a");
  state_.destFolder = dir_.Path();
  state_.destName = "joined";

  state_.mode = Mode::Split;
  EXPECT_TRUE(StartJoin(window_, state_));
  EXPECT_FALSE(testing::Exists(dir_ / "joined"));

  state_.mode = Mode::FreeJoin;
  testing::RemoveFile(dir_ / "a");
  EXPECT_FALSE(StartJoin(window_, state_));
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_NE(window_.Messages()[0].text.find(dir_ / "a"), std::string::npos);

  testing::WriteBytes(dir_ / "a", {1, 2});
  EXPECT_TRUE(StartJoin(window_, state_));
  EXPECT_EQ(testing::ReadBytes(dir_ / "joined"), (std::vector<std::uint8_t>{1, 2}));
}

}  // namespace
}  // namespace trelvo
