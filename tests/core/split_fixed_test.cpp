/*
 * Tests SplitFixed, which cuts one source file into numbered pieces of a fixed size in a
 * destination folder, and PieceCount. Each test writes a random source into one temporary folder
 * and runs the split against a RecordingWindow, which records messages, status and log lines,
 * option settings and answers to questions. It then checks the destination folder, the source and
 * AppState's splitDone. The window's onProcessEvents hook runs at each pause the split makes, so a
 * test can act midway: fill the disk, plant a folder or a link, change or swap the source, or ask
 * for a stop. Pieces sit in the series' staging folder until the series is complete, so these
 * hooks look there through Staged.
 */
#include "core/split_fixed.h"


#include <filesystem>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "core/piece_names.h"
#include "core/series.h"
#include "core/split_messages.h"
#include "tests/support/file_size_limit.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using testing::ReadBytes;
using testing::RecordingWindow;
using testing::ShownMessage;
using Bytes = std::vector<std::uint8_t>;

// Copies each character into one byte, so text can be laid down as a file's content, such as the
// .crc text further down.
Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The notice expected, with an Ok button and no icon, when the size asked for exceeds the source's
// length and the whole file becomes a single piece.
const char* const kSizeMessage = "输入之切割值大于文件的长度，现在\r将按文件的原始大小进行切割。";

// Each test gets fresh source and destination folders, and every split goes through Split, so the
// window, state and destination list are passed the same way everywhere.
class SplitFixedTest : public ::testing::Test {
 protected:
  // Writes a random source of `length` bytes into the source folder.
  std::string MakeSource(std::size_t length, const std::string& name = "clip.avi") {
    // source_ keeps the exact bytes written, so the pieces and the source can later be compared
    // with them.
    source_ = testing::RandomBytes(length, static_cast<unsigned>(length));
    testing::WriteBytes(src_ / name, source_);
    return src_ / name;
  }

  SplitOutcome Split(const std::string& source, std::int64_t size) {
    // The destination is passed as a list holding only the destination folder.
    return SplitFixed(window_, state_, source, {dst_.Path()}, size);
  }

  std::vector<std::int64_t> PieceSizes(const std::string& base = "clip.avi") const {
    std::vector<std::int64_t> sizes;
    const Series series(dst_.Path(), base);
    // Walks the numbers from 1 and stops at the first number with no file, so a gap hides every
    // later piece.
    for (std::int64_t k = 1; testing::Exists(series.PiecePath(k)); ++k) {
      sizes.push_back(static_cast<std::int64_t>(ReadBytes(series.PiecePath(k)).size()));
    }
    return sizes;
  }

