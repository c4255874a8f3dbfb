#pragma once
// One writer per series at a time: an advisory lock on a series' name in its
// folder, held by a split (exclusive) or by a join or verify (shared) for as
// long as it works on that series. The kernel drops it with its process, so
// a killed holder never blocks the next one.
//
// The lock lives on a hidden file in the series' folder whose name comes
// from a hash of the series' base name (a base name may already be as long
// as a name can be). No piece or companion is ever named like it. The last
// holder to leave removes it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/files.h"

namespace trelvo::platform {

inline constexpr const char* kSeriesLockPrefix = ".trelvo-lock-";

// 64-bit FNV-1a: short, and stable across versions and systems, which two
// programs guarding one series must agree on.
constexpr std::uint64_t SeriesNameHash(const std::string& text) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

// The lock file's name for the series `base` ("name" of name.001): the
// prefix and 16 hexadecimal digits. On Windows, where names differ only in
// case name one file, the hash is of the name in capitals.
std::string SeriesLockName(const std::string& base);

enum class LockMode { Shared, Exclusive };

class SeriesLock {
 public:
  // Holds nothing.
  SeriesLock() = default;
  ~SeriesLock();
  SeriesLock(SeriesLock&& other) noexcept;
  SeriesLock& operator=(SeriesLock&& other) noexcept;
  SeriesLock(const SeriesLock&) = delete;
  SeriesLock& operator=(const SeriesLock&) = delete;

  // Takes the lock on the series `base` in `folder` without waiting;
  // nullopt when another process holds one that conflicts (any lock against
  // an exclusive one, an exclusive one against a shared one). Two locks of
  // one process conflict the same way.
  //
  // Where no lock file can be made or opened (a read-only medium, a folder
  // the user may not write), a shared lock is taken without one: nobody can
  // write a series there either. An exclusive one then fails (Failure) with
  // the system's reason, as does any lock where the name holds something
  // other than a regular file (a link is never followed).
  static std::optional<SeriesLock> TryTake(const std::string& folder, const std::string& base,
                                           LockMode mode);

  // Whether a lock file backs this lock (false for a shared lock taken
  // where none could be made, and for an empty one).
  bool HoldsFile() const { return held_; }

  // Gives the lock up now, removing the lock file when no other process
  // holds or is taking it. The destructor does the same.
  void Release() noexcept;

 private:
  bool held_ = false;
#ifdef _WIN32
  FileHandle handle_ = nullptr;
#else
  FileHandle handle_ = -1;
#endif
  std::string path_;
};

inline SeriesLock::SeriesLock(SeriesLock&& other) noexcept
    : held_(std::exchange(other.held_, false)),
      handle_(other.handle_),
      path_(std::move(other.path_)) {}

inline SeriesLock& SeriesLock::operator=(SeriesLock&& other) noexcept {
  if (this != &other) {
    Release();
    held_ = std::exchange(other.held_, false);
    handle_ = other.handle_;
    path_ = std::move(other.path_);
  }
  return *this;
}

}  // namespace trelvo::platform
