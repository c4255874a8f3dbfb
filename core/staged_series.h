#pragma once
// A split's new series, written where no join looks for it and put in the
// place of an older one only when complete: a failed, stopped or killed
// split leaves the older series whole.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/series.h"
#include "core/split_companions.h"
#include "platform/failure.h"

namespace trelvo {

// Removes what a killed split of `target` left in its staging folder, and
// the folder. Only for a split that holds the series' lock: no living split
// of that series can be writing there then. Fails (75) when the folder
// holds anything that is not a file of the series.
void RemoveStaleStaging(const Series& target);

// Removes the series' members that `members` lists, its first piece first:
// from the moment anything goes, no join starts from what is left.
void RemoveWholeSeries(const Series& series, const SeriesOnDisk& members);

class StagedSeries {
 public:
  // Makes the staging folder of `target` (removing a killed split's first).
  explicit StagedSeries(const Series& target);
  // Unless published, removes everything written and the staging folder.
  ~StagedSeries();
  StagedSeries(const StagedSeries&) = delete;
  StagedSeries& operator=(const StagedSeries&) = delete;

  // Where the pieces and companions are written.
  const Series& Staged() const { return staged_; }

  // Piece k may exist now; pieces are made side by side, in any order.
  void PieceDone(std::int64_t k);

  // Flushes pieces 1…n and the companions to the disk; `keepAlive` runs
  // after each piece, as a flush may wait long on a slow disk.
  void Sync(std::int64_t n, const std::function<void()>& keepAlive) const;

  // Puts the `n` pieces and the companions in place, replacing the older
  // series of the name as far as its members are proven then: its first
  // piece goes first, the new first piece comes last, and whatever else the
  // older one had and this one lacks goes in between. With `durable` the
  // folder's new entries are on the disk on return.
  void Publish(std::int64_t n, bool durable);

  // `failure` as the user is to see it: about the name the file is to have,
  // not the staging one.
  Failure AsTarget(const Failure& failure) const;

  // The companions written into the staging folder so far.
  SplitCompanions companions;

 private:
  Series target_;
  Series staged_;
  std::atomic<std::int64_t> pieces_ = 0;  // the highest piece that may exist
  bool published_ = false;
};

}  // namespace trelvo
