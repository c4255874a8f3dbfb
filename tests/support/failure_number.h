#pragma once

#include <functional>
#include <optional>

#include "platform/failure.h"

namespace trelvo::testing {

// The kind of the Failure that `action` throws; nullopt when it throws none.
inline std::optional<FailureKind> FailureKindOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.Kind();
  }
  return std::nullopt;
}

}  // namespace trelvo::testing
