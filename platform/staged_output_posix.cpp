#include "platform/staged_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/failure.h"

namespace trelvo::platform {
namespace {


std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.back() == kSeparator ? folder + name : folder + kSeparator + name;
}

std::string RandomStagingName() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kStagingLetters] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    const auto seed = static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr));
    for (std::size_t i = 0; i < kStagingLetters; ++i) random[i] = static_cast<unsigned char>(seed >> i);
  }
  std::string name = kStagingPrefix;
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

bool LacksUnnamedFiles(int error) {
  // EISDIR: a kernel without O_TMPFILE opens the folder itself.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// A new named temporary in `folder`, locked; `name` receives its path.
int CreateLockedTemporary(const std::string& folder, const std::string& destination,
                          std::string& name) {
  for (;;) {
    const std::string path = InFolder(folder, RandomStagingName());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw FailureFromErrno(errno, destination, true);
    }
    // Another writer's clean-up may take the file between its creation and
    // the lock; it is then unlinked and a new one is made.
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      name = path;
      return fd;
    }
    ::close(fd);
  }
}

// Gives the new file the existing destination's owner, group and mode.
void TakeOverAttributes(int fd, const std::string& target, const std::string& destination) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return;
  // The owner first: changing it clears set-user-ID bits that the mode then restores.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Not ours to give away: the file stays the writer's.
  }
  if (::fchmod(fd, st.st_mode & 07777) != 0) throw FailureFromErrno(errno, destination, true);
}

int OpenStaged(const std::string& folder, const std::string& target,
               const std::string& destination, Staging staging, std::string& temporary) {
  RemoveStaleTemporaries(folder);
  // What cannot be created there is the folder's fault: name it.
  const std::string where = InFolder(folder, "");
  int fd = -1;
  // Linking an unnamed file into place goes through /proc.
  if (staging == Staging::Unnamed && ::access("/proc/self/fd", X_OK) == 0) {
    // Readable too: a checksum of the output reads it back.
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0 && !LacksUnnamedFiles(errno)) throw FailureFromErrno(errno, where, true);
    // Locked too: the name it gets for a moment at the commit is then as
    // safe from a clean-up as a named temporary.
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
  }
  if (fd < 0) {
    fd = CreateLockedTemporary(folder, where, temporary);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  try {
    TakeOverAttributes(fd, target, destination);
  } catch (...) {
    ::close(fd);
    if (!temporary.empty()) ::unlink(temporary.c_str());
    throw;
  }
  return fd;
}

}  // namespace

std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return current;
    const std::string target(buffer, static_cast<std::size_t>(n));
    current = target.front() == kSeparator ? target : InFolder(FolderOfFile(current), target);
  }
  return current;
}

void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsStagingName(name)) continue;
    const std::string path = InFolder(folder, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // A writer holds its lock as long as it lives; a free lock means a leftover.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

StagedOutput::StagedOutput(const std::string& destination, Staging staging)
    : destination_(destination),
      target_(ResolveLinks(destination)),
      folder_(FolderOfFile(target_)),
      file_(destination, OpenStaged(folder_, target_, destination, staging, temporary_)) {}

StagedOutput::~StagedOutput() {
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void StagedOutput::Commit() {
  try {
    if (temporary_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(file_.Descriptor());
      for (;;) {
        const std::string name = InFolder(folder_, RandomStagingName());
        // Through /proc as anyone may; directly where /proc hides descriptors
        // and the process has the right to.
        int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno != EEXIST) {
          const int throughProc = errno;
          rc = ::linkat(file_.Descriptor(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
          if (rc != 0 && errno != EEXIST) errno = throughProc;
        }
        if (rc == 0) {
          temporary_ = name;
          break;
        }
        if (errno != EEXIST) throw FailureFromErrno(errno, destination_, true);
      }
    }
    file_.Close();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      throw FailureFromErrno(errno, destination_, true);
    }
  } catch (...) {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    throw;
  }
  committed_ = true;
}

}  // namespace trelvo::platform
