#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <random>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/file_io.h"

namespace trelvo::platform {
namespace {

[[noreturn]] void ThrowErrno(const std::string& path, bool creating = false) {
  throw FailureFromErrno(errno, path, creating);
}

// A write that the disk took no more of: the system's words come with it,
// those of the write that stopped when it gave some.
Failure DiskFull(const std::string& path) {
  const int error = errno == EDQUOT || errno == EFBIG ? errno : ENOSPC;
  return FailureFromErrno(error, path);
}

// A file to be read that is not there, also where a folder on its way is not.
[[noreturn]] void ThrowNotFound(const std::string& path) {
  throw Failure::FromSystem(FailureKind::NotFound, path, errno, std::strerror(errno));
}

void SyncDescriptor(int fd, const std::string& path) {
  while (::fsync(fd) != 0) {
    if (errno == EINVAL) return;  // a device or pipe: nothing of it to keep
    if (errno != EINTR) ThrowErrno(path);
  }
}

}  // namespace

std::string FindFirstFile(const std::string& pathOrPattern) {
  if (pathOrPattern.empty()) return {};
  const auto cut = pathOrPattern.find_last_of(kSeparator);
  const std::string folder = cut == std::string::npos ? "." : pathOrPattern.substr(0, cut + 1);
  const std::string pattern =
      cut == std::string::npos ? pathOrPattern : pathOrPattern.substr(cut + 1);
  if (pattern.empty()) return {};

  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Without FNM_PERIOD a leading dot is an ordinary character: hidden
    // files match like any other.
    if (::fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
    struct stat st {};
    const std::string full = (folder == "." && cut == std::string::npos) ? name : folder + name;
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!found || name < best) best = name;
    found = true;
  }
  ::closedir(dir);
  return best;
}

std::string LookUpFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || path.back() == kSeparator) return {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const auto cut = path.find_last_of(kSeparator);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::int64_t FileLength(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) ThrowNotFound(path);
    ThrowErrno(path);
  }
  if (!S_ISREG(st.st_mode)) throw NotARegularFile(path);
  return st.st_size;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void ForEachEntryName(const std::string& folder,
                      const std::function<void(const std::string& name)>& visit) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) ThrowErrno(folder, true);
  std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") visit(name);
  }
}

std::string FolderOfFile(const std::string& path) {
  const auto cut = path.find_last_of(kSeparator);
  if (cut == std::string::npos) return ".";
  if (cut == 0) return std::string(1, kSeparator);
  return path.substr(0, cut);
}

namespace {

FileStamp StampFrom(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) ThrowErrno(path);
  return StampFrom(st);
}

FileStamp StampOfRegularFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) ThrowNotFound(path);
    ThrowErrno(path);
  }
  if (!S_ISREG(st.st_mode)) throw NotARegularFile(path);
  return StampFrom(st);
}


std::vector<std::uint8_t> ReadFirstBytes(const std::string& path, std::size_t count) {
  InputFile in(path);
  std::vector<std::uint8_t> bytes(count);
  bytes.resize(io::ReadFully(in.Descriptor(), bytes.data(), count, kAtPosition, path));
  return bytes;
}

void WriteAtStart(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) ThrowErrno(path, true);
  try {
    io::WriteFully(fd, bytes.data(), bytes.size(), kAtPosition, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) ThrowErrno(path);
}

EntryKind KindOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return EntryKind::Missing;
    ThrowErrno(path);
  }
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  return S_ISLNK(st.st_mode) ? EntryKind::Link : EntryKind::Other;
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && folder[0] == '/' ? folder : "/tmp";
  return path.back() == '/' ? path : path + '/';
}

void DeleteFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) ThrowErrno(path);
}

void DeleteQuietly(const std::string& path) { ::unlink(path.c_str()); }

// Unlinking needs no right on the file itself, only on its folder: no mode
// is touched, and a link's target is never reached.
void DeleteEvenIfReadOnly(const std::string& path) { DeleteFile(path); }

