/*
 * Translates Win32 error codes from GetLastError into FailureKind, the Windows counterpart of the
 * errno mapping. Unreachable network paths count as a missing folder, sharing and lock violations
 * as Permission, and quota and size limits as NoSpace. Missing media or drives become NotReady.
 */
#include "platform/win32.h"

namespace trelvo {

FailureKind FailureKindFromWin32(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
      return FailureKind::NotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return FailureKind::FolderNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:  // another program has it open: the system's words say so
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANNOT_MAKE:
      return FailureKind::Permission;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return FailureKind::Exists;
    case ERROR_DIRECTORY:
      return FailureKind::NotARegularFile;
    case ERROR_FILENAME_EXCED_RANGE:
      return FailureKind::NameTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_CANT_RESOLVE_FILENAME:
      return FailureKind::InvalidName;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
    case ERROR_FILE_TOO_LARGE:
      return FailureKind::NoSpace;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NOT_ENOUGH_QUOTA:
      return FailureKind::OutOfMemory;
    // A cancelled operation is reported like EINTR on POSIX, as Interrupted.
    case ERROR_OPERATION_ABORTED:
      return FailureKind::Interrupted;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_INVALID_DRIVE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_UNRECOGNIZED_MEDIA:
      return FailureKind::NotReady;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    // Unlisted codes land here with the hardware faults. When such a Failure is built through
    // FromSystem, the system's text is appended to DeviceError's description, so the user still
    // sees its words.
    default:
      return FailureKind::DeviceError;
  }
}

}  // namespace trelvo