  Bytes Joined(const std::string& base = "clip.avi") const {
    Bytes all;
    const Series series(dst_.Path(), base);
    // Concatenates the pieces in number order, with the same stop at the first gap; equality with
    // source_ proves both the cut points and the order.
    for (std::int64_t k = 1; testing::Exists(series.PiecePath(k)); ++k) {
      const Bytes piece = ReadBytes(series.PiecePath(k));
      all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
  }

  // Where the split writes a piece of clip.avi until the series is complete.
  std::string Staged(const std::string& name) const {
    // The staged path of a piece, which the hooks test for to tell how far a split has got.
    return Series(dst_.Path(), "clip.avi").StagingFolder() + name;
  }

  // Sources live apart from dst_, so listings of the destination show only what the split wrote
  // there.
  testing::TempFolder src_;
  testing::TempFolder dst_;
  // Tests replace it with a fresh window before a new split, so messages and settings from an
  // earlier split do not count.
  RecordingWindow window_;
  // Its splitDone flag is what the tests read to see whether the split counted as complete.
  AppState state_;
  // The bytes of the latest MakeSource call.
  Bytes source_;
};

// Each case gives the source length, the piece size, the expected piece lengths and whether the
// size notice appears.
TEST_F(SplitFixedTest, CutsIntoPiecesThatConcatenateToTheSource) {
  const struct {
    std::size_t length;
    std::int64_t size;
    std::vector<std::int64_t> pieces;
    bool sizeMessage;
  } cases[] = {
      {1000, 1000, {1000}, false},                 // size equal to the length
      {1000, 5000, {1000}, true},                  // larger: one whole piece after a notice
      {3000, 1000, {1000, 1000, 1000}, false},     // a multiple: no empty last piece
      {3001, 1000, {1000, 1000, 1000, 1}, false},  // one byte over
      {999, 1000, {999}, true},                    // one byte under
      {1457664 * 2 + 10, 1457664, {1457664, 1457664, 10}, false},
  };
  for (const auto& c : cases) {
    // Tags each failure with its case, as length / size.
    SCOPED_TRACE(::testing::Message() << c.length << " / " << c.size);
    window_ = RecordingWindow();
    state_ = AppState();
    // Empties the destination so each case starts from nothing, whatever the earlier cases left.
    for (const auto& name : testing::ListFolder(dst_.Path())) testing::RemoveFile(dst_ / name);
    const std::string source = MakeSource(c.length);

    EXPECT_EQ(Split(source, c.size), SplitOutcome::Done);
    EXPECT_EQ(PieceSizes(), c.pieces);
    EXPECT_EQ(Joined(), source_);
    // With no delete option set, the source stays byte for byte as written.
    EXPECT_EQ(ReadBytes(source), source_);
    EXPECT_TRUE(state_.splitDone);
    // Only the cases whose size exceeds the length expect the notice; every other case expects no
    // message at all.
    const std::vector<ShownMessage> expected =
        c.sizeMessage ? std::vector<ShownMessage>{{kSizeMessage, Buttons::Ok, Icon::None, ""}}
                      : std::vector<ShownMessage>{};
    EXPECT_EQ(window_.Messages(), expected);
  }
}

TEST_F(SplitFixedTest, ShowsProgressInTheSplitStatus) {
  // 30 bytes in pieces of 10: the status first names the 3 files, the piece count then reads 2 and
  // 3, and the status ends with the completion text.
  const std::string source = MakeSource(30);
  ASSERT_EQ(Split(source, 10), SplitOutcome::Done);
  EXPECT_EQ(window_.Log(), (std::vector<std::string>{"SplitStatus=共需操作3个文件", "PieceCount=2",
                                                     "PieceCount=3", "SplitStatus=分割完毕！"}));
  // The split must pause for events at least 4 times along the way.
  EXPECT_GE(window_.ProcessEventsCalls(), 4);
}

TEST_F(SplitFixedTest, AThousandPiecesAndMoreGetFourDigits) {
  const std::string source = MakeSource(1001);
  // A size of 1 turns 1001 bytes into 1001 pieces: names up to .999 keep three digits, .1000 and
  // .1001 take four, .1001 holds the last byte and no .1002 exists.
  ASSERT_EQ(Split(source, 1), SplitOutcome::Done);
  EXPECT_TRUE(testing::Exists(dst_ / "clip.avi.999"));
  EXPECT_TRUE(testing::Exists(dst_ / "clip.avi.1000"));
  EXPECT_EQ(ReadBytes(dst_ / "clip.avi.1001"), Bytes{source_[1000]});
  EXPECT_FALSE(testing::Exists(dst_ / "clip.avi.1002"));
  EXPECT_EQ(window_.PieceCount(), "1001");
}

TEST_F(SplitFixedTest, TakesPathsExactlyAsGiven) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows itself drops blanks at the end of a file name";
#endif
  // "data " is another file than "data": blanks at the ends belong to the name.
  const std::string source = MakeSource(10, "data ");
  // A file named without the blank, which must survive the deletion of "data " after its split.
  testing::WriteBytes(src_ / "data", {'k', 'e', 'e', 'p'});
  window_.SetOption(Option::DeleteAfterSplit, kChecked);
  ASSERT_EQ(Split(source, 4), SplitOutcome::Done);
  // 10 bytes in pieces of 4 give 4, 4 and 2.
  EXPECT_EQ(PieceSizes("data "), (std::vector<std::int64_t>{4, 4, 2}));
  EXPECT_FALSE(testing::Exists(source));
  EXPECT_EQ(ReadBytes(src_ / "data"), (Bytes{'k', 'e', 'e', 'p'}));

  // A leading blank also makes another name; no such file exists, so the split fails with the
  // not-chosen message.
  const std::string blankFirst = src_ / " data";  // not there
  EXPECT_EQ(SplitFixed(window_, state_, blankFirst, {dst_.Path()}, 4), SplitOutcome::Failed);
  EXPECT_EQ(window_.Messages().back().text, "你还未选择文件呢!");
}

TEST_F(SplitFixedTest, ANameThatCmdCannotHoldGetsPiecesButNoBatchFile) {
#ifdef _WIN32
  // No Windows name holds a quote; this one has a character code page 936 lacks.
  const std::string name = "x😀y";
  const std::string why = "文件名中含有简体中文 Windows（代码页 936）无法表示的字符";
#else
  // The name holds double quotes and ampersands, which a cmd command line reads as syntax, so the
  // split writes the pieces but no batch file.
  const std::string name = "x\"&echo PWNED>pwned1.txt&\"y";
  const std::string why = "文件名中含有双引号";
#endif
  const std::string source = MakeSource(25, name);
  window_.SetOption(Option::MakeBatch, kChecked);
  EXPECT_EQ(Split(source, 10), SplitOutcome::DoneWithoutBatch);
  EXPECT_EQ(Joined(name), source_);
  // 25 bytes in pieces of 10 make three pieces, and the folder holds nothing besides them.
  EXPECT_EQ(testing::ListFolder(dst_.Path()).size(), 3u);  // the pieces only
  ASSERT_EQ(window_.Messages().size(), 1u);
  // rfind at position 0 checks that the message starts with the prefix and the reason; more text
  // may follow.
  EXPECT_EQ(window_.Messages()[0].text.rfind("分割完毕，但没有生成合并批处理文件：" + why, 0), 0u);
  EXPECT_TRUE(state_.splitDone);
}

