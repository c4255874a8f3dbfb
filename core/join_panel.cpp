#include "core/join_panel.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "core/busy_pointer.h"
#include "core/checksum.h"
#include "core/piece_names.h"
#include "core/series_check.h"
#include "core/series_guard.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace trelvo {
namespace {

// A failing step of the delete button is skipped; with the checks below
// nothing in it can fail, but a bad index must not touch the paths either.
bool ValidIndex(const JoinList& list, int index) {
  return index >= 0 && index < static_cast<int>(list.Count());
}

int Count(const JoinList& list) { return static_cast<int>(list.Count()); }

void SelectAfterRemoval(JoinList& list, int removed) {
  if (list.Empty()) return;
  list.Select(removed <= Count(list) - 1 ? removed : removed - 1);
}

// With verification on, pieces behind those that make up the size the
// checksum companion records are left over from another, longer split of
// the same name: they are taken off the list, so the list shows what will
// be joined. A companion that does not fit, or cannot be read, is the
// join's to report.
void DropLeftoverPieces(WindowOps& window, JoinList& list, SeriesLoad& load) {
  const std::string& crcPath = list.seriesCrcPath;
  if (!window.OptionSet(Option::Verify) || crcPath.empty()) return;
  std::optional<ChecksumRecord> record;
  try {
    record = ReadChecksumFile(crcPath);
  } catch (const Failure&) {
    return;
  }
  if (!record) return;
  PrefixSum sum(record->size);
  std::size_t keep = 0;
  while (keep < list.Count() && !sum.Reached() && !sum.Passed()) {
    sum.Add(platform::FileLength(list.Path(keep++)));
  }
  if (!sum.Reached()) return;
  if (keep < list.Count()) {
    load.firstLeftover = list.Text(keep);
    load.leftoverCount = list.Count() - keep;
  }
  list.Truncate(keep);
}

// True every few dozen milliseconds: often enough for a person to see
// progress, seldom enough to cost nothing beside steps of microseconds.
class Pacer {
 public:
  bool Due() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(50)) return false;
    last_ = now;
    return true;
  }

 private:
  std::chrono::steady_clock::time_point last_{};
};

// Lists `path` and its successors up to the first missing number in the
// list's series folder.
SeriesLoad LoadSeries(WindowOps& window, AppState& state, const std::string& path) {
  BusyPointer busy(window);
  JoinList& list = state.joinList;

  // Listing a name that is not there would only make the join fail later.
  const std::string first = platform::LookUpFile(path);
  const auto named = Series::OfPiece(path);
  const auto listed = Series::OfPiece(list.seriesFolder + first);
  if (first.empty() || !named || !listed) throw Failure(FailureKind::NotFound, path);
  list.StartSeries(*listed);

  list.seriesBatchPath = platform::LookUpFile(named->CompanionPath(Companion::Batch)).empty()
                             ? std::string()
                             : named->CompanionPath(Companion::Batch);
  // A checksum companion that is there but no file (a folder, a FIFO, a
  // dangling link) must stop a verified join, not let it pass unverified.
  const auto companionThere = [&named](Companion companion) {
    const std::string companionPath = named->CompanionPath(companion);
    return platform::KindOf(companionPath) != platform::EntryKind::Missing ? companionPath
                                                                           : std::string();
  };
  list.seriesCrcPath = companionThere(Companion::Checksum);
  list.seriesSfvPath = companionThere(Companion::Sfv);

  // Every number the splitters write, however many digits it takes.
  // Found pieces are listed together every few dozen milliseconds: a view
  // told of every one would spend the load's time laying out its rows.
  Pacer pacer;
  std::size_t found = 0;
  for (std::int64_t n = 2;; ++n) {
    if (platform::LookUpFile(named->PiecePath(n)).empty()) break;
    if (n == 2) window.ShowJoinStatus(join_text::kReadingSeries);
    ++found;
    if (pacer.Due()) {
      list.AppendSeriesPieces(found);
      found = 0;
    }
    window.ProcessEvents();
  }
  list.AppendSeriesPieces(found);

  SeriesLoad load;
  DropLeftoverPieces(window, list, load);
  window.ShowJoinStatus(join_text::CountCaption(Count(list)));
  return load;
}

}  // namespace

std::string join_text::CountCaption(int n) { return "列表内共有" + std::to_string(n) + "个文件："; }

std::string join_text::CannotRead(const Failure& failure) {
  return "无法读入文件：" + failure.Path() + "\r\n原因：" + failure.Description();
}


void ClearJoinList(WindowOps& window, AppState& state) {
  state.joinList.Clear();
  window.ShowJoinStatus(join_text::kListEmpty);
}

SeriesLoad ListSeries(WindowOps& window, AppState& state, const std::string& folder,
                      const std::string& path) {
  ClearJoinList(window, state);
  state.joinList.seriesFolder = folder;
  // A publish a kill cut short is finished before its pieces are counted.
  if (const auto series = Series::OfPiece(path)) FinishDeadSplitBeforeReading(window, *series);
  return LoadSeries(window, state, path);
}

std::optional<SeriesLoad> OpenSeries(WindowOps& window, AppState& state, const std::string& folder,
                                     const std::string& path, const std::string& doing) {
  try {
    return ListSeries(window, state, folder, path);
  } catch (const Failure& failure) {
    window.ShowFailure(failure.During(doing), join_text::CannotRead(failure), Icon::Exclamation);
  }
  return std::nullopt;
}

void AddFreeEntry(WindowOps& window, AppState& state, const std::string& path) {
  // The first file added to a loaded series' pieces takes their place.
  if (state.joinList.HoldsSeries()) ClearJoinList(window, state);
  state.joinList.AppendFree(path);
  window.ShowJoinStatus(join_text::CountCaption(Count(state.joinList)));
}

void RemoveJoinEntry(JoinList& list) {
  const int i = list.Selected();
  if (!ValidIndex(list, i)) return;
  list.Remove(static_cast<std::size_t>(i));
  SelectAfterRemoval(list, i);
}

void MoveEntryUp(JoinList& list) {
  const int i = list.Selected();
  if (i <= 0 || !ValidIndex(list, i)) return;
  list.Swap(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(i));
  list.Select(i - 1);
}

void MoveEntryDown(JoinList& list) {
  const int i = list.Selected();
  if (!ValidIndex(list, i) || i >= Count(list) - 1) return;
  list.Swap(static_cast<std::size_t>(i), static_cast<std::size_t>(i + 1));
  list.Select(i + 1);
}

void DeleteSelectedEntry(WindowOps& window, AppState& state) {
  if (state.joinList.Empty()) return;
  if (state.mode == Mode::SeriesJoin &&
      window.MessageBox(join_text::kRemoveFromSeries, Buttons::YesNo, Icon::Exclamation) !=
          Answer::Yes) {
    return;
  }
  // Series or free, the entry leaves together with its file.
  RemoveJoinEntry(state.joinList);
  window.ShowJoinStatus(join_text::CountCaption(Count(state.joinList)));
}

bool ListClickEnablesMoveButtons(const AppState& state) { return state.mode == Mode::FreeJoin; }

bool JoinCanStart(const AppState& state) { return !state.joinList.Empty(); }

}  // namespace trelvo
