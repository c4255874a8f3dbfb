/*
 * Tests where a join writes its result. ProposeJoinDestination suggests a folder and a name from
 * the join list. ConfirmJoinDestination trims and checks what the user typed, and asks through the
 * window before replacing a file. StartJoin runs the join that the current mode calls for and
 * reports what went wrong. The fixture gives each test a temporary folder, a RecordingWindow whose
 * answers are set in advance and whose messages are recorded, and a fresh AppState.
 */
#include "core/join_destination.h"


#include <gtest/gtest.h>

#include "core/join_panel.h"
#include "platform/failure.h"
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

TEST_F(JoinDestinationTest, ProposesTheSeriesAsSuchAndNeverOneOfTheSources) {
  for (const char* name : {"m.avi.001", "m.avi.002", "m.avi.003", "notes.txt", "plain", "x.txt",
                           "x(合并).txt"}) {
    testing::WriteBytes(dir_ / name, {1});
  }
  // Joins folder and name with '|' so both are checked in one comparison.
  const auto proposed = [&](const char* what) {
    SCOPED_TRACE(what);
    const JoinProposal proposal = ProposeJoinDestination(state_.joinList);
    return proposal.folder + "|" + proposal.name;
  };
  const std::string here = dir_.Path() + "|";

  // Once the list has come from a series, the proposal stays the series name in both join modes,
  // after reordering, after removing a piece and after a free file is added.
  OpenSeries(window_, state_, dir_.Path(), dir_ / "m.avi.001");
  for (Mode mode : {Mode::SeriesJoin, Mode::FreeJoin}) {  // a cancelled picker swaps the mode
    state_.mode = mode;
    EXPECT_EQ(proposed("the series"), here + "m.avi");
  }
  state_.joinList.Select(2);
  MoveEntryUp(state_.joinList);
  EXPECT_EQ(proposed("the series reordered"), here + "m.avi");
  state_.joinList.Select(0);
  RemoveJoinEntry(state_.joinList);  // no longer the whole series
  EXPECT_EQ(proposed("part of the series"), here + "m.avi");

  state_.joinList.AppendFree(dir_ / "notes.txt");
  EXPECT_EQ(proposed("series pieces and a free file"), here + "m.avi");

  // A free list proposes its first file's name with (合并) before the extension, or at the end when
  // there is none; when that name is taken, a 2 is added. A list whose first file is a series
  // piece proposes the series name.
  for (const auto& [files, expected] : std::vector<std::pair<std::vector<const char*>, std::string>>{
           {{"notes.txt", "plain"}, "notes(合并).txt"},
           {{"plain"}, "plain(合并)"},
           {{"x.txt", "x(合并).txt"}, "x(合并2).txt"},
           {{"m.avi.002", "notes.txt"}, "m.avi"},
       }) {
    // Empties the list between cases so each list holds only its own files.
    ClearJoinList(window_, state_);
    for (const char* file : files) AddFreeEntry(window_, state_, dir_ / file);
    state_.mode = Mode::SeriesJoin;  // the join tab pressed over a free list
    EXPECT_EQ(proposed(files.front()), here + expected);
  }

  // With no series ever loaded, the folder comes from the free file's own location.
  AppState fresh;  // no series ever loaded
  AddFreeEntry(window_, fresh, dir_ / "plain");
  fresh.mode = Mode::SeriesJoin;
  const JoinProposal free = ProposeJoinDestination(fresh.joinList);
  EXPECT_EQ(free.folder, dir_.Path());
  EXPECT_EQ(free.name, "plain(合并)");
}

TEST_F(JoinDestinationTest, AnEmptyFolderOrNameKeepsTheDialog) {
  // Each refusal shows one OK message with the exclamation icon and returns no target, and the
  // messages keep the order of the calls.
  EXPECT_FALSE(ConfirmJoinDestination(window_, state_, testing::Native(" / "), "x"));
  EXPECT_FALSE(ConfirmJoinDestination(window_, state_, dir_.Path(), "   "));
  EXPECT_EQ(window_.Messages(),
            (std::vector<ShownMessage>{{"请选择正确的路径。", Buttons::Ok, Icon::Exclamation, ""},
                                       {"请输入要保存的文件名。", Buttons::Ok, Icon::Exclamation, ""}}));
}

TEST_F(JoinDestinationTest, TrimsAndProceedsWhenNothingIsInTheWay) {
  // Blanks are trimmed from both ends of folder and name; with no file in the way nothing is
  // asked.
  const auto target = ConfirmJoinDestination(window_, state_, "  " + dir_.Path(), " out.bin ");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->folder, dir_.Path());
  EXPECT_EQ(target->name, "out.bin");
  EXPECT_FALSE(target->keepSources);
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
  // Answering No to the replace question gives no target.
  EXPECT_FALSE(ConfirmJoinDestination(window_, state_, dir_.Path(), "out.bin"));

  state_.mode = Mode::SeriesJoin;
  window_.Answer(Answer::Yes);
  const auto series = ConfirmJoinDestination(window_, state_, dir_.Path(), "out.bin");
  ASSERT_TRUE(series);
  EXPECT_FALSE(series->keepSources);
  // The join replaces it whole when done; until then (and if it fails) it
  // stays exactly as it was.
  EXPECT_TRUE(testing::IsReadOnly(dir_ / "out.bin"));

  state_.mode = Mode::FreeJoin;
  window_.Answer(Answer::Yes);
  // Replacing in a free join sets keepSources even with DeleteAfterJoin checked, while the series
  // join above leaves it false.
  const auto free = ConfirmJoinDestination(window_, state_, dir_.Path(), "out.bin");
  ASSERT_TRUE(free);
  EXPECT_TRUE(free->keepSources);
  // The engine leaves the user's options as they are.
  EXPECT_EQ(window_.OptionValue(Option::DeleteAfterJoin), kChecked);
  // All three calls asked the same yes/no question once each, whatever the answer.
  EXPECT_EQ(window_.Messages(), (std::vector<ShownMessage>(3, question)));
}

