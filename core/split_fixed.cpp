#include "core/split_fixed.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "core/not_deleted.h"
#include "core/piece_names.h"
#include "core/split_messages.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace trelvo {
namespace {

// Writing a piece or the batch file over the source (a hard or symbolic
// link named like a piece) would destroy it before it is read.
std::optional<std::string> OutputOnSource(const std::string& source,
                                          const std::vector<std::string>& outputs) {
  for (const auto& path : outputs) {
    if (platform::SameFile(path, source)) return path;
  }
  return std::nullopt;
}

std::vector<std::string> PiecePaths(const std::string& folder, const std::string& base,
                                    std::int64_t n) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(n));
  for (std::int64_t k = 1; k <= n; ++k) paths.push_back(folder + PieceName(base, k));
  return paths;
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
  const std::string source = TrimBlanks(sourcePath);
  const std::string folder = TrimBlanks(destFolder);
  const std::string base = FileNameOf(source);
  try {
    const std::int64_t length = platform::FileLength(source);
    if (pieceSize > length) {
      window.MessageBox(split_text::kSizeTooLarge, Buttons::Ok, Icon::None);
      pieceSize = length;
    }
    // A negative size is as meaningless as zero; refuse both before any
    // file is touched.
    if (pieceSize <= 0) throw Failure(err::DivisionByZero);
    const std::int64_t n = PieceCount(length, pieceSize);

    std::vector<std::string> pieces = PiecePaths(folder, base, n);
    std::vector<std::string> outputs = pieces;
    if (window.OptionSet(Option::MakeBatch)) outputs.push_back(JoinBatchPath(folder, base));
    if (auto clash = OutputOnSource(source, outputs)) {
      window.MessageBox(split_text::WouldOverwriteSource(*clash), Buttons::Ok, Icon::Exclamation);
      window.SetVisible(StatusLabel::Percent1, true);
      return SplitOutcome::Failed;
    }

    const int showCount = window.OptionValue(Option::ShowCount);
    if (showCount != kUnchecked) {
      if (showCount != kChecked) return SplitOutcome::Declined;
      if (window.MessageBox(split_text::CountQuestion(n), Buttons::YesNo, Icon::Information) !=
          Answer::Yes) {
        window.SetVisible(StatusLabel::Percent1, true);
        return SplitOutcome::Declined;
      }
    }

    window.SetVisible(StatusLabel::Percent1, false);
    window.SetCaption(StatusLabel::Percent2, split_text::Working(n));
    window.SetVisible(StatusLabel::Percent2, true);
    window.ProcessEvents();

    platform::InputFile in(source);
    const auto keepAlive = [&window] { window.ProcessEvents(); };
    std::int64_t offset = 0;
    for (std::int64_t k = 1; k <= n; ++k) {
      const std::int64_t size = std::min(pieceSize, length - offset);
      platform::OutputFile out(pieces[static_cast<std::size_t>(k - 1)]);
      platform::CopyRange(in, offset, size, out, keepAlive);
      out.Close();
      offset += size;
      if (k >= 2) {
        window.SetCaption(StatusLabel::Percent3, std::to_string(k));
        window.ProcessEvents();
      }
    }

    const bool batch = window.OptionSet(Option::MakeBatch);
    if (batch) {
      // The option may have been switched on while the pieces were written.
      if (auto clash = OutputOnSource(source, {JoinBatchPath(folder, base)})) {
        throw Failure(err::PathFileAccess, *clash, "批处理文件就是源文件本身，未写入");
      }
      WriteJoinBatch(folder, base, n);
    }

    window.SetCaption(StatusLabel::Percent2, split_text::kFinished);
    state.splitDone = true;
    window.ProcessEvents();

    if (window.OptionSet(Option::DeleteAfterSplit)) {
      // The source goes only once every byte of it is safely on the disk.
      for (const auto& piece : pieces) platform::SyncFile(piece);
      if (batch) platform::SyncFile(JoinBatchPath(folder, base));
      platform::SyncFolder(folder.empty() ? std::string(".") : folder);
      try {
        platform::SetNormalAttributes(source);
        platform::DeleteFile(source);
      } catch (const Failure& failure) {
        window.MessageBox(NotDeletedMessage(split_text::kFinished, {failure}), Buttons::Ok,
                          Icon::Exclamation);
        return SplitOutcome::DoneSourceKept;
      }
    }

    if (window.OptionSet(Option::ExitWhenDone)) window.UnloadMainWindow();
    return SplitOutcome::Done;
  } catch (const Failure& failure) {
    ReportFailure(window, failure);
  } catch (const std::bad_alloc&) {
    ReportFailure(window, Failure(err::OutOfMemory));
  }
  return SplitOutcome::Failed;
}

}  // namespace trelvo
