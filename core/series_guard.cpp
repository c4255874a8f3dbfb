#include "core/series_guard.h"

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

std::optional<platform::SeriesLock> LockSeriesForReading(const Series& series) {
  return platform::SeriesLock::TryTake(series.Folder(), series.Base(), platform::LockMode::Shared);
}

std::optional<platform::SeriesLock> LockSeriesForReading(const JoinList& list) {
  if (!list.HoldsSeries()) return platform::SeriesLock();
  return LockSeriesForReading(list.LoadedSeries());
}

}  // namespace trelvo
