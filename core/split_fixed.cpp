#include "core/split_fixed.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "core/batch_file.h"
#include "core/parallel_copy.h"
#include "core/piece_names.h"
#include "core/series.h"
#include "core/series_guard.h"
#include "core/split_companions.h"
#include "core/staged_series.h"
#include "core/split_messages.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/progress_meter.h"
#include "platform/removable_volume.h"

namespace trelvo {
namespace {

// Replacing or removing a name of the series that is the source itself (a
// link to it, or the file a link given as the source points to) would
// destroy it. One pass over the folder finds such a name without making
// every piece's path.
std::optional<std::string> OutputOnSource(const std::string& source, const Series& series) {
  std::optional<std::string> clash;
  ForEachSeriesName(series, [&](const std::string& name) {
    if (!clash && platform::SameFile(series.Folder() + name, source)) clash = series.Folder() + name;
  });
  return clash;
}

void ReportFailure(WindowOps& window, const Failure& failure) {
  const Failure told = failure.During(split_text::kSplitting);
  switch (failure.Kind()) {
    case FailureKind::NotFound:
    case FailureKind::InvalidValue: {
      const bool noFile = failure.Kind() == FailureKind::NotFound;
      window.ShowSizePrompt();
      window.HideSplitStatus();
      window.ShowFailure(told, noFile ? split_text::kNoFileChosen : split_text::kBadPieceSize,
                         noFile ? Icon::Information : Icon::Exclamation);
      break;
    }
    default:
      window.ShowFailure(told, split_text::Unexpected(failure), Icon::None);
  }
}

// Runs a split; a failure is shown to the user and ends it as Failed.
template <typename Work>
SplitOutcome ShowingFailures(WindowOps& window, const Work& work) {
  try {
    return work();
  } catch (const Failure& failure) {
    ReportFailure(window, failure);
  } catch (const std::bad_alloc&) {
    ReportFailure(window, Failure(FailureKind::OutOfMemory));
  }
  return SplitOutcome::Failed;
}

}  // namespace

std::int64_t PieceCount(std::int64_t length, std::int64_t pieceSize) {
  return length / pieceSize + (length % pieceSize != 0 ? 1 : 0);
}

std::int64_t PieceLayout::Start(std::int64_t k) const {
  // (k - 1) * step stays within about `length` for every k ≤ count.
  return k > count ? length : std::min((k - 1) * step, length);
}

PieceLayout PartsLayout(std::int64_t length, std::int64_t parts) {
  return {length, parts, std::max<std::int64_t>(length / parts, 1)};
}

namespace {

// Another split, join or verify is at work on `series`: nothing is touched.
SplitOutcome Busy(WindowOps& window, const Series& series) {
  ShowRefusal(window, lock_text::SeriesInUse(series.Base()), Icon::Exclamation);
  window.ShowSizePrompt();
  return SplitOutcome::Failed;
}

// A split into a folder: what it reads and the series it writes.
struct FolderSplit {
  std::string source;  // empty for the standard input
  Series series;
  const ReplaceCheck& mayReplace;
};

// The room that `members` of `series` take; a link or the like holds none.
std::int64_t BytesOf(const Series& series, const SeriesOnDisk& members) {
  std::int64_t bytes = 0;
  for (const auto& name : series.NamesOf(members)) {
    const std::string path = series.Folder() + name;
    if (platform::KindOf(path) != platform::EntryKind::File) continue;
    try {
      bytes += platform::StampOf(path).length;
    } catch (const Failure&) {
      // Gone meanwhile: it holds no room.
    }
  }
  return bytes;
}

// Makes room for the series before anything is written: refuses a name of
// it that is the source or no file, and asks before replacing the files of
// an older series of its name (those it proves to be that series', and the
// names of `pieces` new ones). Where the folder cannot hold the older
// series beside `bytes` more but can without it, the older one goes whole
// now. An outcome when the split is not to go on.
std::optional<SplitOutcome> ClearTheWay(WindowOps& window, const FolderSplit& split,
                                        std::int64_t pieces, std::int64_t bytes) {
  const Series& series = split.series;
  if (auto clash = split.source.empty() ? std::nullopt : OutputOnSource(split.source, series)) {
    ShowRefusal(window, split_text::WouldOverwriteSource(*clash), Icon::Exclamation);
    window.ShowSizePrompt();
    return SplitOutcome::Failed;
  }
  const SeriesOnDisk old = series.OnDisk();
  std::vector<std::string> existing = series.NamesOf(old);
  // One read of the folder, however many pieces there are to be.
  std::vector<std::int64_t> taken;
  ForEachSeriesName(series, [&](const std::string& name) {
    const std::int64_t k = Series::PieceNumber(name, series.Base());
    if (k > old.pieces && k <= pieces) taken.push_back(k);
  });
  std::sort(taken.begin(), taken.end());
  for (const std::int64_t k : taken) existing.push_back(series.PieceName(k));
  RefuseWhatIsNoFile(series.Folder(), existing);
  if (!existing.empty() && split.mayReplace) {
    std::vector<std::string> paths;
    for (const auto& name : existing) paths.push_back(series.Folder() + name);
    if (!split.mayReplace(paths)) {
      window.ShowSizePrompt();
      return SplitOutcome::Declined;
    }
  }
  // Where the older series' room would still not do, it stays: the split
  // may yet fit (pieces that share the source's blocks take no room), and
  // one that runs out of room leaves it whole.
  if (!old.Empty()) {
    const std::int64_t free = platform::FreeBytesOf(series.FolderItself());
    if (free < bytes && free + BytesOf(series, old) >= bytes) RemoveWholeSeries(series, old);
  }
  return std::nullopt;
}

// The start every split into a folder shares: the series locked into
// `lock` for the rest of the split, room made for `pieces` pieces of
// `bytes` (none when not known: the older series then stays until the new
// one is complete), and the user told `status`. An outcome when the split
// is not to go on.
std::optional<SplitOutcome> StartSplit(WindowOps& window, const FolderSplit& split,
                                       std::int64_t pieces, std::int64_t bytes,
                                       std::optional<platform::SeriesLock>& lock) {
  lock = LockSeriesForSplit(split.series);
  if (!lock) return Busy(window, split.series);
  TellFinishedPublish(window, split.series, FinishDeadSplit(split.series));
  return ClearTheWay(window, split, pieces, bytes);
}

// Completes a series whose pieces are staged: its companions, then its
// place. With `durable` everything is on the disk first.
void Publish(WindowOps& window, const SeriesWritten& written, bool durable,
             StagedSeries& staged) {
  // The options may have been switched on while the pieces were written.
  WriteCompanions(window, written, durable, staged.companions);
  staged.Publish(written.pieces, durable, [&window] { window.ProcessEvents(); });
}

// The end every split into a folder shares: the staged series published
// and the user told the split is done.
void FinishSplit(WindowOps& window, AppState& state, const SeriesWritten& written, bool durable,
                 StagedSeries& staged) {
  try {
    Publish(window, written, durable, staged);
  } catch (const Failure& failure) {
    throw staged.AsTarget(failure);
  }
  window.ShowSplitStatus(split_text::kFinished);
  state.splitDone = true;
  window.ProcessEvents();
}

SplitOutcome Done(const StagedSeries& staged) {
  return staged.companions.batchLeftOut ? SplitOutcome::DoneWithoutBatch : SplitOutcome::Done;
}

// Flushes a published series to the disk, for an option to delete the
// source switched on while it was written.
void SyncPublished(const Series& series, std::int64_t n, const std::function<void()>& keepAlive) {
  for (std::int64_t k = 1; k <= n; ++k) {
    platform::SyncFile(series.PiecePath(k));
    keepAlive();
  }
  platform::SyncFolder(series.FolderItself());
}

// The layout of the pieces once the source's length is known; it may tell
// the user about the choice and fail (DivisionByZero) when there is none.
using LayoutFor = std::function<PieceLayout(std::int64_t length)>;

// Copies the pieces of `layout` from `in` into the staged series, side by
// side, showing how many are done and taking their checksums.
void CopyPieces(WindowOps& window, platform::InputFile& in, const PieceLayout& layout,
                StagedSeries& staged, SourceChecksum& checksum) {
  CopyJobs pieces;
  pieces.count = layout.count;
  pieces.bytes = layout.length;
  pieces.job = [&](std::int64_t job) -> CopyJob {
    const std::int64_t k = job + 1;
    const std::int64_t offset = layout.Start(k);
    const std::int64_t size = layout.SizeOf(k);
    return [&, k, offset, size](RangeCopier& copier) {
      platform::OutputFile out(staged.Staged().PiecePath(k));
      staged.PieceDone(k);
      copier.Copy(in, offset, size, out, 0);
      out.Close();
    };
  };
  pieces.showDone = [&window, shown = std::int64_t{1}](std::int64_t done) mutable {
    if (done <= shown) return;
    shown = done;
    window.ShowPieceCount(done);
  };
  pieces.jobCrc = [&checksum](std::int64_t, std::uint32_t crc, std::int64_t size) {
    checksum.AddPiece(crc, size);
  };
  RunCopyJobs(window, pieces, WorkersFor(layout.count, layout.length, in), checksum.Wanted());
}

// The user's say before a split of `n` pieces: none (unchecked), a question
// (checked) or, greyed, a split that never starts. True to go on.
bool CountAccepted(WindowOps& window, std::int64_t n) {
  const int showCount = window.OptionValue(Option::ShowCount);
  if (showCount == kUnchecked) return true;
  if (showCount != kChecked) return false;
  if (window.MessageBox(split_text::CountQuestion(n), Buttons::YesNo, Icon::Information) ==
      Answer::Yes) {
    return true;
  }
  window.ShowSizePrompt();
  return false;
}

SplitOutcome SplitSeries(WindowOps& window, AppState& state, const FolderSplit& split,
                         const LayoutFor& layoutFor) {
  // Paths are taken as given: blanks at their ends belong to the names.
  const std::string& source = split.source;
  return ShowingFailures(window, [&]() -> SplitOutcome {
    // A device or FIFO would never end or block the read: only a file is split.
    const platform::FileStamp before = platform::StampOfRegularFile(source);
    const std::int64_t length = before.length;
    if (length == 0) {
      window.ShowSizePrompt();
      window.HideSplitStatus();
      ShowRefusal(window, split_text::EmptySource(source), Icon::Exclamation);
      return SplitOutcome::Failed;
    }
    const PieceLayout layout = layoutFor(length);
    const std::int64_t n = layout.count;
    if (n > split_text::kMostPieces) {
      window.ShowSizePrompt();
      window.HideSplitStatus();
      ShowRefusal(window, split_text::TooManyPieces(n), Icon::Exclamation);
      return SplitOutcome::Failed;
    }
    if (!CountAccepted(window, n)) return SplitOutcome::Declined;

    std::optional<platform::SeriesLock> lock;
    if (const auto refused = StartSplit(window, split, n, length, lock)) return *refused;
    window.ShowSplitStatus(split_text::Working(n));
    window.ProcessEvents();

    platform::InputFile in(source);
    RequireMeasuredSource(in, before);
    // The checksum is taken as the bytes pass, so the source is read once.
    SourceChecksum checksum(window.OptionSet(Option::Verify));
    StagedSeries staged(split.series);
    // A source to be deleted goes only once every byte of it is safely on
    // the disk; the series is made so before it is published.
    const bool durable = window.OptionSet(Option::DeleteAfterSplit);
    try {
      CopyPieces(window, in, layout, staged, checksum);
      RequireUnchangedSource(in, before, split_text::kChangedWhileSplit);
    } catch (const Failure& failure) {
      throw staged.AsTarget(failure);
    }
    FinishSplit(window, state, {source, staged.Staged(), n, length, checksum}, durable, staged);

    if (window.OptionSet(Option::DeleteAfterSplit)) {
      if (!durable) SyncPublished(split.series, n, [&window] { window.ProcessEvents(); });
      if (!DeleteUnchangedSource(window, source, before, true, split_text::kFinished)) {
        return SplitOutcome::DoneSourceKept;
      }
    }

    if (window.OptionSet(Option::ExitWhenDone)) {
      // The program may end within the unload, its destructors unrun: the
      // lock goes first, or its file would stay.
      lock.reset();
      window.UnloadMainWindow();
    }
    return Done(staged);
  });
}

struct StreamRead {
  std::int64_t pieces = 0;
  std::int64_t length = 0;
};

// Reads the standard input to its end into pieces of `pieceSize` bytes of
// the staged series, with bounded memory; a piece begins only when there
// are bytes for it.
StreamRead ReadIntoPieces(WindowOps& window, StagedSeries& staged, std::int64_t pieceSize,
                          SourceChecksum& checksum) {
  StreamRead read;
  std::optional<platform::OutputFile> piece;
  std::int64_t room = 0;  // left in the piece being filled
  platform::EventPacer pacer;
  constexpr std::size_t kBuffer = 256 << 10;
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBuffer]);
  for (;;) {
    const std::size_t got = platform::ReadStandardInput(buffer.get(), kBuffer);
    // A stop cuts the input short, which is no end of it: seen here,
    // before what came so far can pass for the whole.
    window.ProcessEvents();
    if (got == 0) break;
    for (std::size_t at = 0; at < got;) {
      if (room == 0) {
        if (read.pieces > 0) checksum.EndPiece();
        if (piece) piece->Close();
        const std::int64_t k = ++read.pieces;
        if (k > split_text::kMostPieces) {
          throw Failure(FailureKind::Refused, {}, split_text::TooManyPieces(k));
        }
        piece.emplace(staged.Staged().PiecePath(k));
        staged.PieceDone(k);
        if (k > 1) window.ShowPieceCount(k);
        room = pieceSize;
      }
      const auto take = static_cast<std::size_t>(std::min<std::int64_t>(room, got - at));
      piece->Write(buffer.get() + at, take);
      if (checksum.Observer()) checksum.Observer()(buffer.get() + at, take);
      at += take;
      room -= static_cast<std::int64_t>(take);
    }
    read.length += static_cast<std::int64_t>(got);
    if (pacer.CountDue(static_cast<std::int64_t>(got))) window.ShowBytesDone(read.length, 0);
  }
  if (read.pieces == 0) return read;
  checksum.EndPiece();
  piece->Close();
  window.ShowBytesDone(read.length, read.length);
  return read;
}

}  // namespace

