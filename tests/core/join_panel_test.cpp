/*
 * Tests the join list panel and the caption it keeps. OpenSeries lists the pieces of a series from
 * its first piece; AddFreeEntry, DeleteSelectedEntry, ClearJoinList and the move functions edit
 * the list, and each change updates the join status that RecordingWindow logs. The list keeps its
 * display texts and paths side by side, plus the series folder and batch path while it holds a
 * series, and the tests check that these stay in step. FreeEntryText shortens long paths for
 * display. On POSIX, a split killed partway through replacing an older series shows that listing
 * the series first completes the interrupted replacement.
 */
#include "core/join_panel.h"

#include <chrono>
#include <gtest/gtest.h>

#include "core/piece_names.h"
#include "core/series.h"
#include "core/series_guard.h"
#include "core/split_fixed.h"
#include "platform/failure.h"
#include "tests/support/cpu_time.h"
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/kill_switch.h"
#endif
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using testing::RecordingWindow;
using Names = std::vector<std::string>;

class JoinPanelTest : public ::testing::Test {
 protected:
  void MakePieces(const std::string& base, std::initializer_list<int> numbers) {
    // Each piece gets one byte; names come from Series, so they match the names OpenSeries looks
    // for.
    for (int k : numbers) testing::WriteBytes(dir_ / Series({}, base).PieceName(k), {1});
  }

  void Open(const std::string& first) { OpenSeries(window_, state_, dir_.Path(), dir_ / first); }

  Names Paths(const Names& names) const {
    Names paths;
    for (const auto& name : names) paths.push_back(dir_ / name);
    return paths;
  }

  void AddFree(const Names& names) {
    for (const auto& name : names) {
      testing::WriteBytes(dir_ / name, {1});
      AddFreeEntry(window_, state_, dir_ / name);
    }
  }

  bool CaptionEverWas(const std::string& text) const {
    // Searches the whole log, since a caption shown while listing is replaced before OpenSeries
    // returns.
    for (const auto& entry : window_.Log()) {
      if (entry == "JoinStatus=" + text) return true;
    }
    return false;
  }

  testing::TempFolder dir_;
  RecordingWindow window_;
  AppState state_;
};

TEST_F(JoinPanelTest, ASeriesEndsAtTheFirstMissingNumber) {
  // Piece 3 is missing, so piece 4 is left out although it exists; name.bat beside the pieces
  // becomes the series' batch path.
  MakePieces("name", {1, 2, 4});
  testing::WriteBytes(dir_ / "name.bat", {1});
  Open("name.001");
  EXPECT_EQ(state_.joinList.Texts(), (Names{"name.001", "name.002"}));
  EXPECT_EQ(state_.joinList.Paths(), Paths({"name.001", "name.002"}));
  EXPECT_EQ(state_.joinList.seriesBatchPath, dir_ / "name.bat");
  EXPECT_EQ(state_.joinList.seriesFolder, dir_.Path());
  EXPECT_TRUE(state_.joinList.HoldsSeries());
  EXPECT_EQ(window_.JoinStatus(), "列表内共有2个文件：");
  // The reading caption was shown during the listing and replaced by the count afterwards, and
  // Busy is off again.
  EXPECT_TRUE(CaptionEverWas(join_text::kReadingSeries));
  EXPECT_FALSE(window_.Busy());
}

TEST_F(JoinPanelTest, ASinglePieceNeverShowsTheReadingTextAndForgetsAnOldBatchFile) {
  // A batch path left from an earlier series must be cleared when the new series has no .bat
  // beside it.
  state_.joinList.seriesBatchPath = "/old/series.bat";
  MakePieces("data", {1});
  Open("data.001");
  EXPECT_EQ(state_.joinList.Texts(), Names{"data.001"});
  EXPECT_EQ(window_.JoinStatus(), "列表内共有1个文件：");
  EXPECT_FALSE(CaptionEverWas(join_text::kReadingSeries));
  EXPECT_EQ(state_.joinList.seriesBatchPath, "");
}

