#pragma once
// Bytes done by a split or join, for WindowOps::ShowBytesDone, counted from
// the progress calls of the copies it is made of.

#include <algorithm>
#include <cstdint>
#include <functional>

#include "core/window_ops.h"
#include "platform/files.h"

namespace trelvo {

class CopyProgress {
 public:
  // `total` is 0 when not known (a stream).
  CopyProgress(WindowOps& window, std::int64_t total)
      : window_(window), total_(total), keepAlive_([this] {
          // A copy calls this once per kCopyChunk bytes it has done.
          inCopy_ = std::min(inCopy_ + platform::kCopyChunk, length_);
          Show();
          window_.ProcessEvents();
        }) {}
  CopyProgress(const CopyProgress&) = delete;
  CopyProgress& operator=(const CopyProgress&) = delete;

  // A copy of `length` bytes begins.
  void Start(std::int64_t length) {
    length_ = length;
    inCopy_ = 0;
  }
  // For the copy's progress calls.
  const std::function<void()>& KeepAlive() const { return keepAlive_; }
  // The copy ended after `copied` bytes; shown, events are the caller's.
  void Finish(std::int64_t copied) {
    done_ += copied;
    length_ = inCopy_ = 0;
    Show();
  }
  std::int64_t Done() const { return done_; }

 private:
  void Show() { window_.ShowBytesDone(done_ + inCopy_, total_); }

  WindowOps& window_;
  std::int64_t total_;
  std::int64_t done_ = 0;
  std::int64_t length_ = 0;
  std::int64_t inCopy_ = 0;
  std::function<void()> keepAlive_;
};

}  // namespace trelvo
