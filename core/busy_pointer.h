#pragma once

#include "core/window_ops.h"

namespace trelvo {

// Shows the hourglass for its lifetime, also when a failure ends the work.
class BusyPointer {
 public:
  explicit BusyPointer(WindowOps& window) : window_(window) { window_.SetBusyPointer(true); }
  ~BusyPointer() { window_.SetBusyPointer(false); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  WindowOps& window_;
};

}  // namespace trelvo
