/*
 * Tests SplitToFloppies, which writes a source file across removable disks as numbered pieces
 * (.001, .002, …) with optional .bat, .crc and .sfv companions, and checks its outcome, messages,
 * status texts and the files left behind. A FakeVolume holds numbered disks made with a capacity
 * and optional used bytes. Tests change the inserted disk from RecordingWindow's onQuestion hook,
 * which runs whenever the split asks a question and must set the answer itself. AppState's
 * splitDone records a completed split. Where a test runs the split twice, it assigns fresh window
 * and state objects between the runs, so each run's messages and flags are checked alone.
 */
#include "core/split_span.h"

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "tests/support/fake_volume.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using testing::FakeVolume;
using testing::ReadBytes;
using testing::RecordingWindow;
using testing::ShownMessage;
using Bytes = std::vector<std::uint8_t>;

// Capacity used for the three-disk test: a source of twice this plus 1000 bytes fills two disks
// and leaves 1000 bytes for a third.
constexpr std::int64_t kFloppy = 1457664;
// Asked between disks with OK/Cancel; kFirstDisk below has the same text but Retry/Cancel and
// another icon, so tests tell the two apart by comparing the whole ShownMessage.
const ShownMessage kNextDisk{"请插入一张空盘(或者未满的盘)", Buttons::OkCancel, Icon::Information, ""};
const ShownMessage kFirstDisk{"请插入一张空盘(或者未满的盘)", Buttons::RetryCancel, Icon::Question, ""};

class SplitSpanTest : public ::testing::Test {
 protected:
  // Seeding with the length gives each size the same bytes on every run; source_ keeps them so
  // pieces can be compared back. Piece names below all derive from "clip.avi".
  std::string MakeSource(std::size_t length) {
    source_ = testing::RandomBytes(length, static_cast<unsigned>(length));
    testing::WriteBytes(src_ / "clip.avi", source_);
    return src_ / "clip.avi";
  }

  // Tests that need their own objects or an overwrite callback call SplitToFloppies directly
  // instead.
  SplitOutcome Split(const std::string& source) {
    return SplitToFloppies(window_, state_, volume_, source);
  }

  // Every question is answered with `answer` after the next disk goes in.
  void SwapDiskOnEveryQuestion(Answer answer) {
    // Assumes disks were added with consecutive indices, so each question moves to the next disk
    // in order.
    window_.onQuestion = [this, answer](const ShownMessage&) {
      volume_.Insert(volume_.Inserted() + 1);
      window_.Answer(answer);
    };
  }

  // DiskFolder's result is joined to the name with no separator, so it must already end in one.
  Bytes Piece(int disk, const std::string& name) const {
    return ReadBytes(volume_.DiskFolder(disk) + name);
  }

  testing::TempFolder src_;
  FakeVolume volume_;
  RecordingWindow window_;
  AppState state_;
  Bytes source_;
};

// Even a whole file gets the .001 suffix, and the batch file joins that single piece with copy /b;
// no question is asked, and the source stays because DeleteAfterSplit is not set.
TEST_F(SplitSpanTest, AFileThatFitsGoesWholeOntoOneDisk) {
  const std::string source = MakeSource(3000);
  volume_.Insert(volume_.AddDisk(5LL << 30));  // far beyond 32 bits of free space
  window_.SetOption(Option::MakeBatch, kChecked);
  EXPECT_EQ(Split(source), SplitOutcome::Done);
  EXPECT_TRUE(window_.Messages().empty());
  EXPECT_EQ(Piece(0, "clip.avi.001"), source_);
  const Bytes batch = Piece(0, "clip.avi.bat");
  EXPECT_NE(std::string(batch.begin(), batch.end()).find("copy /b clip.avi.001 clip.avi\r\n"),
            std::string::npos);
  EXPECT_EQ(window_.SplitStatus(), "分割完成！");
  EXPECT_TRUE(state_.splitDone);
  EXPECT_TRUE(testing::Exists(source));
}