TEST_F(SplitFixedTest, TheCountQuestionDecidesWhetherAnythingIsWritten) {
  const std::string source = MakeSource(25);
  // The question carries the count: 25 bytes in pieces of 10 make 3 files.
  const ShownMessage question{"所选择之文件将被分割为   \r3个文件，是否继续？", Buttons::YesNo,
                              Icon::Information, ""};

  window_.SetOption(Option::ShowCount, kChecked);
  // Answering No declines the split: nothing is written, the size prompt stays shown and splitDone
  // stays false.
  window_.Answer(Answer::No);
  EXPECT_EQ(Split(source, 10), SplitOutcome::Declined);
  EXPECT_EQ(window_.Messages(), std::vector<ShownMessage>{question});
  EXPECT_TRUE(testing::ListFolder(dst_.Path()).empty());
  EXPECT_TRUE(window_.SizePromptShown());
  EXPECT_FALSE(state_.splitDone);

  window_ = RecordingWindow();
  // A greyed count option also declines, but asks nothing and hides the size prompt.
  window_.SetOption(Option::ShowCount, kGreyed);
  EXPECT_EQ(Split(source, 10), SplitOutcome::Declined);
  EXPECT_TRUE(window_.Messages().empty());
  EXPECT_TRUE(testing::ListFolder(dst_.Path()).empty());
  EXPECT_FALSE(window_.SizePromptShown());

  window_ = RecordingWindow();
  window_.SetOption(Option::ShowCount, kChecked);
  // Answering Yes to the same question lets the split run to 10, 10 and 5.
  window_.Answer(Answer::Yes);
  EXPECT_EQ(Split(source, 10), SplitOutcome::Done);
  EXPECT_EQ(window_.Messages(), std::vector<ShownMessage>{question});
  EXPECT_EQ(PieceSizes(), (std::vector<std::int64_t>{10, 10, 5}));
}

