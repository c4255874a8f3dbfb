#include "core/joiner.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <zlib.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/checksum.h"
#include "core/join_panel.h"
#include "core/piece_names.h"
#include "core/series_guard.h"
#include "core/split_fixed.h"
#include "platform/files.h"
#include "tests/support/file_size_limit.h"
#ifndef _WIN32
#include "tests/support/lock_holder.h"
#endif
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using testing::ReadBytes;
using testing::RecordingWindow;
using testing::ShownMessage;
using testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

class JoinerTest : public ::testing::Test {
 protected:
  // Splits a random file of `length` bytes into pieces of `size` in the
  // parts folder and loads them as a series. With `companions` the split
  // writes the batch file and the checksum companion, and the join verifies.
  Bytes SplitAndLoad(std::size_t length, std::int64_t size, bool companions = false) {
    const Bytes data = testing::RandomBytes(length, 7);
    WriteBytes(src_ / "movie.avi", data);
    RecordingWindow splitter;
    splitter.SetOption(Option::MakeBatch, companions ? kChecked : kUnchecked);
    splitter.SetOption(Option::Verify, companions ? kChecked : kUnchecked);
    window_.SetOption(Option::Verify, companions ? kChecked : kUnchecked);
    AppState ignored;
    EXPECT_EQ(SplitFixed(splitter, ignored, src_ / "movie.avi", {parts_.Path()}, size),
              SplitOutcome::Done);
    state_.mode = Mode::SeriesJoin;
    OpenSeries(window_, state_, parts_.Path(), parts_ / "movie.avi.001");
    return data;
  }

  void Destination(const std::string& folder, const std::string& name) {
    target_.folder = folder;
    target_.name = name;
  }

  void AddFree(const std::string& path) { AddFreeEntry(window_, state_, path); }

  // The one message the join showed at its end: that it is done, but
  // `stayed` (only that file) could not be deleted, for want of permission.
  void ExpectToldStayed(const std::string& stayed) const {
    ASSERT_EQ(window_.Messages().size(), 1u) << "the file that stayed is told";
    const ShownMessage& told = window_.Messages()[0];
    EXPECT_EQ(told.text.rfind("合并成功！\r\n但是按要求删除时", 0), 0u) << told.text;
    EXPECT_NE(told.text.find("\r\n文件：" + stayed + "\r\n原因：" +
                             DescribeFailure(FailureKind::Permission)),
              std::string::npos)
        << told.text;
    EXPECT_EQ(told.text.find("文件：", told.text.find("文件：") + 1), std::string::npos)
        << told.text;
    EXPECT_EQ(told.icon, Icon::Exclamation);
  }

  // The one failure the join reported, and that it ended in it.
  Failure ReportedFailure(const JoinResult& result) const {
    EXPECT_EQ(result.outcome, JoinOutcome::Failed);
    EXPECT_EQ(window_.Failures().size(), 1u);
    return window_.Failures().empty() ? Failure(FailureKind::DeviceError) : window_.Failures().back();
  }

  Names JoinStatuses() const {
    Names captions;
    for (const auto& entry : window_.Log()) {
      if (entry.rfind("JoinStatus=", 0) == 0) captions.push_back(entry.substr(11));
    }
    return captions;
  }

  testing::TempFolder src_;
  testing::TempFolder parts_;
  testing::TempFolder out_;
  RecordingWindow window_;
  AppState state_;
  JoinTarget target_;
};

TEST_F(JoinerTest, ASplitSeriesJoinsBackByteForByte) {
  const Bytes data = SplitAndLoad(25000, 10000);
  Destination(out_.Path(), "movie.avi");
  const std::size_t loadCaptions = JoinStatuses().size();

  JoinSeries(window_, state_, target_);

  EXPECT_EQ(ReadBytes(out_ / "movie.avi"), data);
  EXPECT_TRUE(state_.joinDone);
  EXPECT_TRUE(state_.joinList.Texts().empty());
  EXPECT_TRUE(state_.joinList.Empty());
  const Names captions = JoinStatuses();
  EXPECT_EQ(Names(captions.begin() + static_cast<std::ptrdiff_t>(loadCaptions), captions.end()),
            (Names{"正在计算文件的长度，请稍等。。。", "正在计算文件的长度，请稍等。。。",
                   "正在计算文件的长度，请稍等。。。", "共把3个文件合并在一起：1",
                   "共把3个文件合并在一起：2", "共把3个文件合并在一起：3", "列表内现在没有文件",
                   "合并成功！"}));
  EXPECT_FALSE(window_.Busy());
  EXPECT_FALSE(window_.Unloaded());
  EXPECT_EQ(testing::ListFolder(out_.Path()), Names{"movie.avi"});  // no temporary left
}