TEST_F(JoinPanelTest, LongSeriesGoOnToFourDigitsQuickly) {
  // After .999 the names go on with four digits, so entry 999 is big.1000, the thousandth piece.
  for (int k = 1; k <= 1200; ++k) testing::WriteBytes(dir_ / Series({}, "big").PieceName(k), {});
  // Measures the process's CPU time rather than elapsed time.
  const auto start = testing::ProcessCpuTime();
  Open("big.001");
  const auto used = testing::ProcessCpuTime() - start;
  ASSERT_EQ(state_.joinList.Texts().size(), 1200u);
  EXPECT_EQ(state_.joinList.Texts()[999], "big.1000");
  EXPECT_EQ(state_.joinList.Texts().back(), "big.1200");
#ifdef _WIN32
  // Under Wine every file call is a round trip to the Wine server.
  EXPECT_LT(used, std::chrono::seconds(5));
#else
  EXPECT_LT(used, std::chrono::milliseconds(500));
#endif
}

TEST_F(JoinPanelTest, AMissingFirstPieceIsAFailureNotAnEmptyEntry) {
  // A missing first piece gives an empty optional, a NotFound failure carrying the path and the
  // activity, and one message built from them.
  EXPECT_FALSE(OpenSeries(window_, state_, dir_.Path(), dir_ / "gone.001").has_value());
  ASSERT_EQ(window_.Failures().size(), 1u);
  EXPECT_EQ(window_.Failures()[0].Kind(), FailureKind::NotFound);
  EXPECT_EQ(window_.Failures()[0].Path(), dir_ / "gone.001");
  EXPECT_EQ(window_.Failures()[0].Doing(), join_text::kReadingPieces);
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_EQ(window_.Messages()[0].text,
            "无法读入文件：" + (dir_ / "gone.001") + "\r\n原因：" + window_.Failures()[0].Description());
  EXPECT_EQ(window_.Messages()[0].icon, Icon::Exclamation);
  EXPECT_TRUE(state_.joinList.Texts().empty());
  EXPECT_FALSE(window_.Busy());
}

#ifndef _WIN32
// A split killed as it begins to put its pieces in place of an older series
// has recorded what it was to do: listing the series (the window's 合并*.001)
// carries that through first, says so, and lists the new series whole.
TEST_F(JoinPanelTest, ListingFinishesThePublishOfAKilledSplit) {
  testing::TempFolder src;
  testing::WriteBytes(src / "clip", testing::RandomBytes(50, 1));
  {
    RecordingWindow window;
    AppState state;
    // 50 bytes in 10-byte pieces make the older series of five pieces.
    ASSERT_EQ(SplitFixed(window, state, src / "clip", {dir_.Path()}, 10), SplitOutcome::Done);
  }
  // The 30-byte source gives three pieces, which must take the place of the five.
  const auto newer = testing::RandomBytes(30, 2);
  testing::WriteBytes(src / "clip", newer);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RecordingWindow window;
    AppState state;
    // Its first unlink is the older series' first piece.
    if (!testing::DieAtTheNextUnlink()) ::_exit(3);
    SplitFixed(window, state, src / "clip", {dir_.Path()}, 10);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no seccomp filters here";
  // A child not ended by a signal finished without removing any file.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the split removed nothing";

  // Listing completes the interrupted replacement: one information message, three entries, and
  // only the three new pieces left, so the older .004 and .005 are gone.
  Open("clip.001");
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_EQ(window_.Messages()[0].text, lock_text::InterruptedPublishFinished("clip"));
  EXPECT_EQ(window_.Messages()[0].icon, Icon::Information);
  EXPECT_EQ(state_.joinList.Count(), 3u);
  EXPECT_EQ(testing::ListFolder(dir_.Path()), (Names{"clip.001", "clip.002", "clip.003"}));
  std::vector<std::uint8_t> joined;
  // ListFolder gives the names in order, as the check above shows, so joining the pieces in that
  // order rebuilds the file.
  for (const auto& name : testing::ListFolder(dir_.Path())) {
    const auto piece = testing::ReadBytes(dir_ / name);
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(joined, newer);
}
#endif

TEST(FreeEntryText, ShowsShortPathsWholeAndAbbreviatesLongOnes) {
  // The trailing numbers are lengths in UTF-16 units: 37 is shown whole, while 38 keeps the first
  // 10 units, then "..../..../" and the file name. The emoji would be units 10 and 11, so the cut
  // falls before it at 9.
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"/" + std::string(30, 'a') + "/b.txt", "/" + std::string(30, 'a') + "/b.txt"},  // 37
      {"/" + std::string(31, 'a') + "/b.txt", "/aaaaaaaaa..../..../b.txt"},            // 38
      {"/Program Files/Tools/archive-part-one.zip", "/Program F..../..../archive-part-one.zip"},
      // Chinese characters count as one unit each, as they are one UTF-16 unit.
      {"/文件夹/" + std::string(28, 'x') + "/a.b", "/文件夹/" + std::string(28, 'x') + "/a.b"},
      {"/文件夹/" + std::string(26, 'x') + "/报告.doc", "/文件夹/xxxxx..../..../报告.doc"},
      // A character outside the BMP is two units and is never cut in half.
      {"/12345678\xF0\x9F\x98\x80" + std::string(30, 'y') + "/z",
       "/12345678..../..../z"},
  };
  for (const auto& c : cases) {
    // Both the path and the expected text pass through testing::Native, so the table is written
    // once with '/'.
    EXPECT_EQ(FreeEntryText(testing::Native(c.path)), testing::Native(c.text)) << c.path;
  }
}

