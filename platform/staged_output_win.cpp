#include "platform/win32.h"

#include <cstring>
#include <random>

#include "platform/staged_output.h"

// Windows has no unnamed files: the output is a hidden temporary beside the
// destination, opened without delete sharing, so that while its writer
// lives nobody can remove it and once the writer is gone (also killed) the
// next join there can.

namespace trelvo::platform {
namespace {

using win32::WidePath;


std::string FolderOfPath(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  return path.substr(0, cut + 1);
}

HANDLE CreateTemporary(const std::string& folder, const std::string& destination,
                       std::string& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 gen(seed() ^ ::GetCurrentProcessId() ^ static_cast<unsigned>(::GetTickCount64()));
  std::uniform_int_distribution<int> letter(0, static_cast<int>(sizeof kLetters) - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + kStagingPrefix;
    for (std::size_t i = 0; i < kStagingLetters; ++i) path += kLetters[letter(gen)];
    const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      name = path;
      return file;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      win32::ThrowError(error, folder, true);
    }
  }
  throw Failure(err::PathFileAccess, destination, "无法在目标文件夹中建立临时文件");
}

HANDLE OpenStaged(const std::string& folder, const std::string& destination,
                  std::string& temporary) {
  RemoveStaleTemporaries(folder);
  return CreateTemporary(folder, destination, temporary);
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// Windows follows a symbolic link when a file is opened, and ReplaceFileW
// below writes through it; the link's own name is what is replaced.
std::string ResolveLinks(const std::string& path) { return path; }

void RemoveStaleTemporaries(const std::string& folder) {
  win32::ForEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
    const std::string name = win32::Narrow(data.cFileName);
    if (!IsStagingName(name)) return;
    // Fails with a sharing violation while its writer still holds it.
    const std::string path = FolderOfPath(folder + "\\") + name;
    ::SetFileAttributesW(WidePath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!::DeleteFileW(WidePath(path).c_str())) {
      ::SetFileAttributesW(WidePath(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
    }
  });
}

StagedOutput::StagedOutput(const std::string& destination, Staging)
    : destination_(destination),
      target_(ResolveLinks(destination)),
      folder_(FolderOfPath(target_)),
      file_(destination, OpenStaged(folder_, destination, temporary_)) {}

StagedOutput::~StagedOutput() {
  if (committed_ || temporary_.empty()) return;
  // The handle goes first: the file cannot be deleted while it is open.
  try {
    file_.Close();
  } catch (const Failure&) {
  }
  ::DeleteFileW(WidePath(temporary_).c_str());
}

void StagedOutput::Commit() {
  file_.Close();
  const std::wstring from = WidePath(temporary_);
  const std::wstring to = WidePath(target_);
  ::SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL);
  // ReplaceFileW keeps what the replaced file had: its rights (ACL) and
  // attributes, the Windows form of keeping a destination's mode.
  const bool replaced =
      Exists(target_) &&
      ::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr);
  if (!replaced &&
      !::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(from.c_str());
    temporary_.clear();
    win32::ThrowError(error, destination_, true);
  }
  committed_ = true;
}

}  // namespace trelvo::platform
