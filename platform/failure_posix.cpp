/*
 * Translates errno values into FailureKind and builds the Failure that carries them, with
 * strerror's text as the system's words. Several errnos share a kind: EACCES, EPERM, EROFS and
 * ETXTBSY all become Permission. EIO and any value not listed fall to DeviceError.
 */
#include "platform/failure.h"

#include <cerrno>
#include <cstring>

namespace trelvo {

FailureKind FailureKindFromErrno(int error) {
  switch (error) {
    case ENOENT: return FailureKind::NotFound;
    case ENOTDIR: return FailureKind::NotAFolder;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return FailureKind::Permission;
    case EEXIST:
    case ENOTEMPTY: return FailureKind::Exists;
    case EISDIR:
    case ELOOP: return FailureKind::NotARegularFile;  // ELOOP: a link where none may be
    case ENAMETOOLONG: return FailureKind::NameTooLong;
    case EBUSY: return FailureKind::Busy;
    case EINTR: return FailureKind::Interrupted;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FailureKind::NoSpace;
    case ENOMEM: return FailureKind::OutOfMemory;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return FailureKind::NotReady;
    case EIO:
    default: return FailureKind::DeviceError;
  }
}

Failure FailureFromErrno(int error, const std::string& path, bool creating) {
  FailureKind kind = FailureKindFromErrno(error);
  // While creating, ENOENT means a folder on the way is missing, as open("a/b", O_CREAT) reports
  // when a does not exist.
  if (creating && error == ENOENT) kind = FailureKind::FolderNotFound;
  return Failure::FromSystem(kind, path, error, std::strerror(error));
}

}  // namespace trelvo
