/*
 * Helpers that the Windows file functions lean on: conversion between UTF-8 and UTF-16, preparing
 * paths for the wide API with the long-path prefix, turning error codes into a Failure with the
 * system's wording, and a case-insensitive wildcard match. Each conversion uses the API's two-call
 * pattern, asking for the size first and then filling.
 */
#include "platform/win32.h"

namespace trelvo::platform::win32 {
namespace {

// Below the classic MAX_PATH, with room for the "\*" of a listing and the
// 8.3 name that CreateDirectoryW reserves.
constexpr std::size_t kClassicLimit = MAX_PATH - 14;

}  // namespace

std::string SystemWording(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // n counts the characters written, so the text is taken by length; the buffer is then freed with
  // LocalFree, as the allocate flag requires.
  std::wstring wording = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  // Trailing line breaks, blanks and full stops are trimmed, e.g. "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!wording.empty() && (wording.back() == L'\n' || wording.back() == L'\r' ||
                              wording.back() == L' ' || wording.back() == L'.')) {
    wording.pop_back();
  }
  if (wording.empty()) return "Windows 错误 " + std::to_string(error);
  return Narrow(wording);
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) throw Failure(FailureKind::InvalidName, text, "名称不是有效的 UTF-8 文本");
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  // A failed size call yields an empty string instead of throwing.
  std::string narrow(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

std::wstring WidePath(const std::string& path) {
  std::wstring wide = Wide(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // Short paths, and paths already prefixed, pass unchanged; a 300-character relative path is made
  // absolute first and then prefixed.
  if (wide.size() < kClassicLimit || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return wide;
  full.resize(got);
  // A UNC path "\\server\share\x" becomes "\\?\UNC\server\share\x", the prefix replacing the two
  // leading backslashes.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring WithoutLongPrefix(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

void ThrowLastError(const std::string& path, bool creating) {
  ThrowError(::GetLastError(), path, creating);
}

void ThrowError(DWORD error, const std::string& path, bool creating) {
  FailureKind kind = FailureKindFromWin32(error);
  // When creating, a file the system reports as not found is reported as a missing folder.
  if (creating && error == ERROR_FILE_NOT_FOUND) kind = FailureKind::FolderNotFound;
  throw Failure::FromSystem(kind, path, static_cast<int>(error), SystemWording(error));
}

std::string NamePart(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool WildcardMatch(const std::wstring& pattern, const std::wstring& name) {
  const auto same = [](wchar_t a, wchar_t b) {
    return ::CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
  };
  // Greedy match with one backtrack point: the last `*` seen.
  std::size_t p = 0, n = 0, star = std::wstring::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

bool IsDiskFull(DWORD error) {
  // FAT32 holds no file of 4 GiB or more: for a piece, as good as full.
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
         error == ERROR_DISK_QUOTA_EXCEEDED || error == ERROR_FILE_TOO_LARGE;
}

HANDLE OpenForQuery(const std::string& path) {
  // Zero access rights together with backup semantics let a folder be opened as well as a file.
  return ::CreateFileW(WidePath(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace trelvo::platform::win32