TEST_F(JoinPanelTest, AddingAFreeFileReplacesASeries) {
  MakePieces("name", {1, 2});
  Open("name.001");
  // Adding a free file while a series is listed drops the series and starts a free list of one.
  AddFree({"other.bin"});
  // Shown whole where the temporary folder's path is short, as on Linux.
  EXPECT_EQ(state_.joinList.Texts(), Names{FreeEntryText(dir_ / "other.bin")});
  EXPECT_EQ(state_.joinList.Paths(), Names{dir_ / "other.bin"});
  EXPECT_FALSE(state_.joinList.HoldsSeries());
  EXPECT_EQ(window_.JoinStatus(), "列表内共有1个文件：");
  AddFree({"more.bin"});
  EXPECT_EQ(state_.joinList.Paths(), Paths({"other.bin", "more.bin"}));
}

TEST_F(JoinPanelTest, RemovingSelectsTheNextEntryAndKeepsPathsInStep) {
  state_.mode = Mode::FreeJoin;
  AddFree({"a", "b", "c", "d"});

  state_.joinList.Select(1);
  DeleteSelectedEntry(window_, state_);  // b goes, c moves into its place
  EXPECT_EQ(state_.joinList.Paths(), Paths({"a", "c", "d"}));
  EXPECT_EQ(state_.joinList.Selected(), 1);
  EXPECT_EQ(window_.JoinStatus(), "列表内共有3个文件：");

  state_.joinList.Select(2);
  DeleteSelectedEntry(window_, state_);  // the last goes: the new last is selected
  EXPECT_EQ(state_.joinList.Paths(), Paths({"a", "c"}));
  EXPECT_EQ(state_.joinList.Selected(), 1);

  state_.joinList.Select(-1);
  DeleteSelectedEntry(window_, state_);  // nothing selected: nothing removed
  EXPECT_EQ(state_.joinList.Paths(), Paths({"a", "c"}));

  state_.joinList.Select(0);
  // Removing the last two leaves an empty list and a count of zero; free mode never asked a
  // question.
  DeleteSelectedEntry(window_, state_);
  state_.joinList.Select(0);
  DeleteSelectedEntry(window_, state_);
  EXPECT_TRUE(state_.joinList.Texts().empty());
  EXPECT_EQ(window_.JoinStatus(), "列表内共有0个文件：");
  EXPECT_TRUE(window_.Messages().empty());
}

