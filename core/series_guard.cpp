#include "core/series_guard.h"

#include "core/joiner.h"

namespace trelvo {

std::string lock_text::SeriesInUse(const std::string& base) {
  return base + " 的分割文件正在被另一个分割、合并或校验使用，请等它结束后再试。";
}

std::string lock_text::SeriesBeingWritten(const std::string& base) {
  return base + " 的分割文件正在被另一个分割写入，请等它结束后再试。什么也没有改动。";
}

std::optional<platform::SeriesLock> LockSeriesForSplit(const Series& series) {
  return platform::SeriesLock::TryTake(series.Folder(), series.Base(),
                                       platform::LockMode::Exclusive);
}

platform::SeriesLock LockSeriesForReading(const Series& series) {
  auto lock =
      platform::SeriesLock::TryTake(series.Folder(), series.Base(), platform::LockMode::Shared);
  if (!lock) throw JoinRefused(lock_text::SeriesBeingWritten(series.Base()));
  return std::move(*lock);
}

platform::SeriesLock LockSeriesForReading(const JoinList& list) {
  if (!list.HoldsSeries()) return {};
  return LockSeriesForReading(list.LoadedSeries());
}

}  // namespace trelvo