TEST_F(SplitSpanTest, ANameThatCmdCannotHoldGetsItsPieceButNoBatchFile) {
#ifdef _WIN32
  const std::string name = "x😀y";  // a Windows name, but not in code page 936
#else
  // A newline and a trailing blank cannot be carried on a batch line, so only the batch file is
  // dropped.
  const std::string name = "two\nlines ";
#endif
  const Bytes data = testing::RandomBytes(3000, 5);
  testing::WriteBytes(src_ / name, data);
  volume_.Insert(volume_.AddDisk(1 << 20));
  window_.SetOption(Option::MakeBatch, kChecked);
  EXPECT_EQ(Split(src_ / name), SplitOutcome::DoneWithoutBatch);
  EXPECT_EQ(Piece(0, name + ".001"), data);
  // Only the piece in the folder shows that no partial batch file was left behind.
  EXPECT_EQ(testing::ListFolder(volume_.DiskFolder(0)), std::vector<std::string>{name + ".001"});
  ASSERT_EQ(window_.Messages().size(), 1u);
  // rfind with position 0 only matches at the start, so this is a starts-with check on the message
  // text.
  EXPECT_EQ(window_.Messages()[0].text.rfind("分割完毕，但没有生成合并批处理文件：", 0), 0u);
  EXPECT_TRUE(state_.splitDone);
}

// Trace: 2*1457664+1000 bytes onto three 1457664-byte disks gives two full pieces and one of 1000,
// with one question between each pair.
TEST_F(SplitSpanTest, FloppiesFillOneAfterTheOtherWithAQuestionBetween) {
  const std::string source = MakeSource(kFloppy * 2 + 1000);
  for (int i = 0; i < 3; ++i) volume_.AddDisk(kFloppy);
  volume_.Insert(0);
  SwapDiskOnEveryQuestion(Answer::Ok);
  window_.SetOption(Option::MakeBatch, kChecked);

  EXPECT_EQ(Split(source), SplitOutcome::Done);
  EXPECT_EQ(window_.Messages(), (std::vector<ShownMessage>{kNextDisk, kNextDisk}));
  const Bytes first = Piece(0, "clip.avi.001");
  const Bytes second = Piece(1, "clip.avi.002");
  const Bytes third = Piece(2, "clip.avi.003");
  EXPECT_EQ(first.size(), static_cast<std::size_t>(kFloppy));
  EXPECT_EQ(second.size(), static_cast<std::size_t>(kFloppy));
  EXPECT_EQ(third.size(), 1000u);
  Bytes joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  joined.insert(joined.end(), third.begin(), third.end());
  EXPECT_EQ(joined, source_);
  // The batch file goes only on the last disk, the one holding the final piece.
  EXPECT_TRUE(testing::Exists(volume_.DiskFolder(2) + "clip.avi.bat"));
  EXPECT_FALSE(testing::Exists(volume_.DiskFolder(0) + "clip.avi.bat"));
  EXPECT_EQ(window_.PieceCount(), "3");
}

// No disk is in at the start, so the split asks with Retry/Cancel and keeps asking after each
// Retry until a disk is present. In the second phase, Cancel before any disk is written returns
// Declined and shows the size prompt and destination again.
TEST_F(SplitSpanTest, WithoutADiskItAsksUntilOneIsThereOrTheUserCancels) {
  const std::string source = MakeSource(100);
  volume_.AddDisk(1000);
  int asked = 0;
  window_.onQuestion = [&](const ShownMessage&) {
    if (++asked == 2) volume_.Insert(0);  // the disk goes in during the second question
    window_.Answer(Answer::Retry);
  };
  EXPECT_EQ(Split(source), SplitOutcome::Done);
  EXPECT_EQ(window_.Messages(), (std::vector<ShownMessage>{kFirstDisk, kFirstDisk}));
  EXPECT_EQ(Piece(0, "clip.avi.001"), source_);

  // volume_ is not reset, so disk 0 still holds the first run's clip.avi.001 when it is ejected.
  window_ = RecordingWindow();
  state_ = AppState();
  volume_.Eject();
  window_.Answer(Answer::Cancel);
  EXPECT_EQ(Split(source), SplitOutcome::Declined);
  EXPECT_TRUE(window_.SizePromptShown());
  EXPECT_FALSE(window_.SplitStatusShown());
  EXPECT_TRUE(window_.DestinationShown());
  EXPECT_FALSE(state_.splitDone);
}

