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
  window.MessageBox(lock_text::SeriesInUse(series.Base()), Buttons::Ok, Icon::Exclamation);
  window.ShowSizePrompt();
  return SplitOutcome::Failed;
}

// Makes room for `series` before anything is written: refuses a name of it
// that is the source or no file, and asks before replacing the files of an
// older series of its name (those it proves to be that series', and the
// names of `pieces` new ones). Where the folder cannot hold the older
// series beside `bytes` more, the older one goes whole now. An outcome when
// the split is not to go on.
std::optional<SplitOutcome> ClearTheWay(WindowOps& window, const std::string& source,
                                        const Series& series, std::int64_t pieces,
                                        std::int64_t bytes, const ReplaceCheck& mayReplace) {
  if (auto clash = source.empty() ? std::nullopt : OutputOnSource(source, series)) {
    window.MessageBox(split_text::WouldOverwriteSource(*clash), Buttons::Ok, Icon::Exclamation);
    window.ShowSizePrompt();
    return SplitOutcome::Failed;
  }
  const SeriesOnDisk old = series.OnDisk();
  std::vector<std::string> existing = series.NamesOf(old);
  for (std::int64_t k = old.pieces + 1; k <= pieces; ++k) {
    if (platform::KindOf(series.PiecePath(k)) != platform::EntryKind::Missing) {
      existing.push_back(series.PieceName(k));
    }
  }
  RefuseWhatIsNoFile(series.Folder(), existing);
  if (!existing.empty() && mayReplace) {
    std::vector<std::string> paths;
    for (const auto& name : existing) paths.push_back(series.Folder() + name);
    if (!mayReplace(paths)) {
      window.ShowSizePrompt();
      return SplitOutcome::Declined;
    }
  }
  if (!old.Empty() && platform::FreeBytesOf(series.FolderItself()) < bytes) {
    RemoveWholeSeries(series, old);
  }
  return std::nullopt;
}

// Completes a series whose `n` pieces are staged: its companions, then its
// place. With `durable` everything is on the disk first.
void Publish(WindowOps& window, const std::string& source, std::int64_t n,
             const SourceChecksum& checksum, std::int64_t length, bool durable,
             StagedSeries& staged) {
  const Series& series = staged.Staged();
  // The options may have been switched on while the pieces were written.
  WriteCompanions(window, source, series, n, checksum, length, durable,
                  staged.companions);
  if (durable) staged.Sync(n, [&window] { window.ProcessEvents(); });
  staged.Publish(n, durable);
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

SplitOutcome SplitSeries(WindowOps& window, AppState& state, const std::string& sourcePath,
                         const std::string& destFolder, const LayoutFor& layoutFor,
                         const ReplaceCheck& mayReplace) {
  // Paths are taken as given: blanks at their ends belong to the names.
  const std::string& source = sourcePath;
  const std::string& folder = destFolder;
  const std::string base = FileNameOf(source);
  return ShowingFailures(window, [&]() -> SplitOutcome {
    // A device or FIFO would never end or block the read: only a file is split.
    const platform::FileStamp before = platform::StampOfRegularFile(source);
    const std::int64_t length = before.length;
    if (length == 0) {
      window.ShowSizePrompt();
      window.HideSplitStatus();
      window.MessageBox(split_text::EmptySource(source), Buttons::Ok, Icon::Exclamation);
      return SplitOutcome::Failed;
    }
    const PieceLayout layout = layoutFor(length);
    const std::int64_t n = layout.count;

    const int showCount = window.OptionValue(Option::ShowCount);
    if (showCount != kUnchecked) {
      if (showCount != kChecked) return SplitOutcome::Declined;
      if (window.MessageBox(split_text::CountQuestion(n), Buttons::YesNo, Icon::Information) !=
          Answer::Yes) {
        window.ShowSizePrompt();
        return SplitOutcome::Declined;
      }
    }

    const Series series(folder, base);
    const auto lock = LockSeriesForSplit(series);
    if (!lock) return Busy(window, series);
    if (const auto refused = ClearTheWay(window, source, series, n, length, mayReplace)) {
      return *refused;
    }

    window.ShowSplitStatus(split_text::Working(n));
    window.ProcessEvents();

    platform::InputFile in(source);
    RequireMeasuredSource(in, before);
    // The checksum is taken as the bytes pass, so the source is read once.
    SourceChecksum checksum(window.OptionSet(Option::Verify));
    const auto keepAlive = [&window] { window.ProcessEvents(); };
    StagedSeries staged(series);
    CopyJobs pieces;
    pieces.count = n;
    pieces.bytes = length;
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
    // A source to be deleted goes only once every byte of it is safely on
    // the disk; the series is made so before it is published.
    const bool durable = window.OptionSet(Option::DeleteAfterSplit);
    try {
      RunCopyJobs(window, pieces, WorkersFor(n, length, in), checksum.Wanted());
      RequireUnchangedSource(in, before, split_text::kChangedWhileSplit);
      Publish(window, source, n, checksum, length, durable, staged);
    } catch (const Failure& failure) {
      throw staged.AsTarget(failure);
    }

    window.ShowSplitStatus(split_text::kFinished);
    state.splitDone = true;
    window.ProcessEvents();

    if (window.OptionSet(Option::DeleteAfterSplit)) {
      if (!durable) SyncPublished(series, n, keepAlive);
      if (!DeleteUnchangedSource(window, source, before, true, split_text::kFinished)) {
        return SplitOutcome::DoneSourceKept;
      }
    }

    if (window.OptionSet(Option::ExitWhenDone)) window.UnloadMainWindow();
    return staged.companions.batchLeftOut ? SplitOutcome::DoneWithoutBatch : SplitOutcome::Done;
  });
}

}  // namespace

