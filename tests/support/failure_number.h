#pragma once

#include <functional>

#include "platform/failure.h"

namespace trelvo::testing {

// The number of the Failure that `action` throws; 0 when it throws none.
inline int FailureNumber(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.Number();
  }
  return 0;
}

}  // namespace trelvo::testing
