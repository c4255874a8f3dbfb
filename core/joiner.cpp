#include "core/joiner.h"

#include <cstdint>
#include <new>
#include <vector>

#include "core/busy_pointer.h"
#include "core/join_list.h"
#include "core/not_deleted.h"
#include "platform/files.h"

namespace trelvo {
namespace {

enum class DeletionFailures { EndTheJoin, AreSkipped };

// Writes the sources one after the other into a new file beside the
// destination and puts it in the destination's place only once it is
// complete, so a failure leaves no partial output and an existing file (even
// one of the sources) intact.
void WriteJoinedFile(WindowOps& window, const std::vector<std::string>& sources,
                     const std::string& folder, const std::string& destination) {
  const int n = static_cast<int>(sources.size());
  for (const auto& source : sources) {
    window.SetCaption(StatusLabel::Label6, join_text::kMeasuring);
    window.ProcessEvents();
    platform::FileLength(source);
  }

  platform::OutputFile out = platform::OutputFile::CreateUnique(folder, ".trelvo-join-");
  const std::string temporary = out.Path();
  try {
    const auto keepAlive = [&window] { window.ProcessEvents(); };
    for (int i = 0; i < n; ++i) {
      window.SetCaption(StatusLabel::Label6, join_text::Copying(n, i + 1));
      window.ProcessEvents();
      const std::string& source = sources[static_cast<std::size_t>(i)];
      platform::InputFile in(source);
      platform::CopyRange(in, 0, in.Length(), out, keepAlive);
    }
    out.Close();
    platform::RenameReplacing(temporary, destination);
  } catch (Failure& failure) {
    platform::DeleteQuietly(temporary);
    // The user knows the destination, not our temporary name.
    if (failure.Path() == temporary) {
      throw Failure(failure.Number(), destination, failure.Description());
    }
    throw;
  } catch (...) {
    platform::DeleteQuietly(temporary);
    throw;
  }
}

void DeleteSource(const std::string& source, const std::string& output) {
  // The output may have taken the place of a source of the same name.
  if (platform::SameFile(source, output)) return;
  platform::SetNormalAttributes(source);
  platform::DeleteFile(source);
}

void Join(WindowOps& window, AppState& state, DeletionFailures deletionFailures,
          const std::string& batchToDelete) {
  BusyPointer busy(window);
  const std::vector<std::string> sources = state.joinList.paths;
  const std::string output = state.destFolder + state.destName;
  try {
    WriteJoinedFile(window, sources, state.destFolder, output);
  } catch (const std::bad_alloc&) {
    throw Failure(err::OutOfMemory, output);
  }
  state.joinDone = true;

  std::vector<Failure> notDeleted;
  if (window.OptionSet(Option::DeleteAfterJoin)) {
    // Nothing goes before the joined bytes are on the disk.
    platform::SyncFile(output);
    platform::SyncFolder(state.destFolder);
    for (const auto& source : sources) {
      window.SetCaption(StatusLabel::Label6, join_text::kDeleting);
      window.ProcessEvents();
      try {
        DeleteSource(source, output);
      } catch (const Failure& failure) {
        // The source stays; the join itself succeeded. A series stops at
        // the first piece it cannot delete.
        notDeleted.push_back(failure);
        if (deletionFailures == DeletionFailures::EndTheJoin) break;
      }
    }
    // The batch file goes only once its pieces are gone.
    if (notDeleted.empty() && !batchToDelete.empty() &&
        !platform::SameFile(batchToDelete, output)) {
      try {
        platform::DeleteFile(batchToDelete);
      } catch (const Failure& failure) {
        notDeleted.push_back(failure);
      }
    }
  }

  ClearJoinList(window, state);
  window.SetCaption(StatusLabel::Label6, join_text::kJoined);
  // Files that stayed are to be seen before the program may end.
  if (!notDeleted.empty()) throw JoinedButNotDeleted(std::move(notDeleted));
  if (window.OptionSet(Option::ExitWhenDone)) window.UnloadMainWindow();
}

// A series' batch file goes only with the series' own pieces, whatever the
// mode says the list is.
std::string BatchToDelete(const AppState& state) {
  return ListIsLoadedSeries(state.joinList) ? state.joinList.seriesBatchPath : std::string();
}

}  // namespace

std::string join_text::Copying(int n, int k) {
  return "共把" + std::to_string(n) + "个文件合并在一起：" + std::to_string(k);
}

void JoinSeries(WindowOps& window, AppState& state) {
  Join(window, state, DeletionFailures::EndTheJoin, BatchToDelete(state));
}

void JoinFree(WindowOps& window, AppState& state) {
  Join(window, state, DeletionFailures::AreSkipped, BatchToDelete(state));
}

void ReportJoinFailure(WindowOps& window, const Failure& failure) {
  std::string text = "合并失败！";
  if (!failure.Path().empty()) text += "\r\n文件：" + failure.Path();
  text += "\r\n原因：" + failure.Description() + "（错误 " + std::to_string(failure.Number()) + "）";
  window.MessageBox(text, Buttons::Ok, Icon::Critical);
}

}  // namespace trelvo