SplitOutcome SplitFixed(WindowOps& window, AppState& state, const std::string& sourcePath,
                        const std::string& destFolder, std::int64_t pieceSize,
                        const ReplaceCheck& mayReplace) {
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
  return SplitSeries(window, state, sourcePath, destFolder, layoutFor, mayReplace);
}

SplitOutcome SplitIntoParts(WindowOps& window, AppState& state, const std::string& sourcePath,
                            const std::string& destFolder, std::int64_t parts,
                            const ReplaceCheck& mayReplace) {
  const LayoutFor layoutFor = [parts](std::int64_t length) {
    if (parts <= 0) throw Failure(FailureKind::InvalidValue);
    return PartsLayout(length, parts);
  };
  return SplitSeries(window, state, sourcePath, destFolder, layoutFor, mayReplace);
}

SplitOutcome SplitStandardInput(WindowOps& window, AppState& state, const std::string& name,
                                const std::string& destFolder, std::int64_t pieceSize,
                                const ReplaceCheck& mayReplace) {
  const std::string& folder = destFolder;
  const std::string& base = name;
  return ShowingFailures(window, [&]() -> SplitOutcome {
    if (pieceSize <= 0) throw Failure(FailureKind::InvalidValue);
    // How much will come is unknown: the older series stays until the new
    // one is complete.
    const Series series(folder, base);
    const auto lock = LockSeriesForSplit(series);
    if (!lock) return Busy(window, series);
    if (const auto refused = ClearTheWay(window, {}, series, 0, 0, mayReplace)) return *refused;
    window.ShowSplitStatus("正在分割标准输入的数据……");
    window.ProcessEvents();

    SourceChecksum checksum(window.OptionSet(Option::Verify));
    StagedSeries staged(series);
    try {
      std::optional<platform::OutputFile> piece;
      platform::OutputFile* out = nullptr;  // the piece being filled
      std::int64_t k = 0;
      std::int64_t room = 0;  // left in piece k
      std::int64_t length = 0;
      std::int64_t sinceShown = 0;
      constexpr std::size_t kBuffer = 256 << 10;
      const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBuffer]);
      for (;;) {
        const std::size_t got = platform::ReadStandardInput(buffer.get(), kBuffer);
        // A stop cuts the input short, which is no end of it: seen here,
        // before what came so far can pass for the whole.
        window.ProcessEvents();
        if (got == 0) break;
        for (std::size_t at = 0; at < got;) {
          // A piece begins only when there are bytes for it.
          if (room == 0) {
            if (k > 0) checksum.EndPiece();
            if (piece) piece->Close();
            ++k;
            piece.emplace(staged.Staged().PiecePath(k));
            staged.PieceDone(k);
            out = &*piece;
            if (k > 1) window.ShowPieceCount(k);
            room = pieceSize;
          }
          const auto take = static_cast<std::size_t>(std::min<std::int64_t>(room, got - at));
          out->Write(buffer.get() + at, take);
          if (checksum.Observer()) checksum.Observer()(buffer.get() + at, take);
          at += take;
          room -= static_cast<std::int64_t>(take);
        }
        length += static_cast<std::int64_t>(got);
        sinceShown += static_cast<std::int64_t>(got);
        if (sinceShown >= platform::kCopyChunk) {
          sinceShown = 0;
          window.ShowBytesDone(length, 0);
        }
      }
      if (k == 0) {
        window.MessageBox(split_text::EmptySource(platform::kStandardInput), Buttons::Ok,
                          Icon::Exclamation);
        return SplitOutcome::Failed;
      }
      checksum.EndPiece();
      if (piece) piece->Close();
      window.ShowBytesDone(length, length);
      Publish(window, {}, k, checksum, length, false, staged);
    } catch (const Failure& failure) {
      throw staged.AsTarget(failure);
    }
    window.ShowSplitStatus(split_text::kFinished);
    state.splitDone = true;
    window.ProcessEvents();
    return staged.companions.batchLeftOut ? SplitOutcome::DoneWithoutBatch : SplitOutcome::Done;
  });
}

}  // namespace trelvo
