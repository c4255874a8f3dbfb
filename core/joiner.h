#pragma once
// Joins the files of the join list, in list order, into
// state.destFolder + state.destName.

#include <string>

#include "core/app_state.h"
#include "core/window_ops.h"
#include "platform/failure.h"

namespace trelvo {

namespace join_text {
inline constexpr const char* kMeasuring = "正在计算文件的长度，请稍等。。。";
inline constexpr const char* kDeleting = "正在按要求删除文件，请稍等。。。";
inline constexpr const char* kJoined = "合并成功！";
std::string Copying(int n, int k);
}  // namespace join_text

// Both throw Failure when the join fails; then no output file is left, an
// existing destination is unchanged, the list is unchanged and nothing is
// deleted. A join that is done but cannot delete a source throws
// JoinedButNotDeleted (core/not_deleted.h) at its very end: a series join
// stops deleting at that piece, a free join goes on with the others.
void JoinSeries(WindowOps& window, AppState& state);
void JoinFree(WindowOps& window, AppState& state);

// Shows a failed join to the user, naming the file and the reason.
void ReportJoinFailure(WindowOps& window, const Failure& failure);

}  // namespace trelvo
