#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "tests/support/temp_folder.h"

namespace trelvo::testing {

std::wstring Wide(const std::string& text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// A file that another program holds open without sharing deletion cannot
// be deleted until it lets go: Windows' everyday undeletable file.
ImmutableFile::ImmutableFile(std::string path) : path_(std::move(path)) {
  const HANDLE file = ::CreateFileW(Wide(path_).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  made_ = file != INVALID_HANDLE_VALUE;
  if (made_) handle_ = file;
}

ImmutableFile::~ImmutableFile() {
  if (made_) ::CloseHandle(handle_);
}

bool MakeSymlink(const std::string& target, const std::string& link) {
  // Needs the right to make links, or developer mode for the flag below.
  // Wine answers yes and makes nothing, so look.
  ::CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(),
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const DWORD attributes = ::GetFileAttributesW(Wide(link).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace trelvo::testing