PathHolds WhatIsAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A loop of links is no file; what cannot be looked at is left to the
    // writing, which names the reason.
    return errno == ELOOP ? PathHolds::SomethingElse : PathHolds::Nothing;
  }
  return S_ISREG(st.st_mode) ? PathHolds::RegularFile : PathHolds::SomethingElse;
}

void RemoveEmptyFolder(const std::string& path) { ::rmdir(path.c_str()); }

void RenameReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) ThrowErrno(to, true);
}

void MakeFolder(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == kSeparator) folder.pop_back();
  if (::mkdir(folder.c_str(), 0777) != 0) {
    ThrowErrno(path, true);
  }
}

void SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(path);
  try {
    SyncDescriptor(fd, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void SyncFolder(const std::string& path) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(path);
  int rc = 0;
  while ((rc = ::fsync(fd)) != 0 && errno == EINTR) {
  }
  const int error = errno;
  ::close(fd);
  // Some file systems cannot sync a folder; their entries are then as
  // durable as they get.
  if (rc != 0 && error != EINVAL && error != EROFS) {
    errno = error;
    ThrowErrno(path);
  }
}

std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  return FolderOfFile(std::string(buffer, static_cast<std::size_t>(n)));
}

bool MayWriteFile(const std::string& path) {
  if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
  return ::access(FolderOfFile(path).c_str(), W_OK | X_OK) == 0;
}

bool InstalledProgram(const std::string& folder) {
  struct stat st {};
  return ::stat(InstallMarker(folder).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string UserSettingsFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value is to be ignored, as the base directory rules say.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/trelvo/";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/trelvo/";
  return {};
}

InputFile::InputFile(const std::string& path) : path_(path) {
  // Opening some devices does something of its own (a tape rewinds): what
  // the name shows already is refused unopened.
  StampOfRegularFile(path);
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) ThrowErrno(path);
  struct stat st {};
  const int flags = ::fcntl(fd_, F_GETFL);
  if (::fstat(fd_, &st) != 0 || flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd_);
    errno = error;
    ThrowErrno(path);
  }
  // The name may have been swapped since it was looked at.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw NotARegularFile(path);
  }
  // Every input is read front to back once: let the kernel read ahead far.
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() { ::close(fd_); }

FileStamp InputFile::Stamp() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ThrowErrno(path_);
  return StampFrom(st);
}

FileStamp InputFile::StampSince(const FileStamp&) const { return Stamp(); }

std::int64_t InputFile::Length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ThrowErrno(path_);
  return st.st_size;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  // Only a name that nothing holds is created: whatever held it goes first
  // (a link or another name of a file is never written through). Someone
  // making the name again in between only costs another round.
  mode_t keptMode = 0;
  bool keepMode = false;
  for (int attempt = 0;; ++attempt) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    if (errno != EEXIST || attempt == 16) ThrowErrno(path, true);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      ThrowErrno(path, true);
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      throw Failure(FailureKind::NotARegularFile, path, kNotAFile);
    }
    keepMode = S_ISREG(st.st_mode);
    keptMode = st.st_mode & 0777;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowErrno(path, true);
  }
  if (const int error = keepMode ? io::ChangeMode(fd_, keptMode) : 0; error != 0) {
    ::close(fd_);
    ::unlink(path.c_str());
    throw FailureFromErrno(error, path, true);
  }
}

OutputFile OutputFile::NewTemporary(const std::string& folder, const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    const std::string path = folder + prefix + std::to_string(random());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return OutputFile(path, fd);
    if (errno != EEXIST || attempt == 100) ThrowErrno(folder, true);
  }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::Write(const void* data, std::size_t size) {
  io::WriteFully(fd_, data, size, kAtPosition, path_);
}

std::size_t OutputFile::WriteUntilFull(const void* data, std::size_t size) {
  return io::WriteFully(fd_, data, size, kAtPosition, path_, io::WhenFull::Stop);
}

