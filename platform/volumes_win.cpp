/*
 * Windows counterparts of the volume and listing functions. Roots come from the logical drive
 * mask, and listings go through win32::ForEachEntry with a filter before being sorted. Paths are
 * compared after slashes and case are folded, and CurrentFolder and FullPath strip any long-path
 * prefix from what the system returns.
 */
#include "platform/win32.h"

#include <algorithm>

#include "platform/volumes.h"

namespace trelvo::platform {
namespace {

template <typename Keep>
std::vector<std::string> ListFolder(const std::string& folder, Keep keep) {
  std::vector<std::string> names;
  const bool read = win32::ForEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
    if (keep(data)) names.push_back(win32::Narrow(data.cFileName));
  });
  // ForEachEntry leaves its error in GetLastError, which ThrowLastError turns into a failure
  // naming the folder.
  if (!read) win32::ThrowLastError(folder, true);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsFolder(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring Folded(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  ::CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

}  // namespace

std::vector<std::string> VolumeRoots() {
  std::vector<std::string> roots;
  const DWORD drives = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit i of the mask stands for letter 'A'+i, e.g. bit 2 for "C:\"; a letter whose root
    // GetDriveTypeW reports as DRIVE_NO_ROOT_DIR is left out.
    if (!(drives & (1u << i))) continue;
    const std::string root = std::string(1, static_cast<char>('A' + i)) + ":\\";
    if (::GetDriveTypeW(win32::Wide(root).c_str()) != DRIVE_NO_ROOT_DIR) roots.push_back(root);
  }
  return roots;
}

std::string VolumeOf(const std::string& path, const std::vector<std::string>& roots) {
  const std::wstring folded = Folded(win32::Wide(path));
  std::string best;
  for (const auto& root : roots) {
    const std::wstring r = Folded(win32::Wide(root));
    const bool inside =
        folded == r || (!r.empty() && folded.rfind(r, 0) == 0 &&
                        (r.back() == L'\\' || folded[r.size()] == L'\\'));
    // The root is returned in its own spelling: with the single root "C:\", the path "c:/x" yields
    // "C:\"; no match leaves it empty.
    if (inside && root.size() > best.size()) best = root;
  }
  return best;
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
  return ListFolder(folder, [](const WIN32_FIND_DATAW& data) { return IsFolder(data); });
}

std::vector<std::string> ListMatchingFiles(const std::string& folder, const std::string& pattern) {
  const std::wstring wide = win32::Wide(pattern);
  return ListFolder(folder, [&wide](const WIN32_FIND_DATAW& data) {
    return !IsFolder(data) && win32::WildcardMatch(wide, data.cFileName);
  });
}

std::string CurrentFolder() {
  const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  // n counts the terminating null, so a successful call returns less than n.
  std::wstring buffer(n, L'\0');
  const DWORD got = ::GetCurrentDirectoryW(n, buffer.data());
  // A failed or too-small result falls back to "C:\" instead of throwing.
  if (got == 0 || got >= n) return "C:\\";
  buffer.resize(got);
  return win32::Narrow(win32::WithoutLongPrefix(buffer));
}

std::string FullPath(const std::string& path) {
  if (path.empty()) return path;
  // GetFullPathNameW knows "\x" (on the current drive) and "D:x" (in drive D's current folder).
  const std::wstring wide = win32::WidePath(path);
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  // Any failure of GetFullPathNameW returns the path as given.
  if (got == 0 || got >= n) return path;
  full.resize(got);
  return win32::Narrow(win32::WithoutLongPrefix(full));
}

}  // namespace trelvo::platform
