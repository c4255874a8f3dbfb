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
#include "platform/file_io.h"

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

// The mark of a temporary of ours while it has a name and is not in place:
// writable by its owner only, a mode no file a user makes has. A clean-up
// removes nothing else, whatever its name.
constexpr mode_t kStagingMode = 0200;

bool BearsTheMark(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & 07777) == kStagingMode && st.st_uid == ::geteuid();
}

// What a new file gets where there is none to take the mode from.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Gives a file its mark exactly, whatever the umask took from it.
// Where the file system keeps no modes there is no mark: a leftover then
// proves nothing and stays.
bool Mark(int fd) {
  errno = io::ChangeMode(fd, kStagingMode);
  return errno == 0;
}

// A new named temporary in `folder`, marked and locked; `name` receives its path.
int CreateLockedTemporary(const std::string& folder, const std::string& destination,
                          std::string& name) {
  for (;;) {
    const std::string path = InFolder(folder, RandomStagingName());
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kStagingMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw FailureFromErrno(errno, destination, true);
    }
    // Another writer's clean-up may take the file between its creation and
    // the lock; it is then unlinked and a new one is made.
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      if (!Mark(fd)) {
        const int error = errno;
        ::unlink(path.c_str());
        ::close(fd);
        throw FailureFromErrno(error, destination, true);
      }
      name = path;
      return fd;
    }
    ::close(fd);
  }
}

int OpenStaged(const std::string& folder, Staging staging, std::string& temporary) {
  RemoveStaleTemporaries(folder);
  // What cannot be created there is the folder's fault: name it.
  const std::string where = InFolder(folder, "");
  // Linking an unnamed file into place goes through /proc.
  if (staging == Staging::Unnamed && ::access("/proc/self/fd", X_OK) == 0) {
    // Readable too: a checksum of the output reads it back.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kStagingMode);
    if (fd < 0 && !LacksUnnamedFiles(errno)) throw FailureFromErrno(errno, where, true);
    if (fd >= 0) {
      // Marked and locked too: the name it may get for a moment at the
      // commit is then a named temporary's in every respect.
      if (!Mark(fd)) {
        const int error = errno;
        ::close(fd);
        throw FailureFromErrno(error, where, true);
      }
      ::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
  }
  return CreateLockedTemporary(folder, where, temporary);
}

// Gives the file open as `fd` the name `name`; 0 or the error.
int LinkDescriptor(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Through /proc as anyone may; directly where /proc hides descriptors
  // and the process has the right to.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  const int throughProc = errno;
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno == EEXIST ? EEXIST : throughProc;
}

// Whether a regular file is at `target` now, with its attributes in `st`;
// anything else there is refused, never replaced.
bool RegularFileAt(const std::string& target, const std::string& destination, struct stat& st) {
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    throw FailureFromErrno(errno, destination, true);
  }
  if (!S_ISREG(st.st_mode)) throw Failure(FailureKind::NotARegularFile, destination, kNotAFileText);
  return true;
}

// Gives the new file the replaced file's owner, group and mode.
void TakeOverAttributes(int fd, const struct stat& st, const std::string& destination) {
  // The owner first: changing it clears set-user-ID bits that the mode then restores.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Not ours to give away: the file stays the writer's.
  }
  if (const int error = io::ChangeMode(fd, st.st_mode & 07777); error != 0) {
    throw FailureFromErrno(error, destination, true);
  }
}

// Renames without replacing what appeared meanwhile where the file system
// can tell; false when something did.
bool RenameIntoPlace(const std::string& from, const std::string& to, bool replacing,
                     const std::string& destination) {
  if (!replacing) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throw FailureFromErrno(errno, destination, true);
  }
  if (::rename(from.c_str(), to.c_str()) != 0) throw FailureFromErrno(errno, destination, true);
  return true;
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
    struct stat named {}, held {};
    // Looked at before it is opened: nothing without the mark is touched.
    if (::lstat(path.c_str(), &named) != 0 || !BearsTheMark(named)) continue;
    // For writing, which the mark allows its owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer holds its lock as long as it lives; a free lock means a leftover.
    if (::fstat(fd, &held) == 0 && BearsTheMark(held) && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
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
      file_(destination, OpenStaged(folder_, staging, temporary_)) {}

StagedOutput::~StagedOutput() {
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void StagedOutput::Commit() {
  // A second descriptor outlives the close, which reports what it reveals
  // before anything is put in place; it keeps the lock, and through it the
  // file gets its final attributes once it has its name.
  const int fd = ::fcntl(file_.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw FailureFromErrno(errno, destination_, true);
  try {
    file_.Close();
    PutInPlace(fd);
  } catch (...) {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    ::close(fd);
    throw;
  }
  ::close(fd);
  committed_ = true;
}

void StagedOutput::PutInPlace(int fd) {
  // Looked at again now: the name may have changed since the join began.
  for (int attempt = 0;; ++attempt) {
    struct stat existing {};
    const bool replacing = RegularFileAt(target_, destination_, existing);
    if (!replacing && temporary_.empty()) {
      // Nothing to replace: the unnamed file takes the name at once, never
      // showing under another.
      if (const int error = io::ChangeMode(fd, NewFileMode()); error != 0) {
        throw FailureFromErrno(error, destination_, true);
      }
      const int error = LinkDescriptor(fd, target_);
      if (error == 0) return;
      if (error != EEXIST || attempt == 8) throw FailureFromErrno(error, destination_, true);
      // Something appeared meanwhile: the mark again, and a new look.
      if (!Mark(fd)) throw FailureFromErrno(errno, destination_, true);
      continue;
    }
    // A file is to be replaced: the new one gets a marked name, so that a
    // kill before the rename leaves only what a clean-up can prove ours.
    while (temporary_.empty()) {
      const std::string name = InFolder(folder_, RandomStagingName());
      const int error = LinkDescriptor(fd, name);
      if (error == 0) temporary_ = name;
      else if (error != EEXIST) throw FailureFromErrno(error, destination_, true);
    }
    if (!RenameIntoPlace(temporary_, target_, replacing, destination_)) {
      if (attempt == 8) throw FailureFromErrno(EEXIST, destination_, true);
      continue;
    }
    temporary_.clear();
    if (replacing) {
      TakeOverAttributes(fd, existing, destination_);
    } else if (const int error = io::ChangeMode(fd, NewFileMode()); error != 0) {
      throw FailureFromErrno(error, destination_, true);
    }
    return;
  }
}

}  // namespace trelvo::platform