// Large enough, or in pieces enough, the split's and the join's copies run
// side by side: the series still holds the source's bytes, its checksum
// companion the source's CRC-32 (zlib's is the reference), and the join
// gives them back, verified.
TEST_F(JoinerTest, SeriesCopiedSideBySideJoinBackVerified) {
  const struct {
    const char* what;
    std::size_t length;
    std::int64_t size;
  } cases[] = {
      {"pieces that divide the source", 6 << 20, 1 << 20},
      {"pieces that do not", (5 << 20) + 3, 1457664},
      {"many small pieces", 3001, 10},
      {"one large piece", 5 << 20, 5 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : testing::ListFolder(parts_.Path())) testing::RemoveFile(parts_ / name);
    window_ = RecordingWindow();
    state_ = AppState();
    const Bytes data = SplitAndLoad(c.length, c.size, true);
    const auto crc = static_cast<std::uint32_t>(crc32_z(crc32(0, nullptr, 0), data.data(), data.size()));
    const auto record = ReadChecksumFile(parts_ / "movie.avi.crc");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->crc, crc);
    EXPECT_EQ(state_.joinList.Count(), static_cast<std::size_t>(PieceCount(c.length, c.size)));
    Destination(out_.Path(), "movie.avi");
    const JoinResult result = JoinSeries(window_, state_, target_);
    EXPECT_EQ(result.verifiedCrc, std::optional<std::uint32_t>(crc));
    EXPECT_TRUE(ReadBytes(out_ / "movie.avi") == data);
    testing::RemoveFile(out_ / "movie.avi");
  }
}