SplitOutcome SplitFixed(WindowOps& window, AppState& state, const std::string& sourcePath,
                        const SplitDestination& to, std::int64_t pieceSize) {
  const LayoutFor layoutFor = [&window, pieceSize](std::int64_t length) {
    std::int64_t size = pieceSize;
    if (size > length) {
      window.MessageBox(split_text::kSizeTooLarge, Buttons::Ok, Icon::None);
      size = length;
    }
    // A negative size is as meaningless as zero; refuse both before any
    // file is touched.
    if (size <= 0) throw Failure(FailureKind::InvalidValue);
    return PieceLayout{length, PieceCount(length, size), size};
  };
  const FolderSplit split{sourcePath, Series(to.folder, FileNameOf(sourcePath)), to.mayReplace};
  return SplitSeries(window, state, split, layoutFor);
}

SplitOutcome SplitIntoParts(WindowOps& window, AppState& state, const std::string& sourcePath,
                            const SplitDestination& to, std::int64_t parts) {
  const LayoutFor layoutFor = [parts](std::int64_t length) {
    if (parts <= 0) throw Failure(FailureKind::InvalidValue);
    return PartsLayout(length, parts);
  };
  const FolderSplit split{sourcePath, Series(to.folder, FileNameOf(sourcePath)), to.mayReplace};
  return SplitSeries(window, state, split, layoutFor);
}

