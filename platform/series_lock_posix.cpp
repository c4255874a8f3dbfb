#include "platform/series_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/failure.h"

namespace trelvo::platform {
namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == kSeparator ? folder + name : folder + kSeparator + name;
}

// Readable by everyone: another user's join or verify of the series opens
// it to take its shared lock (only the owner's splits can write-lock it).
constexpr mode_t kLockFileMode = 0644;

constexpr const char* kNotALockFile =
    "分割文件的锁文件的位置上是别的东西（链接、文件夹、设备、另一个文件的硬链接等），不能用来锁定这组分割文件；"
    "请删除它后再试";

// Why no lock file can be had where a shared lock may go ahead without one:
// the name cannot be made there (then no split can have made it either), or
// holds something that is no lock file (which no split can lock), or is
// another user's file that this one may not open.
bool NoLockFileThere(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
    case ENOSPC:
    case EDQUOT:
    case ELOOP:
      return true;
    default:
      return false;
  }
}

// A file system that keeps no locks (some network shares): nobody's lock
// holds there, ours included.
bool LocksUnsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL; }

constexpr int kVanished = -2;

// The lock file at `path`, made when missing and opened as itself, never
// through a link, for writing where the user may (an exclusive lock needs
// that), else for reading; -1 with errno, or kVanished when it went between
// looking and opening.
int OpenLockFile(const std::string& path) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int made = ::open(path.c_str(), O_RDWR | kFlags | O_CREAT | O_EXCL, kLockFileMode);
  if (made >= 0) {
    ::fchmod(made, kLockFileMode);  // whatever the umask took
    return made;
  }
  if (errno != EEXIST) return -1;
  // Looked at before it is opened: opening a device may do something.
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return errno == ENOENT ? kVanished : -1;
  // A name being removed may still show its file, already without links.
  if (S_ISREG(named.st_mode) && named.st_nlink == 0) return kVanished;
  if (!S_ISREG(named.st_mode) || named.st_nlink != 1) {
    errno = ELOOP;
    return -1;
  }
  int fd = ::open(path.c_str(), O_RDWR | kFlags);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0 && errno == ENOENT) return kVanished;
  return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name still gives the file open as `fd`: a holder that left
// may have removed it between our open and our lock.
bool StillNamed(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(held, named);
}

// Two bytes of the file carry locks (open-file-description locks: one per
// open, dropped with the process). The first is the series' own. The
// second every holder holds shared for as long as it holds the first, and
// one that leaves takes it exclusively to prove itself the last before it
// removes the file. So a taker that finds the first byte locked has met a
// holder at work, never one that is leaving; and waiting for the second
// byte is waiting only for a leaving holder to remove the file.
constexpr off_t kSeriesByte = 0;
constexpr off_t kPresenceByte = 1;

// 0 or the error.
int SetLock(int fd, short type, off_t byte, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return 0;
    if (errno != EINTR || !wait) return errno;
  }
}

}  // namespace

std::string SeriesLockName(const std::string& base) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(SeriesNameHash(base)));
  return kSeriesLockPrefix + std::string(hex);
}

std::optional<SeriesLock> SeriesLock::TryTake(const std::string& folder, const std::string& base,
                                              LockMode mode) {
  const bool exclusive = mode == LockMode::Exclusive;
  const std::string path = InFolder(folder, SeriesLockName(base));
  // Each round ends locked, refused, or with a file that a leaving holder
  // removed under us; the last can only repeat while others keep coming
  // and going, which is a series in use.
  for (int round = 0; round < 100; ++round) {
    const int fd = OpenLockFile(path);
    if (fd == kVanished) continue;
    if (fd < 0) {
      const int error = errno;
      if (!exclusive && NoLockFileThere(error)) return SeriesLock();
      if (error == ELOOP) throw Failure(FailureKind::NotARegularFile, path, kNotALockFile);
      throw FailureFromErrno(error, InFolder(folder, ""), true);
    }
    struct stat opened {};
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (regular && opened.st_nlink == 0) {
      ::close(fd);  // removed by a holder that left
      continue;
    }
    // Nor a second name of some other file.
    if (!regular || opened.st_nlink != 1) {
      ::close(fd);
      if (!exclusive) return SeriesLock();
      throw Failure(FailureKind::NotARegularFile, path, kNotALockFile);
    }
    int error = SetLock(fd, F_RDLCK, kPresenceByte, true);
    if (error == 0 && !StillNamed(fd, path)) {
      ::close(fd);
      continue;
    }
    if (error == 0) error = SetLock(fd, exclusive ? F_WRLCK : F_RDLCK, kSeriesByte, false);
    if (error == 0) {
      SeriesLock lock;
      lock.held_ = true;
      lock.handle_ = fd;
      lock.path_ = path;
      return lock;
    }
    ::close(fd);
    if (error == EAGAIN || error == EACCES) return std::nullopt;
    // A file opened for reading only: another user's, kept from writers.
    if (error == EBADF) throw FailureFromErrno(EACCES, path);
    if (!LocksUnsupported(error)) throw FailureFromErrno(error, path);
    // The series goes unguarded there, as everywhere before locks were
    // kept; the file would only be left lying about.
    ::unlink(path.c_str());
    return SeriesLock();
  }
  return std::nullopt;
}

SeriesLock::~SeriesLock() { Release(); }

void SeriesLock::Release() noexcept {
  if (!held_) return;
  held_ = false;
  // The file goes only with the last holder: whoever opened it meanwhile
  // finds it gone once it holds the second byte, and makes a new one.
  if (SetLock(handle_, F_WRLCK, kPresenceByte, false) == 0 && StillNamed(handle_, path_)) {
    ::unlink(path_.c_str());
  }
  ::close(handle_);
  handle_ = -1;
}

}  // namespace trelvo::platform
