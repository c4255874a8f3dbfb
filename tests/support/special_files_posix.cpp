/*
 * Makes a file immutable through the inode flags ioctl, so that it cannot be changed or deleted
 * until the destructor clears the flag. made_ records whether setting it worked, since that can
 * fail where the filesystem or the process's rights do not allow it.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tests/support/temp_folder.h"

namespace trelvo::testing {
namespace {

bool SetImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Only the immutable bit changes; the file's other flags are written back as read.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

ImmutableFile::ImmutableFile(std::string path) : path_(std::move(path)) {
  made_ = SetImmutable(path_, true);
}

ImmutableFile::~ImmutableFile() {
  // The flag is cleared only when this object set it.
  if (made_) SetImmutable(path_, false);
}

bool MakeSymlink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

}  // namespace trelvo::testing
