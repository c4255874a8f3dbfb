#include "platform/failure.h"

#include <cerrno>
#include <cstring>

namespace trelvo {

int FailureNumberFromErrno(int error) {
  switch (error) {
    case ENOENT: return err::FileNotFound;
    case ENOTDIR: return err::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return err::PermissionDenied;
    case EEXIST:
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EBUSY: return err::PathFileAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return err::DiskFull;
    case ENOMEM: return err::OutOfMemory;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return err::DiskNotReady;
    case EIO:
    default: return err::DeviceIO;
  }
}

Failure FailureFromErrno(int error, const std::string& path, bool creating) {
  int number = FailureNumberFromErrno(error);
  if (creating && error == ENOENT) number = err::PathNotFound;
  std::string description = DescribeFailure(number);
  // The system's own wording helps where our number is a broad bucket.
  if (number == err::DeviceIO || number == err::PathFileAccess) {
    description += "（" + std::string(std::strerror(error)) + "）";
  }
  return Failure(number, path, description);
}

}  // namespace trelvo
