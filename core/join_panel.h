#pragma once
// What the join panel's buttons do to the join list (core/join_list.h):
// load a series, add, remove, move and clear entries, and what the panel's
// status line says after each.

#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/window_ops.h"
#include "platform/failure.h"

namespace trelvo {

namespace join_text {
inline constexpr const char* kListEmpty = "列表内现在没有文件";
inline constexpr const char* kReadingSeries = "正在读入被分割的文件，请稍等。。。";
inline constexpr const char* kRemoveFromSeries =
    "此文件可能是本软件所分割的文件，删除它可能会\r影响文件合并时的完整性，真的要从列表中删除吗？";
inline constexpr const char* kReadingPieces = "读入分割文件";
std::string CountCaption(int n);
// A series or file that could not be listed.
std::string CannotRead(const Failure& failure);
}  // namespace join_text

struct SeriesLoad {
  // Pieces found behind those that make up the size the series' checksum
  // companion records (with verification on): not listed.
  std::string firstLeftover;
  std::size_t leftoverCount = 0;
};

// Replaces the list with the series whose first piece is `path`; nullopt
// when it cannot be listed (the first piece is not there, a name cannot be
// looked up), as the user has been told: the failure, told it was `doing`,
// goes to ShowFailure with join_text::CannotRead.
std::optional<SeriesLoad> OpenSeries(WindowOps& window, AppState& state, const std::string& folder,
                                     const std::string& path,
                                     const std::string& doing = join_text::kReadingPieces);

// The same, but the Failure is thrown, not shown: for the window's start-up,
// which says the failure of any of its steps in its own words.
SeriesLoad ListSeries(WindowOps& window, AppState& state, const std::string& folder,
                      const std::string& path);

void AddFreeEntry(WindowOps& window, AppState& state, const std::string& path);
void ClearJoinList(WindowOps& window, AppState& state);
// Removes the selected entry; nothing happens when none is selected.
void RemoveJoinEntry(JoinList& list);

// The move buttons: the selection follows the moved entry.
void MoveEntryUp(JoinList& list);
void MoveEntryDown(JoinList& list);

// The delete button: removes the selected entry, asking first when it is a
// piece of a series.
void DeleteSelectedEntry(WindowOps& window, AppState& state);

// A click in the list enables the move buttons only for a free join.
bool ListClickEnablesMoveButtons(const AppState& state);

// The start button opens the destination dialog only for a non-empty list.
bool JoinCanStart(const AppState& state);

}  // namespace trelvo
