#pragma once
// One writer per series at a time: a split holds its series' name in its
// folder exclusively while it writes, a join or verify holds it shared
// while it reads (platform/series_lock.h). Neither waits for the other.

#include <optional>
#include <string>

#include "core/join_list.h"
#include "core/series.h"
#include "core/staged_series.h"
#include "core/window_ops.h"
#include "platform/series_lock.h"

namespace trelvo {

namespace lock_text {
// A split finds another split, join or verify at work on its series.
std::string SeriesInUse(const std::string& base);
// A join or verify finds the series being written by a split.
std::string SeriesBeingWritten(const std::string& base);
// A run found a publish a killed split had begun, and finished it.
std::string InterruptedPublishFinished(const std::string& base);
}  // namespace lock_text

// The lock a split holds on `series` while it writes it (the pieces, their
// staging folder and companions); nullopt when another process is at work
// on that series: tell the user lock_text::SeriesInUse. Throws Failure when
// the folder cannot hold the lock file (read-only, no permission), with
// the system's reason.
std::optional<platform::SeriesLock> LockSeriesForSplit(const Series& series);

// The lock a join or verify holds on `series` while it reads it; nullopt
// when a split is writing it: tell the user lock_text::SeriesBeingWritten.
// Throws Failure as LockSeriesForSplit does.
std::optional<platform::SeriesLock> LockSeriesForReading(const Series& series);

// The same for the series whose pieces `list` holds; an empty lock for a
// list of any other files.
std::optional<platform::SeriesLock> LockSeriesForReading(const JoinList& list);

// Tells the user when `found` is a publish just carried through.
void TellFinishedPublish(WindowOps& window, const Series& series, DeadSplit found);

// Before a join, verify or listing of `series` reads anything: finishes what
// a dead split of it left (FinishDeadSplit), holding the series' lock
// exclusively for that while, and tells the user when a publish was carried
// through. Does nothing where a living process works on the series (it
// finishes its own), nor where the folder cannot be written: the reading
// goes on then, as it would have without.
void FinishDeadSplitBeforeReading(WindowOps& window, const Series& series);

}  // namespace trelvo
