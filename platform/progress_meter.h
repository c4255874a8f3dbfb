#pragma once
// Progress of a long copy, for every system's file services.

#include <cstdint>
#include <functional>

#include "platform/files.h"

namespace trelvo::platform {

// Calls `progress` once per kCopyChunk bytes copied, but not after the last.
class ProgressMeter {
 public:
  explicit ProgressMeter(const std::function<void()>& progress)
      : progress_(progress),
        steps_([this](std::int64_t copied, std::int64_t remaining) { Advance(copied, remaining); }) {}
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  void Advance(std::int64_t copied, std::int64_t remaining) {
    since_ += copied;
    if (since_ >= kCopyChunk && remaining > 0 && progress_) {
      since_ = 0;
      progress_();
    }
  }
  // Advance, for a copy that reports its steps.
  const CopySteps& Steps() const { return steps_; }

 private:
  const std::function<void()>& progress_;
  CopySteps steps_;
  std::int64_t since_ = 0;
};

}  // namespace trelvo::platform
