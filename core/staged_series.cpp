#include "core/staged_series.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/piece_names.h"
#include "core/publish_record.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/staged_output.h"

namespace trelvo {
namespace {

bool Present(const std::string& path) {
  return platform::KindOf(path) != platform::EntryKind::Missing;
}

void DeleteIfPresent(const std::string& path) {
  if (Present(path)) platform::DeleteFile(path);
}

bool Holds(const std::vector<Companion>& companions, Companion companion) {
  return std::find(companions.begin(), companions.end(), companion) != companions.end();
}

std::string RecordPath(const Series& staged) { return staged.Folder() + kPublishRecordName; }

Failure Unfinishable(const std::string& staging, const std::string& why) {
  return Failure(FailureKind::Refused, staging,
                 "上一次分割在放置分割文件时被中断，而它留下的文件不全（" + why +
                     "），无法替它完成。请查看这个文件夹，移走它后再试");
}

// A publish cut short has given pieces 2…m their names (and, once done, the
// first piece last): what is still staged is the first piece and m+1…n.
// `staging` names the folder to the user.
void RequireFinishable(const Series& staged, const std::string& staging, const PublishPlan& plan) {
  bool stillStaged = false;
  for (std::int64_t k = 2; k <= plan.fresh.pieces; ++k) {
    const bool here = Present(staged.PiecePath(k));
    if (stillStaged && !here) throw Unfinishable(staging, "缺少 " + staged.PieceName(k));
    stillStaged = stillStaged || here;
  }
  if (stillStaged && !Present(staged.PiecePath(1))) {
    throw Unfinishable(staging, "缺少 " + staged.PieceName(1));
  }
}

// Does what `plan` says, from wherever a kill stopped it before: every step
// is one a second run may take again. The older series' first piece goes
// first and the new one's comes last, so that until the end nothing here
// starts a join, and no join ever runs from a new piece into an old one.
void CarryOut(const Series& target, const Series& staged, const PublishPlan& plan, bool sync) {
  const bool firstStaged = Present(staged.PiecePath(1));
  if (firstStaged) DeleteIfPresent(target.PiecePath(1));
  for (std::int64_t k = 2; k <= plan.fresh.pieces; ++k) {
    if (Present(staged.PiecePath(k))) platform::RenameReplacing(staged.PiecePath(k), target.PiecePath(k));
  }
  for (std::int64_t k = plan.fresh.pieces + 1; k <= plan.old.pieces; ++k) {
    DeleteIfPresent(target.PiecePath(k));
  }
  for (Companion companion : kCompanions) {
    if (Present(staged.CompanionPath(companion))) {
      platform::RenameReplacing(staged.CompanionPath(companion), target.CompanionPath(companion));
    } else if (Holds(plan.old.companions, companion) && !Holds(plan.fresh.companions, companion)) {
      DeleteIfPresent(target.CompanionPath(companion));
    }
  }
  if (sync) platform::SyncFolder(target.FolderItself());
  if (firstStaged) platform::RenameReplacing(staged.PiecePath(1), target.PiecePath(1));
  if (sync) platform::SyncFolder(target.FolderItself());
}

}  // namespace

DeadSplit FinishDeadSplit(const Series& target) {
  const std::string stagingPath = Series(target.StagingFolder(), target.Base()).FolderItself();
  const platform::EntryKind kind = platform::KindOf(stagingPath);
  if (kind == platform::EntryKind::Missing) return DeadSplit::None;
  const auto foreign = [&] {
    return Failure(FailureKind::Refused, stagingPath,
                   "这里放着不是本程序留下的东西，不能用作分割的临时文件夹，请先移走它");
  };
  std::optional<platform::HeldFolder> held =
      kind == platform::EntryKind::Other ? platform::HeldFolder::Open(stagingPath) : std::nullopt;
  if (!held) throw foreign();
  const Series staged(held->Path(), target.Base());
  const std::string& staging = staged.Folder();
  std::vector<std::string> names;
  bool others = false;
  platform::ForEachEntryName(staging, [&](const std::string& name) {
    // Its own files, its publish record, and the temporaries it writes
    // those through.
    if (staged.Names(name) || name == kPublishRecordName || platform::IsStagingName(name)) {
      names.push_back(name);
    } else if (name != "." && name != "..") {
      others = true;
    }
  });
  if (others) throw foreign();
  DeadSplit found = DeadSplit::Cleared;
  if (const auto plan = ReadPublishRecord(RecordPath(staged))) {
    RequireFinishable(staged, stagingPath, *plan);
    if (Present(staged.PiecePath(1))) found = DeadSplit::PublishFinished;
    CarryOut(target, staged, *plan, true);
  }
  // The record goes last: until then a kill leaves the publish to the next run.
  for (const auto& name : names) {
    if (name != kPublishRecordName) platform::DeleteQuietly(staging + name);
  }
  DeleteIfPresent(RecordPath(staged));
  held->RemoveIfEmpty();
  return found;
}

void RemoveWholeSeries(const Series& series, const SeriesOnDisk& members) {
  for (const auto& name : series.NamesOf(members)) DeleteIfPresent(series.Folder() + name);
}

namespace {

platform::HeldFolder MakeStaging(const Series& target) {
  FinishDeadSplit(target);
  return platform::HeldFolder::Make(Series(target.StagingFolder(), target.Base()).FolderItself());
}

}  // namespace

StagedSeries::StagedSeries(const Series& target)
    : target_(target), held_(MakeStaging(target)), staged_(held_.Path(), target.Base()) {}

StagedSeries::~StagedSeries() {
  if (publishing_) return;
  for (std::int64_t k = 1; k <= pieces_; ++k) platform::DeleteQuietly(staged_.PiecePath(k));
  for (const auto& companion : companions.written) platform::DeleteQuietly(companion);
  held_.RemoveIfEmpty();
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

void StagedSeries::Publish(std::int64_t n, bool durable, const std::function<void()>& keepAlive) {
  // Measured now, not when the split began: only what is there at the
  // moment of replacing can be replaced.
  PublishPlan plan;
  plan.old = target_.OnDisk();
  plan.fresh.pieces = n;
  for (Companion companion : kCompanions) {
    const std::string path = staged_.CompanionPath(companion);
    if (std::find(companions.written.begin(), companions.written.end(), path) !=
        companions.written.end()) {
      plan.fresh.companions.push_back(companion);
    }
  }
  // A name taken meanwhile by a folder or the like would fail its rename
  // halfway through: refused before anything is touched.
  const auto refuseNoFile = [](const std::string& path) {
    if (platform::KindOf(path) == platform::EntryKind::Other) {
      throw Failure(FailureKind::NotARegularFile, path, platform::kNotAFile);
    }
  };
  for (std::int64_t k = 1; k <= n; ++k) refuseNoFile(target_.PiecePath(k));
  for (const auto& written : companions.written) refuseNoFile(target_.Folder() + FileNameOf(written));
  // Nothing of an older series goes before the new one would outlive a
  // power cut.
  const bool sync = durable || !plan.old.Empty();
  if (sync) {
    Sync(n, keepAlive);
    platform::SyncFolder(staged_.FolderItself());
  }
  WritePublishRecord(RecordPath(staged_), plan, sync);
  publishing_ = true;
  CarryOut(target_, staged_, plan, sync);
  platform::DeleteFile(RecordPath(staged_));
  held_.RemoveIfEmpty();
}

}  // namespace trelvo
