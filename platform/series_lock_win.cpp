#include "platform/win32.h"

#include <cstdio>

#include "platform/series_lock.h"

// LockFileEx on a hidden file. The file is opened with every sharing mode,
// delete included, so that the last holder can mark it for deletion while
// others hold handles to it; a handle that finds its file marked starts
// again with a new one, once the old name is free.

namespace trelvo::platform {
namespace {

using win32::WidePath;

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '\\' || last == '/' ? folder + name : folder + '\\' + name;
}

constexpr const char* kNotALockFile =
    "分割文件的锁文件的位置上是别的东西（链接、文件夹、另一个文件的硬链接等），不能用来锁定这组分割文件；"
    "请删除它后再试";

// Why no lock file can be had where a shared lock may go ahead without
// one: the name cannot be made there (then no split can have made it
// either), or is a file this user may not open.
bool NoLockFileThere(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_CANT_RESOLVE_FILENAME:
      return true;
    default:
      return false;
  }
}

// A file system that keeps no locks: nobody's lock holds there, ours included.
bool LocksUnsupported(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

bool DeletePending(HANDLE file) {
  FILE_STANDARD_INFO standard{};
  return ::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
         standard.DeletePending;
}

// The lock file, made when missing, opened as itself (a link is opened as
// the link, never followed); INVALID_HANDLE_VALUE with the error in `error`.
HANDLE OpenLockFile(const std::wstring& path, DWORD& error) {
  // A file marked for deletion refuses every open until its last handle
  // goes, which takes its holders a moment; so does a folder we may not
  // write, for good: a few tries tell them apart.
  for (int attempt = 0;; ++attempt) {
    // Delete access lets this holder remove the file when it leaves last;
    // without the right to it, the lock works all the same.
    for (const DWORD access : {GENERIC_READ | DELETE, DWORD{GENERIC_READ}}) {
      const HANDLE file = ::CreateFileW(
          path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
          OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (file != INVALID_HANDLE_VALUE) return file;
      error = ::GetLastError();
      if (error != ERROR_ACCESS_DENIED) return INVALID_HANDLE_VALUE;
    }
    if (attempt == 20) return INVALID_HANDLE_VALUE;
    ::Sleep(1);
  }
}

// A file of its own: no link, no folder, no second name of another file
// (whose bytes the locks would keep from its readers).
bool IsPlainFile(HANDLE file) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  FILE_STANDARD_INFO standard{};
  return ::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
         ::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
         standard.NumberOfLinks <= 1;
}

// Two bytes of the file carry locks. The first is the series' own. The
// second every holder holds shared for as long as it holds the first, and
// one that leaves takes it exclusively to prove itself the last before it
// marks the file. So a taker that finds the first byte locked has met a
// holder at work, never one that is leaving; and waiting for the second
// byte is waiting only for a leaving holder to mark the file.
constexpr DWORD kSeriesByte = 0;
constexpr DWORD kPresenceByte = 1;

bool LockByte(HANDLE file, DWORD byte, bool exclusive, bool wait) {
  OVERLAPPED at{};
  at.Offset = byte;
  return ::LockFileEx(file,
                      (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY) |
                          (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0),
                      0, 1, 0, &at);
}

void UnlockByte(HANDLE file, DWORD byte) {
  OVERLAPPED at{};
  at.Offset = byte;
  ::UnlockFileEx(file, 0, 1, 0, &at);
}

}  // namespace

std::string SeriesLockName(const std::string& base) {
  // Names that differ in case only are one file here, and one series.
  std::string key = base;
  try {
    std::wstring wide = win32::Wide(base);
    if (!wide.empty()) ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    key = win32::Narrow(wide);
  } catch (const Failure&) {
    // Not UTF-8: no file has that name anyway.
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(SeriesNameHash(key)));
  return kSeriesLockPrefix + std::string(hex);
}

std::optional<SeriesLock> SeriesLock::TryTake(const std::string& folder, const std::string& base,
                                              LockMode mode) {
  const bool exclusive = mode == LockMode::Exclusive;
  const std::string path = InFolder(folder, SeriesLockName(base));
  const std::wstring wide = WidePath(path);
  for (int round = 0; round < 100; ++round) {
    DWORD error = ERROR_SUCCESS;
    const HANDLE file = OpenLockFile(wide, error);
    if (file == INVALID_HANDLE_VALUE) {
      if (!exclusive && NoLockFileThere(error)) return SeriesLock();
      win32::ThrowError(error, InFolder(folder, ""), true);
    }
    if (!IsPlainFile(file)) {
      ::CloseHandle(file);
      if (!exclusive) return SeriesLock();
      throw Failure(FailureKind::NotARegularFile, path, kNotALockFile);
    }
    if (!LockByte(file, kPresenceByte, false, true)) {
      error = ::GetLastError();
      ::CloseHandle(file);
      if (LocksUnsupported(error)) return SeriesLock();
      win32::ThrowError(error, path);
    }
    if (DeletePending(file)) {
      ::CloseHandle(file);
      continue;
    }
    if (LockByte(file, kSeriesByte, exclusive, false)) {
      SeriesLock lock;
      lock.held_ = true;
      lock.handle_ = file;
      lock.path_ = path;
      return lock;
    }
    error = ::GetLastError();
    ::CloseHandle(file);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return std::nullopt;
    if (LocksUnsupported(error)) return SeriesLock();
    win32::ThrowError(error, path);
  }
  return std::nullopt;
}

SeriesLock::~SeriesLock() { Release(); }

void SeriesLock::Release() noexcept {
  if (!held_) return;
  held_ = false;
  // The file goes only with the last holder: whoever opened it meanwhile
  // finds it marked once it holds the second byte, and makes a new one.
  UnlockByte(handle_, kSeriesByte);
  UnlockByte(handle_, kPresenceByte);
  if (LockByte(handle_, kPresenceByte, true, false)) {
    FILE_DISPOSITION_INFO dispose{TRUE};  // its one member: delete the file
    ::SetFileInformationByHandle(handle_, FileDispositionInfo, &dispose, sizeof dispose);
  }
  ::CloseHandle(handle_);
  handle_ = nullptr;
}

}  // namespace trelvo::platform
