/*
 * Opens the folder through a descriptor that refuses links, and keeps it only if that descriptor
 * is a folder owned by the effective user. Where /proc is present, names inside the folder are
 * then reached through that descriptor. Make creates the folder before holding it, and Open holds
 * one that already exists. RemoveIfEmpty checks that the name still names the held folder before
 * it removes it.
 */
#include "platform/held_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/failure.h"

namespace trelvo::platform {
namespace {

// The folder itself, never what a link there points to.
int OpenFolderItself(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A failed fstat counts as not owned.
bool OwnFolder(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

HeldFolder::HeldFolder(std::string name, int handle)
    : name_(std::move(name)), handle_(handle) {
  // With /proc present, this path enters the folder the descriptor holds, so renaming or replacing
  // the name does not redirect it.
  const std::string proc = "/proc/self/fd/" + std::to_string(handle_);
  // The way through the descriptor, where /proc shows it.
  through_ = (::access(proc.c_str(), X_OK) == 0 ? proc : name_) + kSeparator;
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : name_(std::move(other.name_)),
      through_(std::move(other.through_)),
      handle_(std::exchange(other.handle_, -1)) {}

HeldFolder::~HeldFolder() {
  // A moved-from object holds -1 and closes nothing.
  if (handle_ >= 0) ::close(handle_);
}

HeldFolder HeldFolder::Make(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) throw FailureFromErrno(errno, path, true);
  const int fd = OpenFolderItself(path);
  // Swapped for something else between the two calls: not ours to use.
  if (fd < 0 || !OwnFolder(fd)) {
    const int error = fd < 0 ? errno : EEXIST;
    if (fd >= 0) ::close(fd);
    // With O_NOFOLLOW, a link gives ELOOP, and with O_DIRECTORY, anything that is not a folder
    // gives ENOTDIR. Both mean the name was replaced, so they are reported as taken (EEXIST).
    throw FailureFromErrno(error == ELOOP || error == ENOTDIR ? EEXIST : error, path, true);
  }
  return HeldFolder(path, fd);
}

std::optional<HeldFolder> HeldFolder::Open(const std::string& path) {
  const int fd = OpenFolderItself(path);
  if (fd < 0) return std::nullopt;
  if (!OwnFolder(fd)) {
    ::close(fd);
    return std::nullopt;
  }
  return HeldFolder(path, fd);
}

void HeldFolder::RemoveIfEmpty() const {
  struct stat held {}, named {};
  if (::fstat(handle_, &held) != 0 || ::lstat(name_.c_str(), &named) != 0) return;
  // Device and inode together identify the folder. rmdir fails on a folder that is not empty, and
  // its result is ignored.
  if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return;
  ::rmdir(name_.c_str());
}

}  // namespace trelvo::platform
