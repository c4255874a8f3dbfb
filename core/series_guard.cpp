#include "core/series_guard.h"

#include "core/joiner.h"
#include "core/piece_names.h"

namespace trelvo {

std::string lock_text::SeriesInUse(const std::string& base) {
  return base + " 的分割文件正在被另一个分割、合并或校验使用，请等它结束后再试。";
}

std::string lock_text::SeriesBeingWritten(const std::string& base) {
  return base + " 的分割文件正在被另一个分割写入，请等它结束后再试。什么也没有改动。";
}

std::optional<platform::SeriesLock> LockSeriesForSplit(const std::string& folder,
                                                       const std::string& base) {
  return platform::SeriesLock::TryTake(folder, base, platform::LockMode::Exclusive);
}

platform::SeriesLock LockSeriesForReading(const std::string& folder, const std::string& base) {
  auto lock = platform::SeriesLock::TryTake(folder, base, platform::LockMode::Shared);
  if (!lock) throw JoinRefused(lock_text::SeriesBeingWritten(base));
  return std::move(*lock);
}

platform::SeriesLock LockSeriesForReading(const JoinList& list) {
  if (!list.HoldsSeries()) return {};
  // "/folder/name." → "/folder/", "name"
  const std::string& prefix = list.SeriesPrefix();
  const std::string stem = prefix.substr(0, prefix.size() - 1);
  return LockSeriesForReading(FolderOf(stem), FileNameOf(stem));
}

}  // namespace trelvo
