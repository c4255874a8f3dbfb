#include "platform/win32.h"

#include <cstring>
#include <random>

#include "platform/staged_output.h"

// Windows has no unnamed files: the output is a temporary beside the
// destination, opened without delete sharing, so that while its writer
// lives nobody can remove it and once the writer is gone (also killed) the
// next join there can. It bears a mark, hidden and system together, which
// no file a user keeps under such a name has: nothing else is removed.

namespace trelvo::platform {
namespace {

using win32::Handle;
using win32::WidePath;

constexpr DWORD kStagingMark = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Exactly the mark on a plain file; archive and not-indexed come and go
// with the system's own habits.
bool BearsTheMark(DWORD attributes) {
  return (attributes & ~(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) ==
         kStagingMark;
}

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
                                      FILE_SHARE_READ, nullptr, CREATE_NEW, kStagingMark, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      name = path;
      return file;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      win32::ThrowError(error, folder, true);
    }
  }
  throw Failure(FailureKind::Exists, destination, "无法在目标文件夹中建立临时文件");
}

HANDLE OpenStaged(const std::string& folder, const std::string& destination,
                  std::string& temporary) {
  RemoveStaleTemporaries(folder);
  return CreateTemporary(folder, destination, temporary);
}

// Removes the leftover at `path` if it is one: checked on the file opened
// (as itself, never through a link), which fails with a sharing violation
// while its writer still holds it.
void RemoveIfLeftover(const std::string& path) {
  const Handle file(::CreateFileW(WidePath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_BASIC_INFO basic{};
  if (!file.Valid() ||
      !::GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &basic, sizeof basic) ||
      !BearsTheMark(basic.FileAttributes)) {
    return;
  }
  FILE_DISPOSITION_INFO dispose{TRUE};  // its one member: delete the file
  ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &dispose, sizeof dispose);
}

}  // namespace

// Windows follows a symbolic link when a file is opened, and ReplaceFileW
// below writes through it; the link's own name is what is replaced.
std::string ResolveLinks(const std::string& path) { return path; }

void RemoveStaleTemporaries(const std::string& folder) {
  win32::ForEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
    const std::string name = win32::Narrow(data.cFileName);
    if (!IsStagingName(name) || !BearsTheMark(data.dwFileAttributes)) return;
    RemoveIfLeftover(FolderOfPath(folder + "\\") + name);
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
  try {
    PutInPlace(INVALID_HANDLE_VALUE);
  } catch (...) {
    ::DeleteFileW(WidePath(temporary_).c_str());
    temporary_.clear();
    throw;
  }
  committed_ = true;
}

void StagedOutput::PutInPlace(FileHandle) {
  const std::wstring from = WidePath(temporary_);
  const std::wstring to = WidePath(target_);
  // Looked at again now: the name may have changed since the join began.
  switch (WhatIsAt(target_)) {
    case PathHolds::SomethingElse:
      throw Failure(FailureKind::NotARegularFile, destination_, kNotAFileText);
    case PathHolds::Nothing:
      // Not over anything that appeared meanwhile.
      if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        win32::ThrowLastError(destination_, true);
      }
      ::SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);  // in place, the mark goes
      return;
    case PathHolds::RegularFile:
      break;
  }
  // The replacement gets the replaced file's attributes. Read-only would
  // refuse the replace: it is cleared on that very file just before, and
  // given back to the old file should the replace fail.
  const DWORD kept = ::GetFileAttributesW(to.c_str());
  const bool readOnly = kept != INVALID_FILE_ATTRIBUTES && (kept & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) {
    const DWORD writable = kept & ~FILE_ATTRIBUTE_READONLY;
    ::SetFileAttributesW(to.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL);
  }
  // ReplaceFileW keeps what the replaced file had: its rights (ACL) too,
  // the Windows form of keeping a destination's mode.
  const bool replaced =
      ::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr) ||
      ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  const DWORD error = ::GetLastError();
  if (replaced) {
    ::SetFileAttributesW(to.c_str(), kept != INVALID_FILE_ATTRIBUTES ? kept : FILE_ATTRIBUTE_NORMAL);
    return;
  }
  if (readOnly) ::SetFileAttributesW(to.c_str(), kept);
  win32::ThrowError(error, destination_, true);
}

}  // namespace trelvo::platform
