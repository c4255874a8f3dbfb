#include "platform/win32.h"

#include <cstdlib>

#include "platform/removable_volume.h"

namespace trelvo::platform {
namespace {

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

bool IsRemovableDrive(const std::string& root) {
  return ::GetDriveTypeW(win32::Wide(root).c_str()) == DRIVE_REMOVABLE;
}

// The folder a path names, links resolved, without a long-path prefix;
// empty when it is not there.
std::wstring Resolved(const std::string& path) {
  HANDLE opened = INVALID_HANDLE_VALUE;
  try {
    opened = win32::OpenForQuery(path);
  } catch (const Failure&) {
    return {};  // not UTF-8: no such file
  }
  const win32::Handle file(opened);
  if (!file.Valid()) return {};
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD got = ::GetFinalPathNameByHandleW(file.Get(), buffer.data(), MAX_PATH, FILE_NAME_NORMALIZED);
  if (got >= MAX_PATH) {
    buffer.resize(got);
    got = ::GetFinalPathNameByHandleW(file.Get(), buffer.data(), got, FILE_NAME_NORMALIZED);
  }
  if (got == 0 || got >= buffer.size()) {
    // Some systems (Wine with long paths, some network shares) cannot tell
    // the final name; the full name is then the best there is.
    const std::wstring wide = win32::WidePath(path);
    got = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (got == 0) return {};
    buffer.assign(got, L'\0');
    got = ::GetFullPathNameW(wide.c_str(), got, buffer.data(), nullptr);
    if (got == 0 || got >= buffer.size()) return {};
  }
  buffer.resize(got);
  buffer = win32::WithoutLongPrefix(buffer);
  ::CharUpperBuffW(buffer.data(), static_cast<DWORD>(buffer.size()));
  return buffer;
}

}  // namespace

bool HoldsAVolume(const std::string& folder) {
  const win32::QuietDriveErrors quiet;
  std::wstring wide;
  try {
    wide = win32::WidePath(WithSeparator(folder));
  } catch (const Failure&) {
    return false;
  }
  wchar_t volume[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameW(wide.c_str(), volume, MAX_PATH)) return false;
  // A drive or a folder that a volume is mounted on, with a medium in it;
  // or any folder on a removable drive.
  const bool isVolumeRoot = ::CompareStringOrdinal(volume, -1, wide.c_str(), -1, TRUE) == CSTR_EQUAL;
  if (isVolumeRoot) {
    return ::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
  }
  return ::GetDriveTypeW(volume) == DRIVE_REMOVABLE;
}

SystemRemovableVolume::SystemRemovableVolume(std::string folder, VolumeCheck holdsAVolume)
    : folder_(std::move(folder)), holdsAVolume_(std::move(holdsAVolume)) {
  if (folder_.empty()) {
    const std::wstring name = win32::Wide(kRemovableVolumeVariable);
    if (const wchar_t* named = ::_wgetenv(name.c_str())) folder_ = win32::Narrow(named);
  }
}

// Drive A: when it is a removable drive, as the floppy drive always was;
// else the first removable drive that holds a medium (a card reader shows
// a drive per slot, most of them empty), else the first removable drive.
// Looked up anew on every call, since a stick may come and go.
std::string SystemRemovableVolume::Root() {
  if (!folder_.empty()) return holdsAVolume_(folder_) ? WithSeparator(folder_) : std::string();
  const win32::QuietDriveErrors quiet;
  const DWORD drives = ::GetLogicalDrives();
  std::string first;
  for (int i = 0; i < 26; ++i) {
    if (!(drives & (1u << i))) continue;
    const std::string root = std::string(1, static_cast<char>('A' + i)) + ":\\";
    if (!IsRemovableDrive(root)) continue;
    if (i == 0) return root;
    if (::GetVolumeInformationW(win32::Wide(root).c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                nullptr, 0)) {
      return root;
    }
    if (first.empty()) first = root;
  }
  return first;
}

std::int64_t SystemRemovableVolume::FreeBytes() {
  const std::string root = Root();
  return root.empty() ? 0 : FreeBytesOf(root);
}

std::int64_t FreeBytesOf(const std::string& folder) {
  // An empty drive answers with an error, not with a dialog.
  const win32::QuietDriveErrors quiet;
  ULARGE_INTEGER available{};
  std::wstring wide;
  try {
    wide = win32::WidePath(WithSeparator(folder));
  } catch (const Failure&) {
    return 0;
  }
  if (!::GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) return 0;
  return static_cast<std::int64_t>(available.QuadPart);
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  const std::wstring inner = Resolved(path);
  std::wstring outer = Resolved(folder);
  if (inner.empty() || outer.empty()) return false;
  if (outer.back() != L'\\') outer += L'\\';
  return inner.rfind(outer, 0) == 0;
}

}  // namespace trelvo::platform
