#pragma once
// The join list: the list box's entries and the files behind them, kept in
// step by every operation here.

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/window_ops.h"

namespace trelvo {

namespace join_text {
inline constexpr const char* kListEmpty = "列表内现在没有文件";
inline constexpr const char* kReadingSeries = "正在读入被分割的文件，请稍等。。。";
inline constexpr const char* kRemoveFromSeries =
    "此文件可能是本软件所分割的文件，删除它可能会\r影响文件合并时的完整性，真的要从列表中删除吗？";
std::string CountCaption(int n);
}  // namespace join_text

// How a free entry shows a path: whole below 38 UTF-16 units, otherwise its
// first 10 units, "....\....\" (with our separator) and its file name.
std::string FreeEntryText(const std::string& path);

struct SeriesLoad {
  // Pieces found behind those that make up the size the series' checksum
  // companion records (with verification on): not listed.
  std::string firstLeftover;
  std::size_t leftoverCount = 0;
};

// Replaces the list with the series whose first piece is `path`.
SeriesLoad OpenSeries(WindowOps& window, AppState& state, const std::string& folder,
                      const std::string& path);

// Lists `path` and its successors up to the first missing number; a missing
// first piece fails with 53.
SeriesLoad LoadSeries(WindowOps& window, AppState& state, const std::string& path);

void AddFreeEntry(WindowOps& window, AppState& state, const std::string& path);
void ClearJoinList(WindowOps& window, AppState& state);
// Removes the selected entry; nothing happens when none is selected.
void RemoveJoinEntry(WindowOps& window, AppState& state);

// The move buttons: the selection follows the moved entry.
void MoveEntryUp(WindowOps& window, AppState& state);
void MoveEntryDown(WindowOps& window, AppState& state);

// The delete button: removes the selected entry, asking first when it is a
// piece of a series.
void DeleteSelectedEntry(WindowOps& window, AppState& state);

// A click in the list enables the move buttons only for a free join.
bool ListClickEnablesMoveButtons(const AppState& state);

// The start button opens the destination dialog only for a non-empty list.
bool JoinCanStart(const AppState& state);

}  // namespace trelvo
