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
#include "platform/held_folder.h"

namespace trelvo {

// What a split that died had left of `target`, and what became of it.
enum class DeadSplit {
  None,             // nothing
  Cleared,          // a staging folder: its files are gone, the series as it was
  PublishFinished,  // a publish it had begun: carried through, the new series in place
};

// Carries through the publish a killed split of `target` had begun, or else
// removes what it had staged, and the staging folder. Only for a process
// that holds the series' lock exclusively: no living split of that series
// can be at work then. The folder is held while it is worked in: a link
// swapped in for it leads nowhere. Fails (75) when its name holds anything
// but a folder of this user's with nothing in it but the series' files, or
// when the publish cannot be finished from what is staged.
DeadSplit FinishDeadSplit(const Series& target);

// Removes the series' members that `members` lists, its first piece first:
// from the moment anything goes, no join starts from what is left.
void RemoveWholeSeries(const Series& series, const SeriesOnDisk& members);

class StagedSeries {
 public:
  // Makes the staging folder of `target` (finishing a killed split's
  // first), for this user alone, and holds it: whatever its name comes to
  // name meanwhile, the pieces go into it.
  explicit StagedSeries(const Series& target);
  // Unless its publish has begun, removes everything written and the
  // staging folder.
  ~StagedSeries();
  StagedSeries(const StagedSeries&) = delete;
  StagedSeries& operator=(const StagedSeries&) = delete;

  // Where the pieces and companions are written: names in the held folder.
  const Series& Staged() const { return staged_; }

  // Piece k may exist now; pieces are made side by side, in any order.
  void PieceDone(std::int64_t k);

  // Flushes pieces 1…n and the companions to the disk; `keepAlive` runs
  // after each piece, as a flush may wait long on a slow disk.
  void Sync(std::int64_t n, const std::function<void()>& keepAlive) const;

  // Puts the `n` pieces and the companions in place, replacing the older
  // series of the name as far as its members are proven then: its first
  // piece goes first, the new first piece comes last, and whatever else the
  // older one had and this one lacks goes in between. What it will do is
  // recorded in the staging folder first, so that the next run finishes a
  // publish a kill cut short. Where an older series is replaced, or with
  // `durable`, the new one is on the disk (files, then the record) before
  // anything of the older one goes, and the folder's entries on return;
  // `keepAlive` runs between the flushes.
  void Publish(std::int64_t n, bool durable, const std::function<void()>& keepAlive);

  // `failure` as the user is to see it: about the name the file is to have,
  // not the staging one.
  Failure AsTarget(const Failure& failure) const;

  // The companions written into the staging folder so far.
  SplitCompanions companions;

 private:
  Series target_;
  platform::HeldFolder held_;
  Series staged_;
  std::atomic<std::int64_t> pieces_ = 0;  // the highest piece that may exist
  bool publishing_ = false;  // the record is written: the publish belongs to the next run now
};

}  // namespace trelvo