// OK with the same full disk still in does not write; the split asks again, and only disk 1 gets
// the remaining 1500 - 1000 = 500 bytes.
TEST_F(SplitSpanTest, OkWithTheFullDiskStillInAsksAgain) {
  const std::string source = MakeSource(1500);
  volume_.AddDisk(1000);
  volume_.AddDisk(1000);
  volume_.Insert(0);
  int asked = 0;
  window_.onQuestion = [&](const ShownMessage&) {
    if (++asked == 2) volume_.Insert(1);
    window_.Answer(Answer::Ok);
  };
  EXPECT_EQ(Split(source), SplitOutcome::Done);
  EXPECT_EQ(window_.Messages(), (std::vector<ShownMessage>{kNextDisk, kNextDisk}));
  EXPECT_EQ(Piece(1, "clip.avi.002").size(), 500u);
}

TEST_F(SplitSpanTest, APartlyUsedDiskTakesASmallerPiece) {
  const std::string source = MakeSource(1500);
  volume_.AddDisk(1000);
  // 600 of 1000 bytes already used leaves 400, so the pieces run 1000, 400 and 100, adding up to
  // 1500.
  volume_.AddDisk(1000, 600);
  volume_.AddDisk(1000);
  volume_.Insert(0);
  SwapDiskOnEveryQuestion(Answer::Ok);
  EXPECT_EQ(Split(source), SplitOutcome::Done);
  EXPECT_EQ(Piece(1, "clip.avi.002").size(), 400u);
  EXPECT_EQ(Piece(2, "clip.avi.003").size(), 100u);
}

// Cancelling at the question after disk 0 leaves its full 1000-byte piece. No batch file is
// written because it belongs on the last disk, and the source is kept despite DeleteAfterSplit.
// Unlike a cancel before any disk, the size prompt is not shown again and the status stays at the
// writing text.
TEST_F(SplitSpanTest, CancelBetweenDisksKeepsThePiecesAndSetsNothing) {
  const std::string source = MakeSource(1500);
  volume_.AddDisk(1000);
  volume_.Insert(0);
  window_.SetOption(Option::MakeBatch, kChecked);
  window_.SetOption(Option::DeleteAfterSplit, kChecked);
  window_.Answer(Answer::Cancel);
  EXPECT_EQ(Split(source), SplitOutcome::Declined);
  EXPECT_EQ(Piece(0, "clip.avi.001").size(), 1000u);
  EXPECT_FALSE(testing::Exists(volume_.DiskFolder(0) + "clip.avi.bat"));
  EXPECT_FALSE(state_.splitDone);
  EXPECT_EQ(window_.SplitStatus(), "正在写入A盘...");
  EXPECT_FALSE(window_.SizePromptShown());
  EXPECT_TRUE(testing::Exists(source));
}

TEST_F(SplitSpanTest, ASourceThatCannotBeDeletedIsNamedNotCalledWriteProtection) {
  const std::string source = MakeSource(500);
  const testing::ImmutableFile held(source);
  // ImmutableFile may not manage to block deletion for this user or file system; then the test has
  // nothing to check.
  if (!held.Made()) GTEST_SKIP() << "this file system or user cannot make a file undeletable";
  volume_.AddDisk(1000);
  volume_.Insert(0);
  window_.SetOption(Option::DeleteAfterSplit, kChecked);

  // A successful split whose source deletion fails returns DoneSourceKept rather than Failed, and
  // splitDone is still set.
  EXPECT_EQ(Split(source), SplitOutcome::DoneSourceKept);
  EXPECT_EQ(Piece(0, "clip.avi.001"), source_);
  EXPECT_EQ(window_.SplitStatus(), "分割完成！");
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_EQ(window_.Messages()[0].text.rfind("分割完成！\r\n但是按要求删除时", 0), 0u);
  // The message must name the source by its full path, followed by a line break and the reason
  // label, not show the write-protected-disk message that FailuresShowTheirMessages expects.
  EXPECT_NE(window_.Messages()[0].text.find("文件：" + source + "\r\n原因："), std::string::npos);
  EXPECT_TRUE(state_.splitDone);
}

