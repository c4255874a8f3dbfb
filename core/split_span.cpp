#include "core/split_span.h"

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "core/batch_file.h"
#include "core/copy_progress.h"
#include "core/piece_names.h"
#include "core/split_companions.h"
#include "core/split_messages.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace trelvo {
namespace {

// A source on the removable volume may leave the drive with its disk: it is
// copied to the user's temporary folder first, the pieces are cut from the
// copy, and the copy goes with this object.
class TemporaryCopy {
 public:
  TemporaryCopy(const std::string& source, const platform::FileStamp& measured,
                const std::function<void()>& progress) {
    platform::InputFile in(source);
    RequireMeasuredSource(in, measured);
    try {
      {
        platform::OutputFile out =
            platform::OutputFile::NewTemporary(platform::TemporaryFolder(), ".trelvo-span-");
        path_ = out.Path();
        platform::CopyRange(in, 0, measured.length, out, progress);
        out.Close();
      }
      RequireUnchangedSource(in, measured, span_text::kChangedWhileSplit);
    } catch (...) {
      // No destructor runs for a copy that failed: it goes here, closed.
      if (!path_.empty()) platform::DeleteQuietly(path_);
      throw;
    }
  }
  ~TemporaryCopy() {
    if (!path_.empty()) platform::DeleteQuietly(path_);
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

bool OnVolume(platform::RemovableVolume& volume, const std::string& source) {
  const std::string root = volume.Root();
  return !root.empty() && platform::IsInsideFolder(source, root);
}

std::string NoRoomForCopy(const std::string& folder, std::int64_t need, std::int64_t free) {
  return "源文件在可移动磁盘上，换盘前要先把它复制到临时文件夹，但那里的空间不够：\r\n" + folder +
         "\r\n需要 " + std::to_string(need) + " 字节，只有 " + std::to_string(free) +
         " 字节。\r\n请腾出空间后再试。";
}

std::string Unexpected(const Failure& failure) {
  std::string text = "写入A盘时的未知错误" + std::to_string(ErrorNumber(failure)) + "请与作者联系。";
  if (!failure.Path().empty()) text += "\r\n文件：" + failure.Path();
  return text + "\r\n原因：" + failure.Description();
}

void ShowPromptAgain(WindowOps& window) {
  window.ShowSizePrompt();
  window.HideSplitStatus();
  window.ShowSplitDestination();
}

void ReportFailure(WindowOps& window, const Failure& failure) {
  const Failure told = failure.During(span_text::kSplittingToDisks);
  switch (failure.Kind()) {
    case FailureKind::NotFound:
      ShowPromptAgain(window);
      window.ShowFailure(told, split_text::kNoFileChosen, Icon::Information);
      break;
    case FailureKind::Permission:
      ShowPromptAgain(window);
      window.ShowFailure(told, span_text::kWriteProtected, Icon::Critical);
      break;
    default:
      window.ShowFailure(told, Unexpected(failure), Icon::None);
  }
}

// A piece this split put on a disk, to know the disk again should it come
// back: the same disk may get another device and inode when it is mounted
// anew, so the name, length and time tell; the time within the two seconds
// that FAT keeps of it.
struct PieceOnDisk {
  std::string name;
  std::int64_t length;
  std::int64_t modifiedNs;
};

bool HoldsOurPiece(const std::string& root, const std::vector<PieceOnDisk>& written) {
  for (const auto& piece : written) {
    try {
      const platform::FileStamp stamp = platform::StampOf(root + piece.name);
      constexpr std::int64_t kTimeGrain = 2'000'000'000;
      if (stamp.length == piece.length && stamp.modifiedNs - piece.modifiedNs <= kTimeGrain &&
          piece.modifiedNs - stamp.modifiedNs <= kTimeGrain) {
        return true;
      }
    } catch (const Failure&) {
      // Not there: another disk.
    }
  }
  return false;
}

enum class DiskCheck { Ready, HoldsOurPiece, Declined };

// Clears the disk in the drive of an older series of this name before
// piece `piece` goes there, as a split into a folder does: what it proves
// to be that series' (Series::OnDisk), and the name the piece takes; what
// only looks like a piece of it stays. One of this split's own disks is
// left as it is.
DiskCheck PrepareDisk(platform::RemovableVolume& volume, const std::string& base,
                      std::int64_t piece, const std::vector<PieceOnDisk>& written,
                      const ReplaceCheck& mayReplace) {
  const std::string root = volume.Root();
  if (root.empty()) return DiskCheck::Ready;
  if (HoldsOurPiece(root, written)) return DiskCheck::HoldsOurPiece;
  const Series series(root, base);
  const SeriesOnDisk old = series.OnDisk();
  std::vector<std::string> existing = series.NamesOf(old);
  if (piece > old.pieces && platform::KindOf(series.PiecePath(piece)) != platform::EntryKind::Missing) {
    existing.push_back(series.PieceName(piece));
  }
  if (existing.empty()) return DiskCheck::Ready;
  RefuseWhatIsNoFile(root, existing);
  std::vector<std::string> paths;
  for (const auto& name : existing) paths.push_back(root + name);
  if (mayReplace && !mayReplace(paths)) return DiskCheck::Declined;
  for (const auto& path : paths) platform::DeleteFile(path);
  platform::SyncFolder(root);
  return DiskCheck::Ready;
}

// Puts the companions on the disk in the drive, or, where they do not fit,
// on another one the user inserts; false when the user cancels.
// `written.series` names the series; its folder is the disk's.
bool WriteCompanionsOnSomeDisk(WindowOps& window, platform::RemovableVolume& volume,
                               SeriesWritten written, SplitCompanions& companions) {
  if (!window.OptionSet(Option::MakeBatch) && !written.checksum.Wanted()) return true;
  const std::int64_t need = CompanionBytes(window, written);
  for (;;) {
    const std::string root = volume.Root();
    if (!root.empty() && volume.FreeBytes() >= need) {
      try {
        written.series = Series(root, written.series.Base());
        WriteCompanions(window, written, true, companions);
        return true;
      } catch (const Failure& failure) {
        // The disk held less than it said: what fitted goes, the next disk takes all.
        if (failure.Kind() != FailureKind::NoSpace) throw;
        for (const auto& written : companions.written) platform::DeleteQuietly(written);
        companions = SplitCompanions();
      }
    }
    if (window.MessageBox(span_text::kInsertDisk, Buttons::OkCancel, Icon::Information) !=
        Answer::Ok) {
      return false;
    }
  }
}

// The source a split onto disks reads, and how far it has got.
struct DiskSplit {
  const std::string& source;
  const platform::FileStamp& before;  // the source as measured at the start
  platform::InputFile& in;            // the source, or its temporary copy
  bool readsCopy;
  SourceChecksum& checksum;
  CopyProgress& progress;
};

// Writes `size` bytes from `offset` as the piece `path`, or as much of them
// as the disk takes; the bytes written, on the disk. A stop or a failure
// leaves whole, sound pieces only: the one being written goes.
std::int64_t WritePiece(const DiskSplit& split, const std::string& path, std::int64_t offset,
                        std::int64_t size) {
  RefuseToOverwrite(split.source, path);
  platform::OutputFile out(path);
  std::int64_t copied = 0;
  try {
    split.progress.Start(size);
    copied = platform::CopyRangeUntilFull(split.in, offset, size, out, split.progress.KeepAlive(),
                                          split.checksum.Observer());
    // Read directly, the source is checked with every piece, so that a
    // change is told before another disk is asked for.
    if (!split.readsCopy) {
      RequireUnchangedSource(split.in, split.before, span_text::kChangedWhileSplit);
    }
  } catch (...) {
    try {
      out.Close();
    } catch (const Failure&) {
      // Going anyway.
    }
    platform::DeleteQuietly(path);
    throw;
  }
  split.progress.Finish(copied);
  // The disk is about to be taken out: its piece must be on it.
  out.Sync();
  const std::int64_t written = out.Size();
  out.Close();
  // The checksum must have seen exactly what the piece holds.
  if (written != copied) throw Failure(FailureKind::DeviceError, path, "写入的字节数与盘上的文件长度不符");
  return written;
}

// False when the user cancels.
bool AskForDisk(WindowOps& window) {
  return window.MessageBox(span_text::kInsertDisk, Buttons::OkCancel, Icon::Information) ==
         Answer::Ok;
}

// Asks for the next disk until the drive holds one with room (`mustAsk`:
// at least once); false when the user cancels.
bool NextDisk(WindowOps& window, platform::RemovableVolume& volume, bool mustAsk) {
  while (mustAsk || volume.FreeBytes() == 0) {
    if (!AskForDisk(window)) return false;
    mustAsk = false;
  }
  return true;
}

// Spreads the source over as many disks as it takes, from piece 1 on; the
// number of pieces written, or none when the user cancels.
std::optional<std::int64_t> WritePieces(WindowOps& window, platform::RemovableVolume& volume,
                                        const DiskSplit& split, const ReplaceCheck& mayReplace) {
  const std::string base = FileNameOf(split.source);
  const std::int64_t length = split.before.length;
  std::int64_t offset = 0;
  std::int64_t piece = 1;
  std::vector<PieceOnDisk> ours;
  for (;;) {
    const DiskCheck check = PrepareDisk(volume, base, piece, ours, mayReplace);
    if (check == DiskCheck::Declined) return std::nullopt;
    const std::int64_t free = volume.FreeBytes();
    // A full disk is asked about only once it has been cleared of an
    // older series.
    if (check == DiskCheck::HoldsOurPiece || free == 0) {
      if (!AskForDisk(window)) return std::nullopt;
      continue;
    }
    const std::int64_t size = std::min(free, length - offset);
    window.ShowPieceCount(piece);
    window.ProcessEvents();
    const std::string root = volume.Root();
    const std::string path = Series(root, base).PiecePath(piece);
    const std::int64_t written = WritePiece(split, path, offset, size);
    platform::SyncFolder(root);
    if (written > 0) {
      const platform::FileStamp stamp = platform::StampOf(path);
      ours.push_back({FileNameOf(path), stamp.length, stamp.modifiedNs});
      split.checksum.EndPiece();
      offset += written;
      ++piece;
    } else {
      platform::DeleteQuietly(path);  // nothing fitted: the number goes to the next disk
    }
    if (offset == length) return piece - 1;
    // A piece cut short by a disk that held less than it said asks for
    // the next disk even if the disk still claims room.
    if (!NextDisk(window, volume, written < size)) return std::nullopt;
  }
}

// The disk is taken out during the split: a source on it is read from a
// copy made first. False, the user told, where there is no room for one.
bool CopyOffTheVolume(WindowOps& window, const std::string& source,
                      const platform::FileStamp& before, std::optional<TemporaryCopy>& copy) {
  const std::string temporary = platform::TemporaryFolder();
  const std::int64_t room = platform::FreeBytesOf(temporary);
  if (room < before.length) {
    const std::string text = NoRoomForCopy(temporary, before.length, room);
    window.ShowFailure(Failure(FailureKind::NoSpace, {}, text), text, Icon::Exclamation);
    return false;
  }
  copy.emplace(source, before, [&window] { window.ProcessEvents(); });
  return true;
}

// Asks for a disk until the one in the drive has room; false when the
// user cancels instead.
bool ADiskWithRoomIsIn(WindowOps& window, platform::RemovableVolume& volume) {
  while (volume.FreeBytes() == 0) {
    if (window.MessageBox(span_text::kInsertDisk, Buttons::RetryCancel, Icon::Question) !=
        Answer::Retry) {
      return false;
    }
  }
  return true;
}

}  // namespace

SplitOutcome SplitToFloppies(WindowOps& window, AppState& state,
                             platform::RemovableVolume& volume, const std::string& sourcePath,
                             const ReplaceCheck& mayReplace) {
  // The path is taken as given: blanks at its ends belong to the name.
  const std::string& source = sourcePath;
  try {
    // A device or FIFO would never end or block the read: only a file is split.
    const platform::FileStamp before = platform::StampOfRegularFile(source);
    const std::int64_t length = before.length;
    if (length == 0) {
      ShowRefusal(window, split_text::EmptySource(source), Icon::Exclamation);
      ShowPromptAgain(window);
      return SplitOutcome::Failed;
    }
    std::optional<TemporaryCopy> copy;
    if (OnVolume(volume, source) && !CopyOffTheVolume(window, source, before, copy)) {
      ShowPromptAgain(window);
      return SplitOutcome::Failed;
    }
    platform::InputFile in(copy ? copy->Path() : source);
    if (!copy) RequireMeasuredSource(in, before);
    SourceChecksum checksum(window.OptionSet(Option::Verify));
    CopyProgress progress(window, length);

    window.ShowSplitStatus(span_text::kWriting);
    window.ProcessEvents();

    if (!ADiskWithRoomIsIn(window, volume)) {
      ShowPromptAgain(window);
      return SplitOutcome::Declined;
    }
    const DiskSplit split{source, before, in, copy.has_value(), checksum, progress};
    const std::optional<std::int64_t> pieces = WritePieces(window, volume, split, mayReplace);
    if (!pieces) return SplitOutcome::Declined;

    window.ShowSplitStatus(span_text::kFinished);
    state.splitDone = true;

    SplitCompanions companions;
    const SeriesWritten written{source, Series({}, FileNameOf(source)), *pieces, length, checksum};
    if (!WriteCompanionsOnSomeDisk(window, volume, written, companions)) {
      return SplitOutcome::Declined;
    }
    // A source on a disk that has been taken out is not there to delete.
    if (window.OptionSet(Option::DeleteAfterSplit) && !source.empty() &&
        !platform::LookUpFile(source).empty() &&
        !DeleteUnchangedSource(window, source, before, false, span_text::kFinished)) {
      return SplitOutcome::DoneSourceKept;
    }
    if (window.OptionSet(Option::ExitWhenDone)) window.UnloadMainWindow();
    return companions.batchLeftOut ? SplitOutcome::DoneWithoutBatch : SplitOutcome::Done;
  } catch (const Failure& failure) {
    ReportFailure(window, failure);
  } catch (const std::bad_alloc&) {
    ReportFailure(window, Failure(FailureKind::OutOfMemory, source));
  }
  return SplitOutcome::Failed;
}

}  // namespace trelvo
