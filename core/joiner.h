#pragma once
// Joins the files of the join list, in list order, into one file.

#include <cstdint>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/join_lengths.h"
#include "core/window_ops.h"
#include "platform/failure.h"

namespace trelvo {

namespace join_text {
// What a join failure was doing, for the front ends that say so.
inline constexpr const char* kJoining = "合并";
inline constexpr const char* kDeleting = "正在按要求删除文件，请稍等。。。";
inline constexpr const char* kJoined = "合并成功！";
std::string Copying(int n, int k);
// `alreadyWritten`: the joined bytes went to the standard output as they came.
std::string ChecksumMismatch(const std::string& checksumName, std::uint32_t expected,
                             std::uint32_t actual, bool alreadyWritten = false);
// Asked before a verified join of a list that is no longer the series as
// split: `reordered` when only the order changed.
std::string NotAsSplitQuestion(bool reordered, const std::string& checksumName);
}  // namespace join_text

// Where a join writes.
struct JoinTarget {
  std::string folder;  // ends in a separator
  std::string name;
  // The bytes go to the standard output as they come instead: nothing is
  // staged, and a failure shows only after them.
  bool toStandardOutput = false;
  // The sources stay whatever the option says (a free join that replaces
  // an existing file).
  bool keepSources = false;

  std::string Path() const { return folder + name; }
};

// DoneSourcesKept: the output is in place and the list cleared, but a
// source (or a companion of the series) could not be deleted, as the user
// was told. Declined: the user chose not to join after all; nothing was
// read or written.
enum class JoinOutcome { Done, DoneSourcesKept, Declined, Failed };

struct JoinResult {
  JoinOutcome outcome = JoinOutcome::Done;
  // Set when the output was checked against the series' checksum companion.
  std::optional<std::uint32_t> verifiedCrc;
};

// Every outcome has been shown to the user on return. A failed join leaves
// no output file, an existing destination unchanged, the list unchanged and
// nothing deleted; a refusal (the series being written, a verification that
// fails) is shown as a failure of kind Refused whose text says it all. A
// join that is done but cannot delete a source says so at its very end,
// before the program may end: a series join stops deleting at that piece, a
// free join goes on with the others.
// A list that is exactly the loaded series is joined as that series: with
// verification on and a checksum companion beside it, only when its pieces
// make up the recorded size (pieces behind those are left alone) and the
// joined bytes have the recorded CRC-32; its companions are deleted with it.
// A list made from the loaded series but reordered or changed since cannot
// give the recorded CRC-32: with verification on, the user is asked first
// whether to join it unverified, and a No (Declined) does nothing at all.
// A stop (OperationStopped) while the output is written leaves things as a
// failure does and passes on; one during the deletions ends them there, as a
// source that cannot be deleted ends a series join's.
JoinResult JoinSeries(WindowOps& window, AppState& state, const JoinTarget& target);
JoinResult JoinFree(WindowOps& window, AppState& state, const JoinTarget& target);

// Shows a failed join to the user, naming the file and the reason.
void ReportJoinFailure(WindowOps& window, const Failure& failure);

}  // namespace trelvo
