#pragma once
// What the Windows file services share: UTF-8 ↔ UTF-16 at the API boundary,
// long paths, the error map and our own wildcard match. Only *_win.cpp
// files include this, and only they see <windows.h>.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The API's ANSI/wide switch macros would rename our own functions.
#undef DeleteFile
#undef FindFirstFile
#undef MessageBox
#undef CreateFile
#ifndef ERROR_DISK_QUOTA_EXCEEDED  // missing from MinGW's headers
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

#include <string>

#include "platform/failure.h"

namespace trelvo::platform::win32 {

// UTF-8 → UTF-16; bytes that are not UTF-8 fail with 75.
std::wstring Wide(const std::string& text);
// UTF-16 → UTF-8 (unpaired surrogates become U+FFFD).
std::string Narrow(const std::wstring& text);

// A path for the wide API: '/' taken as '\', and a path too long for the
// classic limit made absolute and prefixed with \\?\ (which also turns off
// the API's own clean-up of the path, hence the absolute form first).
std::wstring WidePath(const std::string& path);

// Undoes \\?\ and \\?\UNC\ on a path the system handed back.
std::wstring WithoutLongPrefix(const std::wstring& path);

// The system's own words for an error code (FormatMessage).
std::string SystemWording(DWORD error);

[[noreturn]] void ThrowLastError(const std::string& path, bool creating = false);
[[noreturn]] void ThrowError(DWORD error, const std::string& path, bool creating = false);

// The name part after the last '\' or '/'.
std::string NamePart(const std::string& path);

// `*` and `?` as Windows users know them, case-insensitive; no other
// character is special (`[` is a legal character in a file name).
bool WildcardMatch(const std::wstring& pattern, const std::wstring& name);

// The errors that mean the medium has no room left (for this file).
bool IsDiskFull(DWORD error);

// Calls `visit(data)` for each entry of `folder` (empty: the current
// folder) other than . and ..; false when the folder cannot be read, with
// the error in GetLastError().
template <typename Visit>
bool ForEachEntry(const std::string& folder, Visit visit) {
  std::string pattern = folder.empty() ? std::string(".") : folder;
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data;
  const HANDLE find = ::FindFirstFileExW(WidePath(pattern).c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // A drive's root folder has no . and ..: empty, it has no entry at all.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    return false;
  }
  struct Closer {
    HANDLE find;
    ~Closer() { ::FindClose(find); }
  } closer{find};
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") visit(data);
  } while (::FindNextFileW(find, &data));
  const DWORD error = ::GetLastError();
  ::SetLastError(error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error);
  return error == ERROR_NO_MORE_FILES;
}

// While it lives, a missing disk fails with an error instead of the
// system's "insert a disk" dialog.
class QuietDriveErrors {
 public:
  QuietDriveErrors() { ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_); }
  ~QuietDriveErrors() { ::SetThreadErrorMode(old_, nullptr); }
  QuietDriveErrors(const QuietDriveErrors&) = delete;
  QuietDriveErrors& operator=(const QuietDriveErrors&) = delete;

 private:
  DWORD old_ = 0;
};

// A handle that closes itself.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (Valid()) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE Get() const { return h_; }

 private:
  HANDLE h_;
};

// Opens an existing file or folder only to ask about it (no data access,
// every sharing mode, links followed).
HANDLE OpenForQuery(const std::string& path);

}  // namespace trelvo::platform::win32