TEST_F(JoinDestinationTest, RefusesNamesOutsideTheFolderAndDestinationsThatAreNoFile) {
  testing::CreateFolder(dir_ / "sub");
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {"../x", join_text::NotAPlainName("../x")},
      {"sub/x", join_text::NotAPlainName("sub/x")},
      {"..", join_text::NotAPlainName("..")},
      {".", join_text::NotAPlainName(".")},
#ifdef _WIN32
      {"sub\\x", join_text::NotAPlainName("sub\\x")},
#endif
      {"sub", join_text::NotAFile(dir_ / "sub")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow window;
    window.Answer(Answer::Yes);  // were it asked to replace, it would
    // Exact keeps the name as typed. A separator, "." or ".." is refused as not a plain name and
    // an existing folder as not a file, each with one message and no replace question, which the
    // preset Yes would otherwise accept.
    EXPECT_FALSE(ConfirmJoinDestination(window, state_, dir_.Path(), c.name, DestinationText::Exact));
    EXPECT_EQ(window.Messages(),
              (std::vector<ShownMessage>{{c.message, Buttons::Ok, Icon::Exclamation, ""}}));
  }
  // The refused cases created nothing; only the folder made above is left.
  EXPECT_EQ(testing::ListFolder(dir_.Path()), std::vector<std::string>{"sub"});
}

#ifdef _WIN32
// Only Windows refuses a name while looking at it: one that is no UTF-8.
TEST_F(JoinDestinationTest, ANameTheSystemCannotTakeIsReportedAndRefused) {
  RecordingWindow window;
  // "x\xff" is not UTF-8; the refusal is recorded as an InvalidName failure and shown with the
  // critical icon, not the exclamation used for the other refusals.
  EXPECT_FALSE(ConfirmJoinDestination(window, state_, dir_.Path(), "x\xff", DestinationText::Exact));
  ASSERT_EQ(window.Failures().size(), 1u);
  EXPECT_EQ(window.Failures().front().Kind(), FailureKind::InvalidName);
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages().front().icon, Icon::Critical);
}
#endif

TEST_F(JoinDestinationTest, StartJoinFollowsTheModeAndReportsFailures) {
  testing::WriteBytes(dir_ / "a", {1, 2});
  AddFreeEntry(window_, state_, dir_ / "a");
  const JoinTarget target{dir_.Path(), "joined"};

  state_.mode = Mode::Split;
  // In Split mode StartJoin returns true and joins nothing.
  EXPECT_TRUE(StartJoin(window_, state_, target));
  EXPECT_FALSE(testing::Exists(dir_ / "joined"));

  state_.mode = Mode::FreeJoin;
  testing::RemoveFile(dir_ / "a");
  // With the source gone the join fails and returns false, and its one message names the missing
  // file.
  EXPECT_FALSE(StartJoin(window_, state_, target));
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_NE(window_.Messages()[0].text.find(dir_ / "a"), std::string::npos);

  testing::WriteBytes(dir_ / "a", {1, 2});
  // Once the file is back, the same target joins it.
  EXPECT_TRUE(StartJoin(window_, state_, target));
  EXPECT_EQ(testing::ReadBytes(dir_ / "joined"), (std::vector<std::uint8_t>{1, 2}));
}

TEST_F(JoinDestinationTest, AJoinThatCannotDeleteASourceReportsSuccessAndTheFileThatStayed) {
  testing::WriteBytes(dir_ / "a", {1});
  testing::WriteBytes(dir_ / "b", {2});
  const testing::ImmutableFile held(dir_ / "b");
  // ImmutableFile keeps b undeletable for its lifetime; where that cannot be arranged the test is
  // skipped.
  if (!held.Made()) GTEST_SKIP() << "this file system or user cannot make a file undeletable";
  AddFreeEntry(window_, state_, dir_ / "a");
  AddFreeEntry(window_, state_, dir_ / "b");
  window_.SetOption(Option::DeleteAfterJoin, kChecked);
  state_.mode = Mode::FreeJoin;
  const JoinTarget target{dir_.Path(), "joined"};

  // The join itself succeeded, so the status shows success while the result is false; the message
  // names b and its reason, and a was deleted as asked.
  EXPECT_FALSE(StartJoin(window_, state_, target));  // not all that was asked was done
  EXPECT_EQ(window_.JoinStatus(), "合并成功！");
  EXPECT_EQ(window_.Messages(),
            (std::vector<ShownMessage>{
                {"合并成功！\r\n但是按要求删除时，下列文件未能删除，仍然保留：\r\n文件：" + (dir_ / "b") +
                     "\r\n原因：" + DescribeFailure(FailureKind::Permission) + "（错误 70）",
                 Buttons::Ok, Icon::Exclamation, ""}}));
  EXPECT_FALSE(testing::Exists(dir_ / "a"));
}

}  // namespace
}  // namespace trelvo