std::int64_t OutputFile::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ThrowErrno(path_);
  return st.st_size;
}

void OutputFile::Sync() { SyncDescriptor(fd_, path_); }

void OutputFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(path_);
}

std::size_t ReadAt(const InputFile& in, std::int64_t offset, void* data, std::size_t size) {
  return io::ReadOnce(in.Descriptor(), data, size, offset, in.Path());
}

std::size_t ReadStandardInput(void* data, std::size_t size) {
  return io::ReadOnce(STDIN_FILENO, data, size, kAtPosition, kStandardInput);
}

OutputFile OutputFile::StandardOutput() {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) ThrowErrno(kStandardOutput);
  return OutputFile(kStandardOutput, fd);
}

namespace io {
namespace {

bool DiskIsFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

bool KernelRefusesCopy(int error) {
  return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL ||
         error == EBADF || error == ETXTBSY;
}

}  // namespace

std::size_t ReadOnce(int file, void* data, std::size_t size, std::int64_t at,
                     const std::string& path) {
  size = std::min<std::size_t>(size, SSIZE_MAX);
  for (;;) {
    const ssize_t n = at == kAtPosition ? ::read(file, data, size) : ::pread(file, data, size, at);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) ThrowErrno(path);
  }
}

// A full disk answers a write with an error or with nothing written.
std::size_t WriteFully(int file, const void* data, std::size_t size, std::int64_t at,
                       const std::string& path, WhenFull full) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t written = 0;
  while (written < size) {
    const std::size_t want = size - written;
    const ssize_t n = at == kAtPosition
                          ? ::write(file, p + written, want)
                          : ::pwrite(file, p + written, want, at + static_cast<std::int64_t>(written));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (full == WhenFull::Stop && DiskIsFull(errno)) break;
      ThrowErrno(path);
    }
    if (n == 0) {
      if (full == WhenFull::Stop) break;
      throw DiskFull(path);
    }
    written += static_cast<std::size_t>(n);
  }
  return written;
}

std::int64_t PositionOf(const OutputFile& out) { return ::lseek(out.Descriptor(), 0, SEEK_CUR); }

void MoveTo(OutputFile& out, std::int64_t position) {
  if (::lseek(out.Descriptor(), position, SEEK_SET) < 0) ThrowErrno(out.Path());
}

// The file system refuses what it cannot share: another file system,
// offsets or a length off its block size, no support at all.
bool ShareBlocks(InputFile& in, std::int64_t offset, std::int64_t length, OutputFile& out,
                 std::int64_t at) {
  struct file_clone_range range {};
  range.src_fd = in.Descriptor();
  range.src_offset = static_cast<std::uint64_t>(offset);
  range.src_length = static_cast<std::uint64_t>(length);
  range.dest_offset = static_cast<std::uint64_t>(at);
  return ::ioctl(out.Descriptor(), FICLONERANGE, &range) == 0;
}

std::int64_t CopyInKernel(InputFile& in, std::int64_t offset, OutputFile& out, std::size_t size,
                          WhenFull full) {
  for (;;) {
    loff_t from = offset;
    const ssize_t n = ::copy_file_range(in.Descriptor(), &from, out.Descriptor(), nullptr, size, 0);
    if (n > 0) return n;
    if (n == 0) throw Failure(FailureKind::EndedEarly, in.Path());
    if (errno == EINTR) continue;
    if (KernelRefusesCopy(errno)) return kRefused;
    if (full == WhenFull::Stop && DiskIsFull(errno)) return 0;
    // The kernel does not tell which side failed; only a write fails for
    // want of space or rights, and those are what users meet.
    ThrowErrno(out.Path());
  }
}

int ChangeMode(int fd, unsigned mode) {
  if (::fchmod(fd, static_cast<mode_t>(mode)) == 0) return 0;
  const int error = errno;
  return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP ? 0 : error;
}

}  // namespace io

}  // namespace trelvo::platform
