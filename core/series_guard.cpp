/*
 * Gives the lock messages and the locks themselves: a split takes its series' lock exclusively, a
 * join or verify takes it shared, and neither waits for the other. Before reading, what a dead
 * split left in the staging folder is finished under the exclusive lock, and the user is told when
 * that completed a publish.
 */
#include "core/series_guard.h"

#include "platform/failure.h"
#include "platform/files.h"

namespace trelvo {

std::string lock_text::SeriesInUse(const std::string& base) {
  return base + " 的分割文件正在被另一个分割、合并或校验使用，请等它结束后再试。";
}

std::string lock_text::SeriesBeingWritten(const std::string& base) {
  return base + " 的分割文件正在被另一个分割写入，请等它结束后再试。什么也没有改动。";
}

std::string lock_text::InterruptedPublishFinished(const std::string& base) {
  return "上一次分割 " + base + " 时，在放置分割文件的过程中被中断了；现已把它完成，" + base +
         ".001 起的分割文件都是那次分割的。";
}

void TellFinishedPublish(WindowOps& window, const Series& series, DeadSplit found) {
  if (found != DeadSplit::PublishFinished) return;
  window.MessageBox(lock_text::InterruptedPublishFinished(series.Base()), Buttons::Ok,
                    Icon::Information);
}

void FinishDeadSplitBeforeReading(WindowOps& window, const Series& series) {
  // One look where nothing was left, as nearly always.
  const Series staged(series.StagingFolder(), series.Base());
  // With no staging folder, no dead split left work behind, so no lock is taken.
  if (platform::KindOf(staged.FolderItself()) == platform::EntryKind::Missing) return;
  DeadSplit found = DeadSplit::None;
  try {
    const auto lock = LockSeriesForSplit(series);
    // Another process holds the series and finishes its own staging, so the reading goes on.
    if (!lock) return;
    found = FinishDeadSplit(series);
  } catch (const Failure&) {
    // The next split of the series says why; a reader reads what is there.
    return;
  }
  TellFinishedPublish(window, series, found);
}

std::optional<platform::SeriesLock> LockSeriesForSplit(const Series& series) {
  return platform::SeriesLock::TryTake(series.Folder(), series.Base(),
                                       platform::LockMode::Exclusive);
}

std::optional<platform::SeriesLock> LockSeriesForReading(const Series& series) {
  return platform::SeriesLock::TryTake(series.Folder(), series.Base(), platform::LockMode::Shared);
}

std::optional<platform::SeriesLock> LockSeriesForReading(const JoinList& list) {
  // A list of other files has no series to guard, so an empty lock stands for success.
  if (!list.HoldsSeries()) return platform::SeriesLock();
  return LockSeriesForReading(list.LoadedSeries());
}

}  // namespace trelvo