SplitOutcome SplitStandardInput(WindowOps& window, AppState& state, const std::string& name,
                                const SplitDestination& to, std::int64_t pieceSize) {
  const FolderSplit split{{}, Series(to.folder, name), to.mayReplace};
  return ShowingFailures(window, [&]() -> SplitOutcome {
    if (pieceSize <= 0) throw Failure(FailureKind::InvalidValue);
    // How much will come is unknown: the older series stays until the new
    // one is complete.
    std::optional<platform::SeriesLock> lock;
    if (const auto refused = StartSplit(window, split, 0, 0, lock)) return *refused;
    window.ShowSplitStatus("正在分割标准输入的数据……");
    window.ProcessEvents();

    SourceChecksum checksum(window.OptionSet(Option::Verify));
    StagedSeries staged(split.series);
    StreamRead read;
    try {
      read = ReadIntoPieces(window, staged, pieceSize, checksum);
    } catch (const Failure& failure) {
      throw staged.AsTarget(failure);
    }
    if (read.pieces == 0) {
      ShowRefusal(window, split_text::EmptySource(platform::kStandardInput), Icon::Exclamation);
      return SplitOutcome::Failed;
    }
    FinishSplit(window, state, {{}, staged.Staged(), read.pieces, read.length, checksum}, false,
                staged);
    return Done(staged);
  });
}

}  // namespace trelvo