// The first disk reports 1000 bytes free but accepts nothing. The split must notice, leave no
// partial .001 there, ask for another disk and write the whole source to disk 1. The piece is
// still numbered .001 because disk 0 ended up holding none of it.
TEST_F(SplitSpanTest, ADiskThatHoldsLessThanItSaysLosesNoBytes) {
  const std::string source = MakeSource(800);
  volume_.AddDisk(1000);
  volume_.AddDisk(1000);
  volume_.Insert(0);
  if (!testing::FileSizeLimit::kAvailable) {
    GTEST_SKIP() << "no full disk to be had here (Windows has no file-size limit, and Wine cannot "
                    "fill a disk)";
  }
  // The first disk takes nothing although it claims room; the next is sound.
  testing::FileSizeLimit firstDiskFull(0);
  // Lift removes the limit before disk 1 is used; without this the sound disk would fail too.
  window_.onQuestion = [&](const ShownMessage&) {
    firstDiskFull.Lift();
    volume_.Insert(1);
    window_.Answer(Answer::Ok);
  };
  EXPECT_EQ(Split(source), SplitOutcome::Done);
  EXPECT_EQ(window_.Messages(), std::vector<ShownMessage>{kNextDisk});
  EXPECT_FALSE(testing::Exists(volume_.DiskFolder(0) + "clip.avi.001"));
  EXPECT_EQ(Piece(1, "clip.avi.001"), source_);
}

