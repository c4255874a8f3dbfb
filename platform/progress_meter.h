#pragma once
// The pace at which long work lets events through (a window stays live, a
// stop is seen): once per kCopyChunk bytes, for every copy, read and write.

#include <cstdint>
#include <functional>

#include "platform/files.h"

namespace trelvo::platform {

// Counts bytes as they pass and says when the next events are due.
class EventPacer {
 public:
  void Count(std::int64_t bytes) { since_ += bytes; }
  bool Due() const { return since_ >= kCopyChunk; }
  // The events were let through: counting starts anew.
  void Restart() { since_ = 0; }
  // Counts `bytes`; true when events are due and `more` is to come (none
  // are due after the last byte), counting then anew.
  bool CountDue(std::int64_t bytes, bool more = true) {
    Count(bytes);
    if (!Due() || !more) return false;
    Restart();
    return true;
  }

 private:
  std::int64_t since_ = 0;
};

// Calls `progress` once per kCopyChunk bytes copied, but not after the last.
class ProgressMeter {
 public:
  explicit ProgressMeter(const std::function<void()>& progress)
      : progress_(progress),
        steps_([this](std::int64_t copied, std::int64_t remaining) { Advance(copied, remaining); }) {}
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  void Advance(std::int64_t copied, std::int64_t remaining) {
    if (pacer_.CountDue(copied, remaining > 0) && progress_) progress_();
  }
  // Advance, for a copy that reports its steps.
  const CopySteps& Steps() const { return steps_; }

 private:
  const std::function<void()>& progress_;
  CopySteps steps_;
  EventPacer pacer_;
};

}  // namespace trelvo::platform
