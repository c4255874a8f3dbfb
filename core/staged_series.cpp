#include "core/staged_series.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/piece_names.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace trelvo {

void RemoveStaleStaging(const Series& target) {
  const Series staged(target.StagingFolder(), target.Base());
  const std::string& staging = staged.Folder();
  const platform::EntryKind kind = platform::KindOf(staged.FolderItself());
  if (kind == platform::EntryKind::Missing) return;
  std::vector<std::string> names;
  bool foreign = kind != platform::EntryKind::Other;
  if (!foreign) {
    platform::ForEachEntryName(staging, [&](const std::string& name) {
      if (staged.Names(name)) names.push_back(name);
      else if (name != "." && name != "..") foreign = true;
    });
  }
  if (foreign) {
    throw Failure(FailureKind::Refused, staged.FolderItself(),
                  "这里放着不是本程序留下的东西，不能用作分割的临时文件夹，请先移走它");
  }
  for (const auto& name : names) platform::DeleteFile(staging + name);
  platform::RemoveEmptyFolder(staged.FolderItself());
}

void RemoveWholeSeries(const Series& series, const SeriesOnDisk& members) {
  for (const auto& name : series.NamesOf(members)) {
    if (platform::KindOf(series.Folder() + name) != platform::EntryKind::Missing) {
      platform::DeleteFile(series.Folder() + name);
    }
  }
}

StagedSeries::StagedSeries(const Series& target)
    : target_(target), staged_(target.StagingFolder(), target.Base()) {
  RemoveStaleStaging(target_);
  platform::MakeFolder(staged_.Folder());
}

StagedSeries::~StagedSeries() {
  if (published_) return;
  for (std::int64_t k = 1; k <= pieces_; ++k) platform::DeleteQuietly(staged_.PiecePath(k));
  for (const auto& companion : companions.written) platform::DeleteQuietly(companion);
  platform::RemoveEmptyFolder(staged_.FolderItself());
}

void StagedSeries::PieceDone(std::int64_t k) {
  std::int64_t seen = pieces_.load();
  while (seen < k && !pieces_.compare_exchange_weak(seen, k)) {
  }
}

void StagedSeries::Sync(std::int64_t n, const std::function<void()>& keepAlive) const {
  for (std::int64_t k = 1; k <= n; ++k) {
    platform::SyncFile(staged_.PiecePath(k));
    keepAlive();
  }
  for (const auto& companion : companions.written) platform::SyncFile(companion);
}

Failure StagedSeries::AsTarget(const Failure& failure) const {
  const std::string& staging = staged_.Folder();
  if (failure.Path().compare(0, staging.size(), staging) != 0) return failure;
  return failure.About(target_.Folder() + failure.Path().substr(staging.size()));
}

void StagedSeries::Publish(std::int64_t n, bool durable) {
  // Measured now, not when the split began: only what is there at the
  // moment of replacing can be replaced.
  const SeriesOnDisk old = target_.OnDisk();
  // A name taken meanwhile by a folder or the like would fail its rename
  // halfway through: refused before anything is touched.
  const auto refuseNoFile = [](const std::string& path) {
    if (platform::KindOf(path) == platform::EntryKind::Other) {
      throw Failure(FailureKind::NotARegularFile, path, platform::kNotAFile);
    }
  };
  for (std::int64_t k = 1; k <= n; ++k) refuseNoFile(target_.PiecePath(k));
  for (const auto& written : companions.written) refuseNoFile(target_.Folder() + FileNameOf(written));
  std::int64_t placed = 1;  // pieces 2…placed have their names
  try {
    if (old.pieces >= 1) platform::DeleteFile(target_.PiecePath(1));
    for (std::int64_t k = 2; k <= n; ++k) {
      platform::RenameReplacing(staged_.PiecePath(k), target_.PiecePath(k));
      placed = k;
    }
    for (std::int64_t k = n + 1; k <= old.pieces; ++k) platform::DeleteFile(target_.PiecePath(k));
    for (Companion companion : kCompanions) {
      const std::string staged = staged_.CompanionPath(companion);
      const bool written = std::find(companions.written.begin(), companions.written.end(),
                                     staged) != companions.written.end();
      if (written) {
        platform::RenameReplacing(staged, target_.CompanionPath(companion));
      } else if (std::find(old.companions.begin(), old.companions.end(), companion) !=
                 old.companions.end()) {
        platform::DeleteFile(target_.CompanionPath(companion));
      }
    }
    if (durable) platform::SyncFolder(target_.FolderItself());
    platform::RenameReplacing(staged_.PiecePath(1), target_.PiecePath(1));
  } catch (...) {
    // The older series lost its first piece: neither it nor a part of the
    // new one may stay to look like a series.
    for (std::int64_t k = 2; k <= placed; ++k) platform::DeleteQuietly(target_.PiecePath(k));
    if (old.pieces >= 1) {
      for (std::int64_t k = placed + 1; k <= old.pieces; ++k) {
        platform::DeleteQuietly(target_.PiecePath(k));
      }
    }
    throw;
  }
  published_ = true;
  platform::RemoveEmptyFolder(staged_.FolderItself());
  if (durable) platform::SyncFolder(target_.FolderItself());
}

}  // namespace trelvo