TEST_F(JoinPanelTest, RemovingFromASeriesAsksFirst) {
  MakePieces("name", {1, 2, 3});
  Open("name.001");
  state_.mode = Mode::SeriesJoin;
  const std::string caption = window_.JoinStatus();

  state_.joinList.Select(1);
  // In series mode a removal asks first; No leaves the list and the caption as they were.
  window_.Answer(Answer::No);
  DeleteSelectedEntry(window_, state_);
  EXPECT_EQ(state_.joinList.Texts().size(), 3u);
  EXPECT_EQ(window_.JoinStatus(), caption);

  window_.Answer(Answer::Yes);
  DeleteSelectedEntry(window_, state_);
  EXPECT_EQ(state_.joinList.Texts(), (Names{"name.001", "name.003"}));
  EXPECT_EQ(state_.joinList.Paths(), Paths({"name.001", "name.003"}));
  EXPECT_EQ(window_.JoinStatus(), "列表内共有2个文件：");
  // The question was shown for both answers, No and then Yes, so there are two messages; the first
  // is checked for its text and buttons.
  ASSERT_EQ(window_.Messages().size(), 2u);
  EXPECT_EQ(window_.Messages()[0],
            (testing::ShownMessage{join_text::kRemoveFromSeries, Buttons::YesNo,
                                   Icon::Exclamation, ""}));
}

TEST_F(JoinPanelTest, ClearingEmptiesEvenAnEmptyList) {
  // Clearing an already empty list still sets the empty-list caption.
  ClearJoinList(window_, state_);
  EXPECT_EQ(window_.JoinStatus(), "列表内现在没有文件");
  state_.mode = Mode::FreeJoin;
  AddFree({"a", "b"});
  ClearJoinList(window_, state_);
  EXPECT_TRUE(state_.joinList.Texts().empty());
  EXPECT_EQ(window_.JoinStatus(), "列表内现在没有文件");
}

TEST_F(JoinPanelTest, AFreeListGrowsBeyondTenThousandEntries) {
  // The paths do not exist on disk; the list keeps all 10,001 and the caption counts past ten
  // thousand.
  for (int i = 0; i < 10001; ++i) AddFreeEntry(window_, state_, "/f/" + std::to_string(i));
  EXPECT_EQ(state_.joinList.Paths().back(), "/f/10000");
  EXPECT_EQ(window_.JoinStatus(), "列表内共有10001个文件：");
  state_.joinList.Select(10000);
  // Moving the last entry up carries both its path and its text to index 9999.
  MoveEntryUp(state_.joinList);
  EXPECT_EQ(state_.joinList.Path(9999), "/f/10000");
  EXPECT_EQ(state_.joinList.Texts()[9999], "/f/10000");
}

TEST_F(JoinPanelTest, MovesCarryThePathAndTheSelectionAndStopAtTheEnds) {
  AddFree({"a", "b", "c"});
  const Names unchanged = state_.joinList.Paths();

  // Moving the first entry up, the last down, or anything with no selection leaves the list
  // unchanged.
  state_.joinList.Select(0);
  MoveEntryUp(state_.joinList);
  state_.joinList.Select(2);
  MoveEntryDown(state_.joinList);
  state_.joinList.Select(-1);
  MoveEntryUp(state_.joinList);
  MoveEntryDown(state_.joinList);
  EXPECT_EQ(state_.joinList.Paths(), unchanged);

  state_.joinList.Select(2);
  MoveEntryUp(state_.joinList);
  EXPECT_EQ(state_.joinList.Selected(), 1);
  MoveEntryUp(state_.joinList);
  EXPECT_EQ(state_.joinList.Selected(), 0);
  EXPECT_EQ(state_.joinList.Paths(), Paths({"c", "a", "b"}));
  MoveEntryDown(state_.joinList);
  EXPECT_EQ(state_.joinList.Selected(), 1);
  EXPECT_EQ(state_.joinList.Paths(), Paths({"a", "c", "b"}));
  // Texts follow their paths through the moves, each still FreeEntryText of its own path.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(state_.joinList.Texts()[i], FreeEntryText(state_.joinList.Path(i)));
  }
}

TEST_F(JoinPanelTest, OnlyAFreeJoinEnablesTheMoveButtons) {
  // Only FreeJoin enables the move buttons; no other mode does.
  for (Mode mode : {Mode::None, Mode::Split, Mode::SeriesJoin}) {
    state_.mode = mode;
    EXPECT_FALSE(ListClickEnablesMoveButtons(state_));
  }
  state_.mode = Mode::FreeJoin;
  EXPECT_TRUE(ListClickEnablesMoveButtons(state_));
}

}  // namespace
}  // namespace trelvo
