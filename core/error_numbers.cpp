/*
 * Maps each failure kind to the number the window shows for it; several kinds share one number, so
 * a handler that picks its message by number treats those kinds alike.
 */
#include "core/error_numbers.h"

namespace trelvo {

int ErrorNumber(FailureKind kind) {
  switch (kind) {
    case FailureKind::Overflow: return 6;
    case FailureKind::OutOfMemory: return 7;
    case FailureKind::InvalidValue: return 11;
    case FailureKind::NotFound: return 53;
    case FailureKind::Interrupted:
    case FailureKind::DeviceError: return 57;
    case FailureKind::NoSpace: return 61;
    case FailureKind::EndedEarly: return 62;
    case FailureKind::Permission: return 70;
    case FailureKind::NotReady: return 71;
    case FailureKind::Exists:
    case FailureKind::NotARegularFile:
    case FailureKind::NameTooLong:
    case FailureKind::InvalidName:
    case FailureKind::ChangedWhileRead:
    case FailureKind::Busy:
    case FailureKind::Refused: return 75;
    case FailureKind::FolderNotFound:
    case FailureKind::NotAFolder: return 76;
    case FailureKind::InvalidProperty: return 380;
  }
  // Reached only for a value that none of the cases names, which then shows as 57, like a device
  // error.
  return 57;
}

}  // namespace trelvo
