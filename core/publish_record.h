#pragma once
// What publishing a staged series is to do, written into its staging folder
// before anything of the older series goes. A run that finds it there after
// a kill carries the publish through: no state a kill leaves mixes the
// pieces of two series.

#include <cstdint>
#include <optional>
#include <string>

#include "core/series.h"

namespace trelvo {

struct PublishPlan {
  SeriesOnDisk fresh;  // the staged series: pieces 1…n and its companions
  SeriesOnDisk old;    // what of the older series was proven when it began
  bool operator==(const PublishPlan&) const = default;
};

// The record's name in the staging folder: no piece or companion of any
// series is named so.
inline constexpr const char* kPublishRecordName = ".publishing";

// Writes the record; with `durable` it is on the disk on return.
void WritePublishRecord(const std::string& path, const PublishPlan& plan, bool durable);

// The record at `path`; nullopt when there is none or it was cut short (its
// writer died before the publish began).
std::optional<PublishPlan> ReadPublishRecord(const std::string& path);

}  // namespace trelvo