TEST_F(SplitFixedTest, RefusesBadSizesAndMissingSourcesBeforeWritingAnything) {
  const std::string source = MakeSource(100);
  testing::WriteBytes(src_ / "empty", {});
  const struct {
    std::string source;
    std::int64_t size;
    std::vector<ShownMessage> messages;
  } cases[] = {
      {source, 0, {{"请输入正确的分割值!", Buttons::Ok, Icon::Exclamation, ""}}},
      {source, -5, {{"请输入正确的分割值!", Buttons::Ok, Icon::Exclamation, ""}}},
      {src_ / "empty", 10,
       {{"所选择的文件是空的（0 字节），没有可以分割的内容：" + (src_ / "empty"), Buttons::Ok,
         Icon::Exclamation, ""}}},
      {"点击“选择文件”按钮选择或者直接把文件拖到此处！", 10,
       {{"你还未选择文件呢!", Buttons::Ok, Icon::Information, ""}}},
      {src_ / "missing", 10, {{"你还未选择文件呢!", Buttons::Ok, Icon::Information, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " / " + std::to_string(c.size));
    window_ = RecordingWindow();
    // The count option is checked, so the lone expected message per case proves each refusal comes
    // before the count question.
    window_.SetOption(Option::ShowCount, kChecked);  // asks nothing: refused first
    // A status set beforehand must be gone after a refusal.
    window_.ShowSplitStatus("请稍等...");
    EXPECT_EQ(Split(c.source, c.size), SplitOutcome::Failed);
    EXPECT_EQ(window_.Messages(), c.messages);
    EXPECT_TRUE(window_.SizePromptShown());
    EXPECT_FALSE(window_.SplitStatusShown());
    EXPECT_TRUE(testing::ListFolder(dst_.Path()).empty());
    EXPECT_FALSE(state_.splitDone);
  }
}

TEST_F(SplitFixedTest, AFailureMidwayNamesThePieceRemovesThePiecesAndKeepsTheSource) {
  const std::string source = MakeSource(30);
  // FileSizeLimit is the only way these tests have to make a disk full.
  if (!testing::FileSizeLimit::kAvailable) {
    GTEST_SKIP() << "no full disk to be had here (Windows has no file-size limit, and Wine cannot "
                    "fill a disk); SplitFixedTest.AnUnwritablePieceMidwayNamesItAndKeepsTheSource "
                    "covers the rest";
  }
  // The disk fills up at the first pause after a piece (after the second).
  std::optional<testing::FileSizeLimit> diskFull;
  // At the first pause where staged .002 exists, a limit of 0 bytes is set; once set, later pauses
  // leave it as it is.
  window_.onProcessEvents = [&] {
    if (!diskFull && testing::Exists(Staged("clip.avi.002"))) diskFull.emplace(0);
  };
  window_.SetOption(Option::MakeBatch, kChecked);
  window_.SetOption(Option::DeleteAfterSplit, kChecked);
  // All three after-split options are on, yet none of them may act on a failed split.
  window_.SetOption(Option::ExitWhenDone, kChecked);

  EXPECT_EQ(Split(source, 10), SplitOutcome::Failed);
  // The limit is lifted before the checks, which read files.
  diskFull.reset();
  ASSERT_EQ(window_.Messages().size(), 1u);
  // Error 61 names the final path of .003, not its staged path, with the disk-full reason.
  EXPECT_EQ(window_.Messages()[0].text,
            "切割过程的未知错误:61请与作者联系。\r\n文件：" + (dst_ / "clip.avi.003") +
                "\r\n原因：磁盘已满");
  EXPECT_EQ(window_.Messages()[0].icon, Icon::None);
  // Both the staged pieces and the staging folder itself are gone.
  EXPECT_EQ(testing::ListFolder(dst_.Path()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(source), source_);
  EXPECT_FALSE(state_.splitDone);
  EXPECT_FALSE(window_.Unloaded());
}

// The same where the pieces are copied side by side: the pieces that meet
// the full disk end the others, none stays, and the older series of the
// name is as it was.
TEST_F(SplitFixedTest, AFullDiskEndsCopiesSideBySideAndLeavesNoPiece) {
  if (!testing::FileSizeLimit::kAvailable) GTEST_SKIP() << "no full disk to be had here";
  // 5 MiB and 3 bytes in pieces of 1 MiB give five full pieces and one of 3 bytes.
  const std::string source = MakeSource((5 << 20) + 3);
  // An older first piece, which must come through unchanged.
  testing::WriteBytes(dst_ / "clip.avi.001", {'o', 'l', 'd'});
  window_.SetOption(Option::Verify, kChecked);
  std::optional<testing::FileSizeLimit> diskFull;
  // One byte below a full piece, so every full piece meets the limit.
  diskFull.emplace((1 << 20) - 1);  // only the last piece, 3 bytes, fits
  EXPECT_EQ(Split(source, 1 << 20), SplitOutcome::Failed);
  diskFull.reset();
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_NE(window_.Messages()[0].text.find("\r\n原因：磁盘已满"), std::string::npos)
      << window_.Messages()[0].text;
  EXPECT_EQ(testing::ListFolder(dst_.Path()), std::vector<std::string>{"clip.avi.001"});
  EXPECT_EQ(ReadBytes(dst_ / "clip.avi.001"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ReadBytes(source), source_);
  EXPECT_FALSE(state_.splitDone);
}

// The same with a failure every system can show: a folder takes a piece's
// name while the split runs. It is neither written into nor removed, and
// no piece takes a name.
TEST_F(SplitFixedTest, AnUnwritablePieceMidwayNamesItAndKeepsTheSource) {
  const std::string source = MakeSource(30);
  window_.onProcessEvents = [&] {
    // Once staged .002 exists, a folder is made at the final name of .003, and only once.
    if (testing::Exists(Staged("clip.avi.002")) && !testing::Exists(dst_ / "clip.avi.003")) {
      testing::CreateFolder(dst_ / "clip.avi.003");
    }
  };
  window_.SetOption(Option::MakeBatch, kChecked);
  window_.SetOption(Option::DeleteAfterSplit, kChecked);

  EXPECT_EQ(Split(source, 10), SplitOutcome::Failed);
  ASSERT_EQ(window_.Messages().size(), 1u);
  // Error 75 with the platform's not-a-file reason names that final path.
  EXPECT_EQ(window_.Messages()[0].text,
            "切割过程的未知错误:75请与作者联系。\r\n文件：" + (dst_ / "clip.avi.003") + "\r\n原因：" +
                platform::kNotAFile);
  // The planted folder stays, and no piece is left beside it.
  EXPECT_EQ(testing::ListFolder(dst_.Path()), std::vector<std::string>{"clip.avi.003"});
  EXPECT_EQ(ReadBytes(source), source_);
  EXPECT_FALSE(state_.splitDone);
}

// What an earlier, longer split of another file left: five pieces and a
// checksum companion.
void WriteOldSeries(const testing::TempFolder& dst) {
  const Series series(dst.Path(), "clip.avi");
  // Five pieces of 10 bytes, so the old series joins to 50 bytes of 'o', with a 20-byte .crc.
  for (int k = 1; k <= 5; ++k) testing::WriteBytes(series.PiecePath(k), Bytes(10, 'o'));
  testing::WriteBytes(dst / "clip.avi.crc", Bytes(20, 'c'));
}

TEST_F(SplitFixedTest, CompanionsThatDoNotFitFailTheSplitAndLeaveNoFirstPiece) {
  if (!testing::FileSizeLimit::kAvailable) {
    GTEST_SKIP() << "no full disk to be had here (Windows has no file-size limit, and Wine cannot "
                    "fill a disk)";
  }
  const struct {
    const char* what;
    Option option;
    const char* companion;
  } cases[] = {
      {"batch file", Option::MakeBatch, "clip.avi.bat"},
      {"checksum companion", Option::Verify, "clip.avi.crc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case empties the destination, lays the old series down again and starts with a fresh
    // window.
    for (const auto& name : testing::ListFolder(dst_.Path())) testing::RemoveFile(dst_ / name);
    WriteOldSeries(dst_);
    window_ = RecordingWindow();
    window_.SetOption(c.option, kChecked);
    const std::string source = MakeSource(30);
    {
      // Pieces of 10 bytes fit; no companion does.
      testing::FileSizeLimit full(10);
      EXPECT_EQ(Split(source, 10), SplitOutcome::Failed);
    }
    ASSERT_EQ(window_.Messages().size(), 1u);
    // The message names the companion's final path in the destination.
    EXPECT_EQ(window_.Messages()[0].text, "切割过程的未知错误:61请与作者联系。\r\n文件：" +
                                              (dst_ / c.companion) + "\r\n原因：磁盘已满");
    // The new pieces went; the old series is whole.
    EXPECT_EQ(testing::ListFolder(dst_.Path()),
              (std::vector<std::string>{"clip.avi.001", "clip.avi.002", "clip.avi.003",
                                        "clip.avi.004", "clip.avi.005", "clip.avi.crc"}));
    // The old series still joins whole, and its .crc keeps its bytes.
    EXPECT_EQ(Joined(), Bytes(50, 'o'));
    EXPECT_EQ(ReadBytes(dst_ / "clip.avi.crc"), Bytes(20, 'c'));
    EXPECT_FALSE(state_.splitDone);
  }
}

// A join looks for the first piece: while the split runs, it finds the old
// series whole, never a piece of the new one.
TEST_F(SplitFixedTest, TheFirstPieceAppearsOnlyOnceTheSeriesIsComplete) {
  WriteOldSeries(dst_);
  const std::string source = MakeSource(30);
  window_.SetOption(Option::MakeBatch, kChecked);
  window_.SetOption(Option::Verify, kChecked);
  // Counts the pauses until splitDone is set and records each pause at which the pieces no longer
  // join to the old series.
  int pauses = 0;
  std::vector<std::string> seenMidway;
  window_.onProcessEvents = [&] {
    if (state_.splitDone) return;
    ++pauses;
    if (Joined() != Bytes(50, 'o')) seenMidway.push_back(std::to_string(pauses));
  };
  EXPECT_EQ(Split(source, 10), SplitOutcome::Done);
  // At least 3 pauses must be seen, so the check cannot pass without having run.
  EXPECT_GE(pauses, 3);
  EXPECT_EQ(seenMidway, std::vector<std::string>{}) << "the old series was not whole at these pauses";
  // Afterwards the old .004 and .005 are gone, and the three new pieces sit beside .bat, .crc and
  // .sfv.
  EXPECT_EQ(testing::ListFolder(dst_.Path()),
            (std::vector<std::string>{"clip.avi.001", "clip.avi.002", "clip.avi.003",
                                      "clip.avi.bat", "clip.avi.crc", "clip.avi.sfv"}));
  EXPECT_EQ(Joined(), source_);
}

// What a split of clip.avi into three pieces of 10 bytes may replace: only
// the pieces of an older series it can prove to be that series' (.001 and
// the numbers after it up to the first gap, within the size its .crc
// gives) and its companions. A failed or stopped split changes nothing.
TEST_F(SplitFixedTest, ReplacesOnlyWhatItProvesToBeTheOlderSeries) {
  using Folder = std::map<std::string, Bytes>;
  const Bytes ten(10, 'o');
  // In the .crc case, size=40 admits .001 to .003 (30 bytes), but the 25-byte .004 would bring 55,
  // past 40, so .004 is kept. With no .001, no older series is proven: .002 and .003 share names
  // with new pieces, and only .004 stays.
  const struct {
    const char* what;
    Folder before;
    std::vector<std::string> kept;  // of `before`, untouched by a split that succeeds
  } cases[] = {
      {"far numbers are no pieces of it",
       {{"clip.avi.001", ten}, {"clip.avi.002", ten}, {"clip.avi.100", ten}, {"clip.avi.2023", ten}},
       {"clip.avi.100", "clip.avi.2023"}},
      {"a gap ends the older series",
       {{"clip.avi.001", ten}, {"clip.avi.002", ten}, {"clip.avi.003", ten}, {"clip.avi.004", ten},
        {"clip.avi.005", ten}, {"clip.avi.007", ten}},
       {"clip.avi.007"}},
      {"a piece past the size its .crc gives",
       {{"clip.avi.001", ten}, {"clip.avi.002", ten}, {"clip.avi.003", ten}, {"clip.avi.004", Bytes(25, 'x')},
        {"clip.avi.crc", ToBytes("filename=clip.avi\r\nsize=40\r\ncrc32=00000000\r\n")}},
       {"clip.avi.004"}},
      {"companions go with the older series",
       {{"clip.avi.001", ten}, {"clip.avi.002", ten}, {"clip.avi.003", ten}, {"clip.avi.004", ten},
        {"clip.avi.bat", ten}, {"clip.avi.crc", ten}, {"clip.avi.sfv", ten}, {"clip.avi", ten}},
       {"clip.avi"}},
      {"no older series", {{"clip.avi.002", ten}, {"clip.avi.003", ten}, {"clip.avi.004", ten}},
       {"clip.avi.004"}},
  };
  // Resets the destination to exactly the given names and bytes.
  const auto lay = [&](const Folder& folder) {
    for (const auto& name : testing::ListFolder(dst_.Path())) testing::RemoveFile(dst_ / name);
    for (const auto& [name, bytes] : folder) testing::WriteBytes(dst_ / name, bytes);
  };
  // Snapshots the destination as names mapped to bytes, for whole-folder comparison.
  const auto now = [&] {
    Folder folder;
    for (const auto& name : testing::ListFolder(dst_.Path())) folder[name] = ReadBytes(dst_ / name);
    return folder;
  };
  const std::string source = MakeSource(30);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lay(c.before);
    window_ = RecordingWindow();
    // A split with no options, so no companion of its own is written.
    EXPECT_EQ(Split(source, 10), SplitOutcome::Done);
    Folder expected;
    for (const auto& name : c.kept) expected[name] = c.before.at(name);
    for (int k = 1; k <= 3; ++k) {
      // Series with an empty folder is used only for a piece's bare name.
      const std::string name = Series({}, "clip.avi").PieceName(k);
      // Piece k of the new series holds bytes (k-1)*10 to k*10 of the source.
      expected[name] = Bytes(source_.begin() + (k - 1) * 10, source_.begin() + k * 10);
    }
    EXPECT_EQ(now(), expected);

    // Stopped at the second piece, and failing there: the folder is as it was.
    lay(c.before);
    window_ = RecordingWindow();
    window_.onProcessEvents = [&] {
      // A stop asked for once .002 is staged surfaces as a thrown OperationStopped, not as an
      // outcome.
      if (testing::Exists(Staged("clip.avi.002"))) window_.RequestStop();
    };
    EXPECT_THROW(Split(source, 10), OperationStopped);
    EXPECT_EQ(now(), c.before);
    // The disk-full variant runs only where FileSizeLimit exists, with Verify on so companions are
    // tried as well.
    if (testing::FileSizeLimit::kAvailable) {
      window_ = RecordingWindow();
      window_.SetOption(Option::Verify, kChecked);
      std::optional<testing::FileSizeLimit> diskFull;
      window_.onProcessEvents = [&] {
        if (!diskFull && testing::Exists(Staged("clip.avi.002"))) diskFull.emplace(0);
      };
      EXPECT_EQ(Split(source, 10), SplitOutcome::Failed);
      diskFull.reset();
      EXPECT_EQ(now(), c.before);
    }
  }
}

// A link that another process keeps planting at the first piece's name
// while splits run is replaced, never written through.
TEST_F(SplitFixedTest, ALinkPlantedAtAPieceNameIsNeverFollowed) {
  const std::string source = MakeSource(30);
  const Bytes victim(7, 'v');
  testing::WriteBytes(src_ / "victim", victim);
  // Probes whether links can be made here at all, then removes the probe.
  if (!testing::MakeSymlink(src_ / "victim", dst_ / "probe")) GTEST_SKIP() << testing::kNoSymlinks;
  testing::RemoveFile(dst_ / "probe");
  // Atomic because the planter thread reads it while the main thread sets it.
  std::atomic<bool> done = false;
  std::thread planter([&] {
    const std::string link = dst_ / "clip.avi.001";
    while (!done) {
      // Each pass tries to put a link to the victim at the final name of .001, and yields after a
      // success.
      if (testing::MakeSymlink(src_ / "victim", link)) std::this_thread::yield();
    }
  });
  int splits = 0;
  // 300 splits give the race many chances; their outcomes are ignored and only the victim's bytes
  // are checked.
  for (; splits < 300; ++splits) {
    window_ = RecordingWindow();
    Split(source, 10);
  }
  done = true;
  planter.join();
  EXPECT_EQ(ReadBytes(src_ / "victim"), victim) << "written through a link";
}

// What a killed split left where it stages its series goes with the next
// split of that series; anything else found there stops it untouched.
TEST_F(SplitFixedTest, AKilledSplitsStagedPiecesGoWithTheNextSplit) {
  const std::string source = MakeSource(30);
  const std::string staging = Series(dst_.Path(), "clip.avi").StagingFolder();
  testing::CreateFolder(staging);
  // Leftovers of this series in staging: pieces .001 and .007 and a .crc.
  testing::WriteBytes(staging + "clip.avi.001", Bytes(10, 'k'));
  testing::WriteBytes(staging + "clip.avi.007", Bytes(10, 'k'));
  testing::WriteBytes(staging + "clip.avi.crc", Bytes(10, 'k'));
  EXPECT_EQ(Split(source, 10), SplitOutcome::Done);
  // They are cleared, and the destination gets only the three new pieces.
  EXPECT_EQ(testing::ListFolder(dst_.Path()),
            (std::vector<std::string>{"clip.avi.001", "clip.avi.002", "clip.avi.003"}));
  EXPECT_EQ(Joined(), source_);

  window_ = RecordingWindow();
  testing::CreateFolder(staging);
  // A file not named for the series makes the next split fail, with that file left in staging and
  // the earlier pieces still whole.
  testing::WriteBytes(staging + "notes.txt", Bytes(3, 'n'));
  EXPECT_EQ(Split(source, 10), SplitOutcome::Failed);
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_NE(window_.Messages()[0].text.find("不是本程序留下的东西"), std::string::npos);
  EXPECT_EQ(testing::ListFolder(staging), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(Joined(), source_);
}

TEST_F(SplitFixedTest, AMissingDestinationFolderIsReportedWithItsPath) {
  const std::string source = MakeSource(30);
  // The destination folder does not exist; the message starts with error 76 and holds that path.
  EXPECT_EQ(SplitFixed(window_, state_, source, {dst_ / "gone/"}, 10), SplitOutcome::Failed);
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_EQ(window_.Messages()[0].text.rfind("切割过程的未知错误:76请与作者联系。", 0), 0u);
  EXPECT_NE(window_.Messages()[0].text.find("文件：" + (dst_ / "gone/")), std::string::npos);
}

TEST_F(SplitFixedTest, NeverWritesOverTheSourceThroughALink) {
  const std::string source = MakeSource(30);
  // A hard link at the name of .002 shares the source's data, so writing the piece there would
  // overwrite the source.
  ASSERT_TRUE(testing::MakeHardLink(source, dst_ / "clip.avi.002"));
  EXPECT_EQ(Split(source, 10), SplitOutcome::Failed);
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_NE(window_.Messages()[0].text.find(dst_ / "clip.avi.002"), std::string::npos);
  EXPECT_EQ(ReadBytes(source), source_);
  EXPECT_EQ(testing::ListFolder(dst_.Path()), std::vector<std::string>{"clip.avi.002"});

  window_ = RecordingWindow();
  testing::RemoveFile(dst_ / "clip.avi.002");
  // A link at the batch file's name pointing to the source, with the batch option on.
  if (!testing::MakeSymlink(source, dst_ / "clip.avi.bat")) GTEST_SKIP() << testing::kNoSymlinks;
  window_.SetOption(Option::MakeBatch, kChecked);
  EXPECT_EQ(Split(source, 10), SplitOutcome::Failed);
  EXPECT_EQ(ReadBytes(source), source_);
  // The failed split leaves no first piece behind.
  EXPECT_FALSE(testing::Exists(dst_ / "clip.avi.001"));

  // A source given through a link to a file named like a leftover piece,
  // which the split would remove.
  window_ = RecordingWindow();
  testing::RemoveFile(dst_ / "clip.avi.bat");
  // The source moves into the destination as .009, and a link at its old path points there.
  ASSERT_TRUE(testing::MoveFile(source, dst_ / "clip.avi.009"));
  ASSERT_TRUE(testing::MakeSymlink(dst_ / "clip.avi.009", source));
  EXPECT_EQ(Split(source, 10), SplitOutcome::Failed);
  EXPECT_NE(window_.Messages().at(0).text.find(dst_ / "clip.avi.009"), std::string::npos);
  EXPECT_EQ(ReadBytes(dst_ / "clip.avi.009"), source_);
  EXPECT_EQ(testing::ListFolder(dst_.Path()), std::vector<std::string>{"clip.avi.009"});
}

TEST_F(SplitFixedTest, BatchDeleteAndExitOptionsRunAfterTheSplit) {
  const std::string source = MakeSource(25, "my file.txt");
  // A read-only source is deleted too.
  testing::MakeReadOnly(source);  // read-only sources go too
  window_.SetOption(Option::MakeBatch, kChecked);
  window_.SetOption(Option::DeleteAfterSplit, kChecked);
  window_.SetOption(Option::ExitWhenDone, kChecked);
  // The real program ends there: what is in the folder then stays.
  std::vector<std::string> atUnload;
  // Records the destination at the moment of unload, as the real program ends there.
  window_.onUnload = [&] { atUnload = testing::ListFolder(dst_.Path()); };

  EXPECT_EQ(Split(source, 10), SplitOutcome::Done);
  EXPECT_EQ(Joined("my file.txt"), source_);
  EXPECT_FALSE(testing::Exists(source));
  EXPECT_TRUE(window_.Unloaded());
  EXPECT_EQ(atUnload, (std::vector<std::string>{"my file.txt.001", "my file.txt.002",
                                                "my file.txt.003", "my file.txt.bat"}));
  const Bytes batch = ReadBytes(dst_ / "my file.txt.bat");
  const std::string text(batch.begin(), batch.end());
  // The batch file joins the pieces in order with copy /b, quotes every name because of the blank,
  // and ends the line with CRLF.
  EXPECT_NE(text.find("copy /b \"my file.txt.001\" + \"my file.txt.002\" + \"my file.txt.003\" "
                      "\"my file.txt\"\r\n"),
            std::string::npos);
}

// Bytes written to the source once it is read, before it is deleted, are
// not in the pieces: deleting it then would lose them.
TEST_F(SplitFixedTest, ASourceThatChangesDuringTheSplitIsKeptAndTheUserTold) {
  const std::string source = MakeSource(30);
  window_.SetOption(Option::DeleteAfterSplit, kChecked);
  window_.SetOption(Option::ExitWhenDone, kChecked);
  bool appended = false;
  window_.onProcessEvents = [&] {
    // Appends "late" once, at the first pause after splitDone is set, which comes before the
    // source is deleted.
    if (appended || !state_.splitDone) return;
    appended = true;
    std::FILE* f = std::fopen(source.c_str(), "ab");
    std::fputs("late", f);
    std::fclose(f);
  };
  // The split counts as done, but the source is kept.
  EXPECT_EQ(Split(source, 10), SplitOutcome::DoneSourceKept);
  EXPECT_EQ(Joined(), source_) << "the pieces hold the source as it was";
  Bytes grown = source_;
  grown.insert(grown.end(), {'l', 'a', 't', 'e'});
  EXPECT_EQ(ReadBytes(source), grown);
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_NE(window_.Messages()[0].text.find("没有删除源文件：" + source), std::string::npos);
  EXPECT_TRUE(state_.splitDone);
  EXPECT_FALSE(window_.Unloaded()) << "the user must see why the source is still there";
}

// Pieces cut from a source that changed while it was read hold bytes it
// never held all at once: the split fails and leaves no piece and no
// companion, whether the source was to be deleted or not, and whichever of
// its length and times tells the change.
TEST_F(SplitFixedTest, ASourceChangedWhileItIsReadFailsTheSplitAndLeavesNothing) {
  const struct {
    const char* what;
    bool deleteSource;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"rewritten in place", false, [](const std::string& p) { testing::WriteInPlace(p, 25, "new"); }},
      {"rewritten in place, to be deleted", true,
       [](const std::string& p) { testing::WriteInPlace(p, 25, "new"); }},
#ifndef _WIN32
      // Only POSIX keeps a change time apart from the modification time.
      {"rewritten in place, its modification time put back", false,
       [](const std::string& p) { testing::WriteInPlaceKeepingModifiedTime(p, 25, "new"); }},
#endif
      {"grown", false, [](const std::string& p) { testing::AppendBytes(p, {'l', 'a', 't', 'e'}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case makes the same 30-byte source anew.
    const std::string source = MakeSource(30);
    window_ = RecordingWindow();
    state_ = AppState();
    window_.SetOption(Option::Verify, kChecked);
    window_.SetOption(Option::MakeBatch, kChecked);
    window_.SetOption(Option::DeleteAfterSplit, c.deleteSource ? kChecked : kUnchecked);
    bool changed = false;
    // Pieces 1 and 2 are read; piece 3 is not yet.
    window_.onProcessEvents = [&] {
      // The change is made once, at the first pause after .002 is staged, while piece 3 is still
      // unread.
      if (changed || !testing::Exists(Staged("clip.avi.002"))) return;
      changed = true;
      c.change(source);
    };
    EXPECT_EQ(Split(source, 10), SplitOutcome::Failed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(window_.Messages().size(), 1u);
    // Error 75 names the source, with kChangedWhileSplit as the reason.
    EXPECT_EQ(window_.Messages()[0].text,
              "切割过程的未知错误:75请与作者联系。\r\n文件：" + source + "\r\n原因：" +
                  split_text::kChangedWhileSplit);
    // No piece, batch file or checksum companion is left.
    EXPECT_EQ(testing::ListFolder(dst_.Path()), std::vector<std::string>{});
    // The source stays even in the case where it was to be deleted.
    EXPECT_TRUE(testing::Exists(source));
    EXPECT_FALSE(state_.splitDone);
  }
}

TEST_F(SplitFixedTest, ASourceSwappedForAnotherFileBeforeItIsReadIsNotSplit) {
  const std::string source = MakeSource(30);
  window_.SetOption(Option::DeleteAfterSplit, kChecked);
  bool swapped = false;
  // At the first pause the source is replaced by renaming a new 30-byte file over it: the same
  // length, but another file.
  window_.onProcessEvents = [&] {
    if (swapped) return;
    swapped = true;
    // Made before the old one goes, so that it cannot take over its number.
    testing::WriteBytes(source + ".new", Bytes(30, 'x'));
    std::filesystem::rename(std::filesystem::path(source + ".new"), std::filesystem::path(source));
  };
  EXPECT_EQ(Split(source, 10), SplitOutcome::Failed);
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_NE(window_.Messages()[0].text.find("源文件在分割开始时被换成了另一个文件"), std::string::npos)
      << window_.Messages()[0].text;
  EXPECT_TRUE(testing::ListFolder(dst_.Path()).empty());
  // The new file keeps its bytes, and nothing is written to the destination.
  EXPECT_EQ(ReadBytes(source), Bytes(30, 'x'));
  EXPECT_FALSE(state_.splitDone);
}

TEST_F(SplitFixedTest, ASourceThatCannotBeDeletedLeavesTheSplitDone) {
  const std::string source = MakeSource(25);
  // ImmutableFile makes the source undeletable while it lives; if it cannot, the test skips.
  const testing::ImmutableFile held(source);
  if (!held.Made()) GTEST_SKIP() << "this file system or user cannot make a file undeletable";
  window_.SetOption(Option::DeleteAfterSplit, kChecked);
  window_.SetOption(Option::ExitWhenDone, kChecked);

  // The pieces are complete and the status reads done, but the source is kept.
  EXPECT_EQ(Split(source, 10), SplitOutcome::DoneSourceKept);
  EXPECT_EQ(Joined(), source_);
  EXPECT_TRUE(state_.splitDone);
  EXPECT_EQ(window_.SplitStatus(), "分割完毕！");
  ASSERT_EQ(window_.Messages().size(), 1u);
  // The message lists the source with the permission reason and error 70.
  EXPECT_EQ(window_.Messages()[0].text,
            "分割完毕！\r\n但是按要求删除时，下列文件未能删除，仍然保留：\r\n文件：" + source +
                "\r\n原因：" + DescribeFailure(FailureKind::Permission) + "（错误 70）");
  EXPECT_EQ(window_.Messages()[0].icon, Icon::Exclamation);
  // Exit is held back while the message shows.
  EXPECT_FALSE(window_.Unloaded());  // the user sees what stayed first
}

TEST_F(SplitFixedTest, OptionsThatAreNotSetLeaveEverythingElseAlone) {
  const std::string source = MakeSource(25);
  for (Option option : {Option::MakeBatch, Option::DeleteAfterSplit, Option::ExitWhenDone}) {
    // Greyed counts as not set for each of these options.
    window_.SetOption(option, kGreyed);  // greyed is not set
  }
  EXPECT_EQ(Split(source, 10), SplitOutcome::Done);
  // Only the pieces are written, the source stays and the window is not unloaded.
  EXPECT_EQ(testing::ListFolder(dst_.Path()),
            (std::vector<std::string>{"clip.avi.001", "clip.avi.002", "clip.avi.003"}));
  EXPECT_TRUE(testing::Exists(source));
  EXPECT_FALSE(window_.Unloaded());
}

TEST(PieceCount, HandlesLengthsBeyondFourGiB) {
  // 5 GiB is 5368709120 bytes; 3683 pieces of 1457664 take 5368576512, which leaves a rest of
  // 132608 bytes, so 3684 pieces.
  EXPECT_EQ(PieceCount(5LL << 30, 1457664), 3684);  // 3683 full pieces and a rest
  // Five full GiB pieces and one of a single byte make 6.
  EXPECT_EQ(PieceCount((5LL << 30) + 1, 1LL << 30), 6);
  EXPECT_EQ(PieceCount(5LL << 30, 5LL << 30), 1);
}

}  // namespace
}  // namespace trelvo
