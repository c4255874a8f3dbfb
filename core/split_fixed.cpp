#include "core/split_fixed.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "core/batch_file.h"
#include "core/piece_names.h"
#include "core/split_companions.h"
#include "core/split_messages.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace trelvo {
namespace {

// Writing a piece or a companion file over the source (a hard or symbolic
// link named like one) would destroy it before it is read. One pass over
// the folder finds such a name without making every piece's path.
std::optional<std::string> OutputOnSource(const std::string& source, const std::string& folder,
                                          const std::string& base, std::int64_t pieces) {
  std::optional<std::string> clash;
  try {
    platform::ForEachEntryName(folder, [&](const std::string& name) {
      if (clash) return;
      const auto piece = SplitPieceName(name);
      const bool output = (piece && piece->base == base && piece->number <= pieces) ||
                          name == base + ".bat" || name == base + ".crc";
      if (output && platform::SameFile(folder + name, source)) clash = folder + name;
    });
  } catch (const Failure& failure) {
    // A missing folder holds nothing; writing the first piece reports it.
    if (failure.Number() != err::PathNotFound && failure.Number() != err::FileNotFound) throw;
  }
  return clash;
}

void ReportFailure(WindowOps& window, const Failure& failure) {
  switch (failure.Number()) {
    case err::FileNotFound:
    case err::DivisionByZero:
      window.SetVisible(StatusLabel::Percent1, true);
      window.SetVisible(StatusLabel::Percent2, false);
      window.MessageBox(failure.Number() == err::FileNotFound ? split_text::kNoFileChosen
                                                              : split_text::kBadPieceSize,
                        Buttons::Ok,
                        failure.Number() == err::FileNotFound ? Icon::Information
                                                              : Icon::Exclamation);
      break;
    default:
      window.MessageBox(split_text::Unexpected(failure), Buttons::Ok, Icon::None);
  }
}

}  // namespace

std::int64_t PieceCount(std::int64_t length, std::int64_t pieceSize) {
  return length / pieceSize + (length % pieceSize != 0 ? 1 : 0);
}

SplitOutcome SplitFixed(WindowOps& window, AppState& state, const std::string& sourcePath,
                        const std::string& destFolder, std::int64_t pieceSize) {
  // Paths are taken as given: blanks at their ends belong to the names.
  const std::string& source = sourcePath;
  const std::string& folder = destFolder;
  const std::string base = FileNameOf(source);
  try {
    const std::int64_t length = platform::FileLength(source);
    // The source as the pieces will hold it, for the check before deleting it.
    platform::FileStamp before = platform::StampOf(source);
    before.length = length;
    if (pieceSize > length) {
      window.MessageBox(split_text::kSizeTooLarge, Buttons::Ok, Icon::None);
      pieceSize = length;
    }
    // A negative size is as meaningless as zero; refuse both before any
    // file is touched.
    if (pieceSize <= 0) throw Failure(err::DivisionByZero);
    const std::int64_t n = PieceCount(length, pieceSize);

    const int showCount = window.OptionValue(Option::ShowCount);
    if (showCount != kUnchecked) {
      if (showCount != kChecked) return SplitOutcome::Declined;
      if (window.MessageBox(split_text::CountQuestion(n), Buttons::YesNo, Icon::Information) !=
          Answer::Yes) {
        window.SetVisible(StatusLabel::Percent1, true);
        return SplitOutcome::Declined;
      }
    }

    if (auto clash = OutputOnSource(source, folder, base, n)) {
      window.MessageBox(split_text::WouldOverwriteSource(*clash), Buttons::Ok, Icon::Exclamation);
      window.SetVisible(StatusLabel::Percent1, true);
      return SplitOutcome::Failed;
    }

    window.SetVisible(StatusLabel::Percent1, false);
    window.SetCaption(StatusLabel::Percent2, split_text::Working(n));
    window.SetVisible(StatusLabel::Percent2, true);
    window.ProcessEvents();

    platform::InputFile in(source);
    // The checksum is taken as the bytes pass, so the source is read once.
    SourceChecksum checksum(window.OptionSet(Option::Verify));
    const auto keepAlive = [&window] { window.ProcessEvents(); };
    std::int64_t offset = 0;
    for (std::int64_t k = 1; k <= n; ++k) {
      const std::int64_t size = std::min(pieceSize, length - offset);
      platform::OutputFile out(folder + PieceName(base, k));
      platform::CopyRange(in, offset, size, out, keepAlive, checksum.Observer());
      out.Close();
      offset += size;
      if (k >= 2) {
        window.SetCaption(StatusLabel::Percent3, std::to_string(k));
        window.ProcessEvents();
      }
    }

    // The options may have been switched on while the pieces were written.
    const SplitCompanions companions =
        WriteCompanions(window, source, folder, base, n, checksum, length, false);

    window.SetCaption(StatusLabel::Percent2, split_text::kFinished);
    state.splitDone = true;
    window.ProcessEvents();

    if (window.OptionSet(Option::DeleteAfterSplit)) {
      // The source goes only once every byte of it is safely on the disk.
      for (std::int64_t k = 1; k <= n; ++k) platform::SyncFile(folder + PieceName(base, k));
      for (const auto& companion : companions.written) platform::SyncFile(companion);
      platform::SyncFolder(folder.empty() ? std::string(".") : folder);
      if (!DeleteUnchangedSource(window, source, before, true, split_text::kFinished)) {
        return SplitOutcome::DoneSourceKept;
      }
    }

    if (window.OptionSet(Option::ExitWhenDone)) window.UnloadMainWindow();
    return companions.batchLeftOut ? SplitOutcome::DoneWithoutBatch : SplitOutcome::Done;
  } catch (const Failure& failure) {
    ReportFailure(window, failure);
  } catch (const std::bad_alloc&) {
    ReportFailure(window, Failure(err::OutOfMemory));
  }
  return SplitOutcome::Failed;
}

}  // namespace trelvo