// Each case returns Failed, shows exactly its one message, shows the size prompt again and leaves
// splitDone false. The write-protected disk is inserted once and shared by all cases.
TEST_F(SplitSpanTest, FailuresShowTheirMessages) {
  const std::string source = MakeSource(100);
  testing::WriteBytes(src_ / "empty", {});
  // An empty path means no folder was found that refuses writes even to an administrator.
  if (testing::WriteProtectedRoot().empty()) {
    GTEST_SKIP() << "no folder here that even an administrator cannot write to (Wine's Z:\\sys)";
  }
  volume_.Insert(volume_.AddWriteProtectedDisk(1000));
  const struct {
    std::string source;
    ShownMessage message;
    bool promptBack;
  } cases[] = {
      {source, {"无法写入，你的软盘写保护。", Buttons::Ok, Icon::Critical, ""}, true},
      {src_ / "missing", {"你还未选择文件呢!", Buttons::Ok, Icon::Information, ""}, true},
      {src_ / "empty",
       {"所选择的文件是空的（0 字节），没有可以分割的内容：" + (src_ / "empty"), Buttons::Ok,
        Icon::Exclamation, ""},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // A fresh window per case makes Messages hold only that case's message.
    window_ = RecordingWindow();
    EXPECT_EQ(Split(c.source), SplitOutcome::Failed);
    EXPECT_EQ(window_.Messages(), std::vector<ShownMessage>{c.message});
    EXPECT_EQ(window_.SizePromptShown(), c.promptBack);
    EXPECT_FALSE(state_.splitDone);
  }
}

TEST_F(SplitSpanTest, CompanionsThatDoNotFitOnTheLastDiskGoOnAnotherOne) {
  const std::string source = MakeSource(1000);
  for (const Answer answer : {Answer::Ok, Answer::Cancel}) {
    SCOPED_TRACE(answer == Answer::Ok ? "another disk" : "cancelled");
    window_ = RecordingWindow();
    window_.SetOption(Option::MakeBatch, kChecked);
    window_.SetOption(Option::Verify, kChecked);
    // Each round adds two new disks, so the rounds never share a disk's contents.
    const int full = volume_.AddDisk(1000);  // the piece fills it
    const int next = volume_.AddDisk(1000);
    volume_.Insert(full);
    // answer and next are captured by reference; both outlive this Split call inside the loop
    // round.
    window_.onQuestion = [&](const ShownMessage&) {
      volume_.Insert(next);
      window_.Answer(answer);
    };
    EXPECT_EQ(Split(source), answer == Answer::Ok ? SplitOutcome::Done : SplitOutcome::Declined);
    EXPECT_EQ(window_.Messages(), std::vector<ShownMessage>{kNextDisk});
    EXPECT_EQ(testing::ListFolder(volume_.DiskFolder(full)), std::vector<std::string>{"clip.avi.001"});
    EXPECT_EQ(Piece(full, "clip.avi.001"), source_);
    const std::vector<std::string> companions =
        answer == Answer::Ok
            ? std::vector<std::string>{"clip.avi.bat", "clip.avi.crc", "clip.avi.sfv"}
                             : std::vector<std::string>{};
    EXPECT_EQ(testing::ListFolder(volume_.DiskFolder(next)), companions);
  }
}

// An earlier split's pieces and companion under the same name, 600 bytes.
void WriteOldSeries(const std::string& disk) {
  // On a 1000-byte disk these leave 400 free. The split removes the old .001 (300) and .crc (50),
  // which raises free space to 750, enough for a 500-byte .002. The .007 (250) stays.
  testing::WriteBytes(disk + "clip.avi.001", Bytes(300, 'o'));
  testing::WriteBytes(disk + "clip.avi.007", Bytes(250, 'o'));
  testing::WriteBytes(disk + "clip.avi.crc", Bytes(50, 'c'));
}

// At the first question the first disk comes back in, holding this split's own .001; the split
// must not treat that as an older series and delete it, so it asks again. The second answer brings
// the disk with the old series, which loses .001 and .crc and gains .002.
TEST_F(SplitSpanTest, ADiskLosesAnOlderSeriesOfTheNameButNeverThisSplitsPieces) {
  const std::string source = MakeSource(1500);
  const int first = volume_.AddDisk(1000);
  const int second = volume_.AddDisk(1000);
  WriteOldSeries(volume_.DiskFolder(second));
  volume_.Insert(first);
  int asked = 0;
  window_.onQuestion = [&](const ShownMessage&) {
    // The first disk comes back in, then the one asked for; a split that
    // keeps asking for more is stopped.
    volume_.Insert(++asked == 1 ? first : second);
    // Cancelling after four questions turns an endless asking loop into a Declined result, which
    // the Done check would catch.
    window_.Answer(asked > 4 ? Answer::Cancel : Answer::Ok);
  };
  EXPECT_EQ(Split(source), SplitOutcome::Done);
  EXPECT_EQ(window_.Messages(), (std::vector<ShownMessage>{kNextDisk, kNextDisk}));
  EXPECT_EQ(testing::ListFolder(volume_.DiskFolder(first)), std::vector<std::string>{"clip.avi.001"});
  // .007 follows no .006: it only looks like a piece of that series, and stays.
  EXPECT_EQ(testing::ListFolder(volume_.DiskFolder(second)),
            (std::vector<std::string>{"clip.avi.002", "clip.avi.007"}));
  Bytes joined = Piece(first, "clip.avi.001");
  const Bytes rest = Piece(second, "clip.avi.002");
  joined.insert(joined.end(), rest.begin(), rest.end());
  EXPECT_EQ(joined, source_);

  // Told not to replace them, the split writes nothing on that disk.
  window_ = RecordingWindow();
  const int third = volume_.AddDisk(1000);
  WriteOldSeries(volume_.DiskFolder(third));
  volume_.Insert(third);
  int refusals = 0;
  // The fifth argument decides whether existing files of the same name may be replaced; returning
  // false refuses. It receives only the names of the old series, so .007 is not among them.
  EXPECT_EQ(SplitToFloppies(window_, state_, volume_, source,
                            [&](const std::vector<std::string>& existing) {
                              EXPECT_EQ(existing.size(), 2u);  // .001 and .crc
                              ++refusals;
                              return false;
                            }),
            SplitOutcome::Declined);
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(testing::ListFolder(volume_.DiskFolder(third)),
            (std::vector<std::string>{"clip.avi.001", "clip.avi.007", "clip.avi.crc"}));
  EXPECT_EQ(Piece(third, "clip.avi.001"), Bytes(300, 'o'));
}

// Points the user's temporary folder elsewhere while it lives.
class TemporaryFolderAt {
 public:
  // Saves whether TMP (Windows) or TMPDIR was set and its value, then points it at folder.
  explicit TemporaryFolderAt(const std::string& folder) {
#ifdef _WIN32
    const wchar_t* old = _wgetenv(L"TMP");
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    _wputenv_s(L"TMP", testing::Wide(folder).c_str());
#else
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    ::setenv("TMPDIR", folder.c_str(), 1);
#endif
  }
  // Restores the saved value. On POSIX a variable that was not set before is removed; on Windows
  // it is set empty.
  ~TemporaryFolderAt() {
#ifdef _WIN32
    _wputenv_s(L"TMP", had_ ? old_.c_str() : L"");
#else
    if (had_) {
      ::setenv("TMPDIR", old_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
#endif
  }
  // Copying is deleted so only one object restores the variable.
  TemporaryFolderAt(const TemporaryFolderAt&) = delete;
  TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

 private:
#ifdef _WIN32
  std::wstring old_;
#else
  std::string old_;
#endif
  // Tells a variable that was not set apart from one set to an empty value.
  bool had_ = false;
};

// It is read from a copy in the temporary folder, which goes at the end.
TEST_F(SplitSpanTest, ASourceOnTheVolumeItselfIsReadBeforeItsDiskIsChanged) {
  testing::TempFolder temporary;
  // Redirecting the temporary folder lets the test count the copy and check it is removed.
  const TemporaryFolderAt redirected(temporary.Path());
  volume_.AddDisk(1000);
  volume_.AddDisk(1000);
  volume_.Insert(0);
  source_ = testing::RandomBytes(900, 5);
  const std::string source = volume_.DiskFolder(0) + "clip.avi";
  testing::WriteBytes(source, source_);  // 100 bytes of room left on that disk
  std::size_t copies = 0;
  window_.onQuestion = [&](const ShownMessage&) {
    copies = testing::ListFolder(temporary.Path()).size();
    // The disk with the source goes out; reading it now would fail.
    ASSERT_TRUE(testing::MoveFile(source, src_ / "taken-out"));
    volume_.Insert(1);
    window_.Answer(Answer::Ok);
  };
  window_.SetOption(Option::DeleteAfterSplit, kChecked);
  EXPECT_EQ(Split(source), SplitOutcome::Done);
  EXPECT_EQ(copies, 1u) << "the source was not copied to the temporary folder";
  EXPECT_EQ(testing::ListFolder(temporary.Path()), std::vector<std::string>{});
  Bytes joined = Piece(0, "clip.avi.001");
  const Bytes second = Piece(1, "clip.avi.002");
  EXPECT_EQ(joined.size(), 100u);
  joined.insert(joined.end(), second.begin(), second.end());
  EXPECT_EQ(joined, source_);
  // Only the one next-disk question was shown, and no message about deleting the moved source.
  EXPECT_EQ(window_.Messages().size(), 1u);
  EXPECT_TRUE(testing::Exists(src_ / "taken-out"));  // gone with its disk: not deleted
}

// A source that changes while it is read would leave pieces of bytes it
// never held all at once, vouched for by the last disk's companions: the
// split fails, removes the piece it was writing and writes no companion;
// disks already taken out keep their whole pieces. Read directly, the
// source changes between disks; on the volume itself, while it is copied
// to the temporary folder, where the copy goes too.
TEST_F(SplitSpanTest, ASourceChangedWhileItIsReadFailsTheSplit) {
  // In the direct round, the change at byte 1200 lands in the second piece, between disks. In the
  // on-the-volume round, the change lands during the copy to the temporary folder. Either way the
  // split must fail with the changed-while-split reason.
  for (const bool onTheVolume : {false, true}) {
    SCOPED_TRACE(onTheVolume ? "on the volume" : "read directly");
    FakeVolume volume;
    testing::TempFolder temporary;
    const TemporaryFolderAt redirected(temporary.Path());
    RecordingWindow window;
    AppState state;
    // 100<<20 is 104857600 bytes, room for the 40<<20 = 41943040-byte source plus its pieces.
    const int first = volume.AddDisk(onTheVolume ? 100 << 20 : 1000);
    const int second = volume.AddDisk(1000);
    volume.Insert(first);
    std::string source = src_ / "clip.avi";
    std::int64_t changeAt = 1200;  // in the second piece
    if (onTheVolume) {
      // Long enough for a pause within the copy, and changed past that point.
      source = volume.DiskFolder(first) + "clip.avi";
      testing::WriteBytes(source, {});
      // Growing an empty file makes a 40 MiB source of zeros cheaply, long enough for
      // onProcessEvents to run while the copy is still partial.
      testing::ResizeFile(source, 40 << 20);
      changeAt = 36 << 20;
    } else {
      testing::WriteBytes(source, testing::RandomBytes(1500, 3));
    }
    const Bytes before = ReadBytes(source);
    bool changed = false;
    window.onProcessEvents = [&] {
      // Changes the source once, only in the on-the-volume round, and only after the partial copy
      // has appeared in the temporary folder.
      if (!onTheVolume || changed || testing::ListFolder(temporary.Path()).empty()) return;
      changed = true;
      testing::WriteInPlace(source, changeAt, "new");
    };
    window.onQuestion = [&](const ShownMessage&) {
      // In the direct round this is the first chance to change the source, after piece 1 is
      // already on the first disk.
      if (!changed) {
        changed = true;
        testing::WriteInPlace(source, changeAt, "new");
      }
      volume.Insert(second);
      window.Answer(Answer::Ok);
    };
    window.SetOption(Option::Verify, kChecked);
    window.SetOption(Option::MakeBatch, kChecked);
    window.SetOption(Option::DeleteAfterSplit, kChecked);

    EXPECT_EQ(SplitToFloppies(window, state, volume, source), SplitOutcome::Failed);
    EXPECT_TRUE(changed);
    ASSERT_FALSE(window.Messages().empty());
    EXPECT_EQ(window.Messages().back().text,
              "写入A盘时的未知错误75请与作者联系。\r\n文件：" + source + "\r\n原因：" +
                  span_text::kChangedWhileSplit);
    if (onTheVolume) {
      // On the volume, the split left no piece beside the source. Read directly, the first disk
      // keeps a whole piece equal to the first 1000 bytes read before the change.
      EXPECT_EQ(testing::ListFolder(volume.DiskFolder(first)), std::vector<std::string>{"clip.avi"});
    } else {
      EXPECT_EQ(ReadBytes(volume.DiskFolder(first) + "clip.avi.001"),
                Bytes(before.begin(), before.begin() + 1000));
    }
    EXPECT_EQ(testing::ListFolder(volume.DiskFolder(second)), std::vector<std::string>{});
    EXPECT_EQ(testing::ListFolder(temporary.Path()), std::vector<std::string>{});
    EXPECT_TRUE(testing::Exists(source));
    EXPECT_FALSE(state.splitDone);
  }
}

// A real file system as the removable volume: a small tmpfs, mounted anew
// for every "disk".
TEST(SplitSpanOnTmpfs, PiecesOnARealFileSystemJoinToTheSource) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows cannot mount a small file system in a folder (and Wine shows no real "
                  "removable drive)";
#else
  testing::TempFolder mountPoint;
  testing::TempFolder collected;
  testing::TempFolder src;
  // Each mount is a 1 MiB tmpfs, so (5<<20)/2 = 2621440 bytes needs three pieces and two
  // questions.
  const char* options = "size=1m";
  if (::mount("tmpfs", mountPoint.Path().c_str(), "tmpfs", 0, options) != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                 << "); mounting needs root or CAP_SYS_ADMIN";
  }
  const Bytes data = testing::RandomBytes((5 << 20) / 2, 11);  // two and a half disks
  testing::WriteBytes(src / "big.bin", data);
  platform::SystemRemovableVolume volume(mountPoint.Path());
  RecordingWindow window;
  AppState state;
  int disks = 0;
  // Unmounting a tmpfs discards its files, so each disk's contents are copied to collected first.
  const auto collect = [&] {
    for (const auto& name : testing::ListFolder(mountPoint.Path())) {
      const Bytes piece = ReadBytes(mountPoint / name);
      testing::WriteBytes(collected / name, piece);
    }
  };
  // Each question collects the full disk and remounts an empty tmpfs in its place as the next
  // disk.
  window.onQuestion = [&](const ShownMessage&) {
    collect();
    ::umount(mountPoint.Path().c_str());
    ::mount("tmpfs", mountPoint.Path().c_str(), "tmpfs", 0, options);
    ++disks;
    window.Answer(Answer::Ok);
  };
  const SplitOutcome outcome = SplitToFloppies(window, state, volume, src / "big.bin");
  // The last disk gets no question after it, so it is collected here once Split returns.
  collect();
  ::umount(mountPoint.Path().c_str());
  ASSERT_EQ(outcome, SplitOutcome::Done);
  EXPECT_EQ(disks, 2);
  Bytes joined;
  // Joining in listed order relies on ListFolder returning names sorted, so .001 to .003 come in
  // sequence; no companions exist because MakeBatch is not set.
  for (const auto& name : testing::ListFolder(collected.Path())) {
    const Bytes piece = ReadBytes(collected / name);
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(testing::ListFolder(collected.Path()).size(), 3u);
  EXPECT_EQ(joined, data);
#endif
}

}  // namespace
}  // namespace trelvo