// A full disk (the file-size limit) that one copy meets ends them all: the
// failure is reported as it is, and nothing is left in place.
TEST_F(JoinerTest, AFullDiskInOneCopyEndsTheOthersAndLeavesNothing) {
  if (!testing::FileSizeLimit::kAvailable) GTEST_SKIP() << "no full disk to be had here";
  const Bytes data = SplitAndLoad(6 << 20, 1 << 20, true);
  WriteBytes(out_ / "movie.avi", {'o', 'l', 'd'});
  Destination(out_.Path(), "movie.avi");
  window_.SetOption(Option::DeleteAfterJoin, kChecked);
  JoinResult result;
  {
    // Only the copies into the fourth megabyte and beyond reach the limit.
    const testing::FileSizeLimit diskFull((3 << 20) + (1 << 19));
    result = JoinSeries(window_, state_, target_);
  }
  const Failure failure = ReportedFailure(result);
  EXPECT_EQ(failure.Kind(), FailureKind::NoSpace);
  EXPECT_EQ(failure.Path(), out_ / "movie.avi");
  EXPECT_EQ(testing::ListFolder(out_.Path()), Names{"movie.avi"});
  EXPECT_EQ(ReadBytes(out_ / "movie.avi"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(testing::ListFolder(parts_.Path()).size(), 9u) << "six pieces and three companions";
  EXPECT_FALSE(state_.joinDone);
}

TEST_F(JoinerTest, PiecesMadeByGnuSplitJoinBack) {
#ifdef _WIN32
  GTEST_SKIP() << "GNU split is not a Windows program";
#endif
  const Bytes data = testing::RandomBytes(10000, 3);
  WriteBytes(parts_ / "gnu.bin", data);
  const std::string command = "cd '" + parts_.Path() +
                              "' && split -b 3000 -a 3 --numeric-suffixes=1 gnu.bin gnu.bin.";
  ASSERT_EQ(std::system(command.c_str()), 0);
  state_.mode = Mode::SeriesJoin;
  OpenSeries(window_, state_, parts_.Path(), parts_ / "gnu.bin.001");
  ASSERT_EQ(state_.joinList.Texts().size(), 4u);
  Destination(out_.Path(), "gnu.bin");
  JoinSeries(window_, state_, target_);
  EXPECT_EQ(ReadBytes(out_ / "gnu.bin"), data);
}

TEST_F(JoinerTest, AFreeListJoinsInTheShownOrderOverALongerFile) {
  WriteBytes(src_ / "A", {'a', 'a', 'a'});
  WriteBytes(src_ / "B", {'b', 'b'});
  state_.mode = Mode::FreeJoin;
  AddFree(src_ / "A");
  AddFree(src_ / "B");
  state_.joinList.Select(1);
  MoveEntryUp(state_.joinList);
  WriteBytes(out_ / "joined", Bytes(100, 'x'));
  Destination(out_.Path(), "joined");

  JoinFree(window_, state_, target_);
  EXPECT_EQ(ReadBytes(out_ / "joined"), (Bytes{'b', 'b', 'a', 'a', 'a'}));
  EXPECT_TRUE(testing::Exists(src_ / "A"));
}

TEST_F(JoinerTest, ATargetThatKeepsItsSourcesDeletesNoneWhateverTheOption) {
  WriteBytes(src_ / "A", {'a'});
  WriteBytes(src_ / "B", {'b'});
  AddFree(src_ / "A");
  AddFree(src_ / "B");
  window_.SetOption(Option::DeleteAfterJoin, kChecked);
  Destination(out_.Path(), "joined");
  target_.keepSources = true;

  JoinFree(window_, state_, target_);
  EXPECT_EQ(ReadBytes(out_ / "joined"), (Bytes{'a', 'b'}));
  EXPECT_TRUE(testing::Exists(src_ / "A"));
  EXPECT_TRUE(testing::Exists(src_ / "B"));
}

TEST_F(JoinerTest, EmptySourcesJoinToAnEmptyFile) {
  WriteBytes(src_ / "e1", {});
  WriteBytes(src_ / "e2", {});
  AddFree(src_ / "e1");
  AddFree(src_ / "e2");
  Destination(out_.Path(), "empty");
  JoinFree(window_, state_, target_);
  ASSERT_TRUE(testing::Exists(out_ / "empty"));
  EXPECT_TRUE(ReadBytes(out_ / "empty").empty());
  EXPECT_EQ(window_.JoinStatus(), "合并成功！");
}

TEST_F(JoinerTest, DeleteAfterJoinRemovesPiecesAndTheSeriesBatchFile) {
  const Bytes data = SplitAndLoad(3000, 1000, true);
  testing::MakeReadOnly(parts_ / "movie.avi.002");
  window_.SetOption(Option::DeleteAfterJoin, kChecked);
  window_.SetOption(Option::ExitWhenDone, kChecked);
  Destination(out_.Path(), "movie.avi");
  // The real program ends there: what is in the folder then stays.
  std::vector<std::string> atUnload{"unloaded?"};
  window_.onUnload = [&] { atUnload = testing::ListFolder(parts_.Path()); };

  JoinSeries(window_, state_, target_);
  EXPECT_EQ(ReadBytes(out_ / "movie.avi"), data);
  EXPECT_TRUE(testing::ListFolder(parts_.Path()).empty());
  EXPECT_EQ(atUnload, std::vector<std::string>{});
  EXPECT_EQ(window_.JoinStatus(), "合并成功！");
  EXPECT_TRUE(window_.Unloaded());
}

TEST_F(JoinerTest, TheCompanionFilesGoOnlyWithTheirOwnSeries) {
  SplitAndLoad(3000, 1000, true);
  window_.SetOption(Option::DeleteAfterJoin, kChecked);
  Destination(out_.Path(), "joined");

  // The series gave way to a free file; a cancelled picker then set the
  // series mode again.
  WriteBytes(src_ / "other", {5});
  AddFree(src_ / "other");
  state_.mode = Mode::SeriesJoin;
  JoinSeries(window_, state_, target_);
  EXPECT_FALSE(testing::Exists(src_ / "other"));
  EXPECT_EQ(testing::ListFolder(parts_.Path()), (Names{"movie.avi.001", "movie.avi.002",
                                                      "movie.avi.003", "movie.avi.bat",
                                                      "movie.avi.crc", "movie.avi.sfv"}));

  // The series itself, reordered and joined in the free mode, is still the
  // series: unverified, the join takes the batch file along and keeps the
  // checksum companion for later checks.
  OpenSeries(window_, state_, parts_.Path(), parts_ / "movie.avi.001");
  state_.joinList.Select(1);
  MoveEntryUp(state_.joinList);
  state_.mode = Mode::FreeJoin;
  window_.SetOption(Option::Verify, kUnchecked);
  JoinFree(window_, state_, target_);
  EXPECT_EQ(testing::ListFolder(parts_.Path()), (Names{"movie.avi.crc", "movie.avi.sfv"}));
}

// A list made from a series and then reordered or changed cannot have the
// series' CRC-32. With verification on, that is said before anything is
// read: No leaves everything as it was, Yes joins the list as it stands,
// unverified; pieces put back in order are the series again.
TEST_F(JoinerTest, AVerifiedJoinOfAListNoLongerAsSplitAsksFirst) {
  const auto up = [this] {
    state_.joinList.Select(2);
    MoveEntryUp(state_.joinList);
  };
  const struct {
    const char* what;
    std::function<void()> edit;
    const char* question;  // null: none, the join is verified
    std::vector<int> order;  // of the pieces joined, numbered from 1
  } cases[] = {
      {"two pieces swapped", up, "顺序与分割时不同", {1, 3, 2}},
      {"the first moved down",
       [this] {
         state_.joinList.Select(0);
         MoveEntryDown(state_.joinList);
       },
       "顺序与分割时不同", {2, 1, 3}},
      {"moved and moved back",
       [&] {
         up();
         MoveEntryDown(state_.joinList);
       },
       nullptr, {1, 2, 3}},
      {"a piece removed",
       [this] {
         state_.joinList.Select(1);
         RemoveJoinEntry(state_.joinList);
       },
       "删除或加入过文件", {1, 3}},
      {"a file added behind the pieces",
       [this] {
         WriteBytes(src_ / "extra", {});
         state_.joinList.AppendFree(src_ / "extra");
       },
       "删除或加入过文件", {1, 2, 3}},
  };
  for (const auto& c : cases) {
    for (const Answer answer : {Answer::No, Answer::Yes}) {
      if (!c.question && answer == Answer::No) continue;
      SCOPED_TRACE(std::string(c.what) + (answer == Answer::Yes ? ", yes" : ", no"));
      for (const auto& name : testing::ListFolder(parts_.Path())) testing::RemoveFile(parts_ / name);
      for (const auto& name : testing::ListFolder(out_.Path())) testing::RemoveFile(out_ / name);
      window_ = RecordingWindow();
      state_ = AppState();
      const Bytes data = SplitAndLoad(3000, 1000, true);
      c.edit();
      const Names listed = state_.joinList.Texts();
      const std::string caption = window_.JoinStatus();
      window_.SetOption(Option::DeleteAfterJoin, kChecked);
      Destination(out_.Path(), "movie.avi");
      if (c.question) window_.Answer(answer);

      const JoinResult result = JoinSeries(window_, state_, target_);
      if (c.question) {
        ASSERT_EQ(window_.Messages().size(), 1u);
        const ShownMessage& asked = window_.Messages()[0];
        EXPECT_NE(asked.text.find(c.question), std::string::npos) << asked.text;
        EXPECT_NE(asked.text.find("movie.avi.crc 记录的 CRC32"), std::string::npos) << asked.text;
        EXPECT_EQ(asked.text.find("损坏"), std::string::npos) << asked.text;
        EXPECT_EQ(asked.buttons, Buttons::YesNo);
        EXPECT_EQ(asked.icon, Icon::Question);
      } else {
        EXPECT_TRUE(window_.Messages().empty());
      }
      EXPECT_EQ(result.outcome, answer == Answer::No ? JoinOutcome::Declined : JoinOutcome::Done);
      if (answer == Answer::No) {
        EXPECT_TRUE(testing::ListFolder(out_.Path()).empty());
        EXPECT_EQ(testing::ListFolder(parts_.Path()).size(), 6u);
        EXPECT_EQ(state_.joinList.Texts(), listed);
        EXPECT_EQ(window_.JoinStatus(), caption);
        EXPECT_FALSE(state_.joinDone);
        EXPECT_FALSE(window_.Busy());
        continue;
      }
      Bytes expected;
      for (int k : c.order) {
        expected.insert(expected.end(), data.begin() + (k - 1) * 1000, data.begin() + k * 1000);
      }
      EXPECT_TRUE(ReadBytes(out_ / "movie.avi") == expected);
      EXPECT_EQ(result.verifiedCrc.has_value(), c.question == nullptr);
      EXPECT_EQ(window_.JoinStatus(), "合并成功！");
      // Unverified, the checksum companions stay for a later check.
      EXPECT_EQ(testing::Exists(parts_ / "movie.avi.crc"), c.question != nullptr);
    }
  }
}

// A verified join whose CRC-32 does not match names what is wrong: the
// pieces the .sfv finds damaged, or, when every piece matches it, the .crc.
TEST_F(JoinerTest, AFailedCheckBlamesOnlyWhatIsWrong) {
  const struct {
    const char* what;
    std::function<void(const std::string& parts)> damage;
    const char* named;
  } cases[] = {
      {"a damaged piece",
       [](const std::string& parts) {
         Bytes piece = ReadBytes(parts + "movie.avi.002");
         piece[10] ^= 1;
         WriteBytes(parts + "movie.avi.002", piece);
       },
       "movie.avi.002：已损坏"},
      {"a .crc of another split of that size",
       [](const std::string& parts) {
         std::ofstream(parts + "movie.avi.crc", std::ios::binary)
             << "filename=movie.avi\r\nsize=3000\r\ncrc32=00000000\r\n";
       },
       "与它们不符的是 movie.avi.crc"},
      {"no .sfv",
       [](const std::string& parts) {
         testing::RemoveFile(parts + "movie.avi.sfv");
         std::ofstream(parts + "movie.avi.crc", std::ios::binary)
             << "filename=movie.avi\r\nsize=3000\r\ncrc32=00000000\r\n";
       },
       "分割文件或 movie.avi.crc 已损坏"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : testing::ListFolder(parts_.Path())) testing::RemoveFile(parts_ / name);
    window_ = RecordingWindow();
    state_ = AppState();
    SplitAndLoad(3000, 1000, true);
    c.damage(parts_.Path());
    OpenSeries(window_, state_, parts_.Path(), parts_ / "movie.avi.001");
    Destination(out_.Path(), "movie.avi");
    const Failure refusal = ReportedFailure(JoinSeries(window_, state_, target_));
    EXPECT_EQ(refusal.Kind(), FailureKind::Refused);
    ASSERT_FALSE(window_.Messages().empty());
    const std::string text = window_.Messages().back().text;
    EXPECT_EQ(refusal.Description(), text);
    EXPECT_EQ(window_.Messages().back().icon, Icon::Critical);
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    EXPECT_EQ(text.find("已损坏") != std::string::npos,
              std::string(c.named).find("已损坏") != std::string::npos)
        << text;
    EXPECT_TRUE(testing::ListFolder(out_.Path()).empty());
  }
}

TEST_F(JoinerTest, JoiningIntoTheFirstPieceNeverDeletesTheOutput) {
  const Bytes data = SplitAndLoad(3000, 1000);
  window_.SetOption(Option::DeleteAfterJoin, kChecked);
  Destination(parts_.Path(), "movie.avi.001");

  JoinSeries(window_, state_, target_);
  EXPECT_EQ(ReadBytes(parts_ / "movie.avi.001"), data);
  EXPECT_EQ(testing::ListFolder(parts_.Path()), Names{"movie.avi.001"});
}

TEST_F(JoinerTest, AFreeJoinSkipsASourceItCannotDelete) {
  WriteBytes(src_ / "a", {1, 2});
  WriteBytes(src_ / "kept", {3});
  WriteBytes(src_ / "b", {4});
  const testing::ImmutableFile kept(src_ / "kept");
  if (!kept.Made()) GTEST_SKIP() << "this file system or user cannot make a file undeletable";
  AddFree(src_ / "a");
  AddFree(src_ / "kept");
  AddFree(src_ / "b");
  window_.SetOption(Option::DeleteAfterJoin, kChecked);
  Destination(out_.Path(), "joined");

  EXPECT_EQ(JoinFree(window_, state_, target_).outcome, JoinOutcome::DoneSourcesKept);
  ExpectToldStayed(src_ / "kept");
  EXPECT_EQ(ReadBytes(out_ / "joined"), (Bytes{1, 2, 3, 4}));
  EXPECT_FALSE(testing::Exists(src_ / "a"));
  EXPECT_FALSE(testing::Exists(src_ / "b"));
  EXPECT_TRUE(testing::Exists(src_ / "kept"));
  EXPECT_EQ(window_.JoinStatus(), "合并成功！");
  EXPECT_TRUE(state_.joinList.Texts().empty());
}

TEST_F(JoinerTest, ASeriesJoinStopsDeletingAtAPieceItCannotDeleteButIsDone) {
  for (const char* held : {"movie.avi.002", "movie.avi.bat"}) {
    SCOPED_TRACE(held);
    const Bytes data = SplitAndLoad(3000, 1000, true);
    const testing::ImmutableFile undeletable(parts_ / held);
    if (!undeletable.Made()) GTEST_SKIP() << "this file system or user cannot make a file undeletable";
    window_.SetOption(Option::DeleteAfterJoin, kChecked);
    window_.SetOption(Option::ExitWhenDone, kChecked);
    Destination(out_.Path(), "movie.avi");

    window_ = RecordingWindow();
    window_.SetOption(Option::Verify, kChecked);
    window_.SetOption(Option::DeleteAfterJoin, kChecked);
    window_.SetOption(Option::ExitWhenDone, kChecked);
    EXPECT_EQ(JoinSeries(window_, state_, target_).outcome, JoinOutcome::DoneSourcesKept);
    ExpectToldStayed(parts_ / held);
    EXPECT_EQ(ReadBytes(out_ / "movie.avi"), data);
    EXPECT_TRUE(state_.joinDone);
    EXPECT_TRUE(state_.joinList.Texts().empty());
    EXPECT_EQ(window_.JoinStatus(), "合并成功！");
    EXPECT_FALSE(window_.Unloaded());
    EXPECT_FALSE(window_.Busy());
    // Behind a piece that stays, the rest of the series and its companions stay too.
    const Names left =
        std::string(held) == "movie.avi.bat"
            ? Names{"movie.avi.bat", "movie.avi.crc", "movie.avi.sfv"}
            : Names{"movie.avi.002", "movie.avi.003", "movie.avi.bat", "movie.avi.crc",
                    "movie.avi.sfv"};
    EXPECT_EQ(testing::ListFolder(parts_.Path()), left);
  }
}

TEST_F(JoinerTest, AFailedJoinLeavesDestinationListAndSourcesAlone) {
  SplitAndLoad(3000, 1000);
  window_.SetOption(Option::DeleteAfterJoin, kChecked);
  WriteBytes(out_ / "movie.avi", {'o', 'l', 'd'});
  Destination(out_.Path(), "movie.avi");
  const Names listed = state_.joinList.Texts();

  for (const char* broken : {"movie.avi.002", "movie.avi.003"}) {
    SCOPED_TRACE(broken);
    // Gone between loading and joining, or not a file at all.
    testing::RemoveFile(parts_ / broken);
    if (std::string(broken) == "movie.avi.003") {
      WriteBytes(parts_ / "movie.avi.002", Bytes(1000, 2));
      testing::CreateFolder(parts_ / broken);
    }
    window_ = RecordingWindow();
    window_.SetOption(Option::DeleteAfterJoin, kChecked);
    const Failure failure = ReportedFailure(JoinSeries(window_, state_, target_));
    // A folder is there, but is no file to read.
    EXPECT_EQ(failure.Kind(), std::string(broken) == "movie.avi.002" ? FailureKind::NotFound
                                                                        : FailureKind::NotARegularFile);
    EXPECT_EQ(failure.Path(), parts_ / broken);
    EXPECT_EQ(ReadBytes(out_ / "movie.avi"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(testing::ListFolder(out_.Path()), Names{"movie.avi"});
    EXPECT_EQ(state_.joinList.Texts(), listed);
    EXPECT_TRUE(testing::Exists(parts_ / "movie.avi.001"));
    EXPECT_FALSE(state_.joinDone);
  }
}

TEST_F(JoinerTest, AnUnwritableDestinationIsReportedByItsOwnName) {
  SplitAndLoad(3000, 1000);
  Destination(out_ / "missing/", "movie.avi");
  EXPECT_EQ(ReportedFailure(JoinSeries(window_, state_, target_)).Kind(),
            FailureKind::FolderNotFound);
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_EQ(window_.Messages()[0].text,
            "合并失败！\r\n文件：" + (out_ / "missing/") + "\r\n原因：路径未找到（错误 76）");
  EXPECT_EQ(window_.Messages()[0].icon, Icon::Critical);
  EXPECT_EQ(state_.joinList.Texts().size(), 3u);
}

// A piece that changes while it is joined (another program truncating or
// appending to it) must not end in a joined file or in deleted pieces,
// whether the change comes before its copy or in the middle of it.
TEST_F(JoinerTest, APieceThatChangesDuringTheJoinFailsItAndDeletesNothing) {
  constexpr std::int64_t kBig = 40 << 20;  // long enough for a progress call mid-copy
  // Told once the join has read every piece, for a change before a copy.
  const std::string changedSinceMeasured = "合并期间有文件被换掉或改动了（与计算长度时不一样）";
  const struct {
    const char* name;
    int atCall;  // ProcessEvents calls after piece 1's copy caption: 1 before, 2 inside
    std::function<void(const std::string&)> change;
    std::string why;  // the failure's description, where it is certain
  } cases[] = {
      {"truncated before its copy", 1, [](const std::string& p) { testing::ResizeFile(p, 10); },
       changedSinceMeasured},
      {"truncated during its copy", 2, [](const std::string& p) { testing::ResizeFile(p, 1 << 20); },
       ""},
      {"grown during its copy", 2, [](const std::string& p) { testing::ResizeFile(p, kBig + 5); },
       ""},
      // The same length, so only the file's times tell.
      {"rewritten in place during its copy", 2,
       [](const std::string& p) { testing::WriteInPlace(p, 1000, "changed"); }, ""},
      {"rewritten in place before its copy", 1,
       [](const std::string& p) { testing::WriteInPlace(p, 1000, "changed"); },
       changedSinceMeasured},
      {"rewritten in place before its copy, its modification time put back", 1,
       [](const std::string& p) { testing::WriteInPlaceKeepingModifiedTime(p, 1000, "changed"); },
       changedSinceMeasured},
      // Made before the old one goes, so that it cannot take over its number.
      {"replaced by another file of its length before its copy", 1,
       [](const std::string& p) {
         WriteBytes(p + ".new", {});
         testing::ResizeFile(p + ".new", kBig);
         std::filesystem::rename(std::filesystem::path(p + ".new"), std::filesystem::path(p));
       },
       changedSinceMeasured},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder parts;
    const std::string first = parts / "big.001";
    WriteBytes(first, {});
    testing::ResizeFile(first, kBig);
    // A change within the clock's granularity would keep the file's times.
    std::filesystem::last_write_time(std::filesystem::path(first),
                                     std::filesystem::last_write_time(std::filesystem::path(first)) -
                                         std::chrono::hours(1));
    WriteBytes(parts / "big.002", testing::RandomBytes(100, 5));
    WriteBytes(out_ / "big", {'o', 'l', 'd'});

    window_ = RecordingWindow();
    window_.SetOption(Option::DeleteAfterJoin, kChecked);
    state_ = AppState();
    state_.mode = Mode::SeriesJoin;
    OpenSeries(window_, state_, parts.Path(), first);
    Destination(out_.Path(), "big");
    int calls = 0;
    // Copied side by side, piece 2's short copy may end first and move the
    // caption on while piece 1 is still being copied.
    const std::string copying = join_text::Copying(2, 1);
    window_.onProcessEvents = [&] {
      if (window_.JoinStatus().rfind(copying.substr(0, copying.size() - 1), 0) == 0 &&
          ++calls == c.atCall) {
        c.change(first);
      }
    };

    const Failure failure = ReportedFailure(JoinSeries(window_, state_, target_));
    if (!c.why.empty()) {
      EXPECT_EQ(failure.Description(), c.why);
    }
    EXPECT_EQ(calls >= c.atCall, true);
    EXPECT_EQ(ReadBytes(out_ / "big"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(testing::ListFolder(out_.Path()), Names{"big"}) << "no temporary file stays";
    EXPECT_EQ(testing::ListFolder(parts.Path()), (Names{"big.001", "big.002"}));
    EXPECT_FALSE(state_.joinDone);
  }
}

#ifndef _WIN32
// A FIFO waits for a writer in open(): a join that opened it blindly would
// never end.
TEST_F(JoinerTest, APieceSwappedForAFifoEndsTheJoinAtOnce) {
  SplitAndLoad(3000, 1000);
  Destination(out_.Path(), "movie.avi");
  const std::string swapped = parts_ / "movie.avi.002";
  window_.onProcessEvents = [&] {
    if (window_.JoinStatus() == join_text::Copying(3, 1) &&
        testing::Exists(swapped) && !platform::LookUpFile(swapped).empty()) {
      testing::RemoveFile(swapped);
      ASSERT_EQ(::mkfifo(swapped.c_str(), 0644), 0);
    }
  };
  auto join = std::async(std::launch::async, [&] { return JoinSeries(window_, state_, target_); });
  if (join.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Let the stuck open() go, so that the test can end and say so.
    ::close(::open(swapped.c_str(), O_WRONLY | O_NONBLOCK));
    join.wait();
    FAIL() << "the join waited on the FIFO";
  }
  const Failure failure = ReportedFailure(join.get());
  EXPECT_EQ(failure.Kind(), FailureKind::NotARegularFile);
  EXPECT_EQ(failure.Path(), swapped);
  EXPECT_TRUE(testing::ListFolder(out_.Path()).empty());
  EXPECT_FALSE(state_.joinDone);
}

// While a split in another process writes the series, the window's join of
// it is refused before anything is read: nothing written, nothing deleted,
// the list kept. Once the split is done the same join goes ahead.
TEST_F(JoinerTest, ASeriesBeingWrittenIsNotJoined) {
  const Bytes data = SplitAndLoad(25000, 10000, true);
  window_.SetOption(Option::DeleteAfterJoin, kChecked);
  Destination(out_.Path(), "movie.avi");
  {
    testing::LockHolder split(parts_.Path(), "movie.avi", platform::LockMode::Exclusive);
    ASSERT_TRUE(split.Holds());
    const Names parts = testing::ListFolder(parts_.Path());
    EXPECT_EQ(ReportedFailure(JoinSeries(window_, state_, target_)).Kind(), FailureKind::Refused);
    ASSERT_EQ(window_.Messages().size(), 1u);
    EXPECT_EQ(window_.Messages()[0].text, lock_text::SeriesBeingWritten("movie.avi"));
    EXPECT_EQ(window_.Messages()[0].icon, Icon::Critical);
    EXPECT_EQ(testing::ListFolder(parts_.Path()), parts);
    EXPECT_EQ(testing::ListFolder(out_.Path()), Names{});
    EXPECT_EQ(state_.joinList.Count(), 3u);
    EXPECT_FALSE(state_.joinDone);
    split.LetGo();
  }
  JoinSeries(window_, state_, target_);
  EXPECT_EQ(ReadBytes(out_ / "movie.avi"), data);
  EXPECT_EQ(testing::ListFolder(parts_.Path()), Names{}) << "pieces, companions and lock file gone";
}
#endif

}  // namespace
}  // namespace trelvo
