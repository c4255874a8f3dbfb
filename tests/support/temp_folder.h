#pragma once
// A fresh folder per test, removed with everything in it afterwards.

#include <cstdint>
#include <string>
#include <vector>

namespace trelvo::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, ending in a separator.
  const std::string& Path() const { return path_; }
  // A path inside the folder; '/' in `name` becomes the system's separator.
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed = 1);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void AppendBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& folder);

// A path that a test writes with '/', with this system's separators.
std::string Native(const std::string& path);

// Paths are UTF-8 everywhere in Trelvo; these take them so on every system
// (a narrow std::filesystem path would be the ANSI code page on Windows).
void CreateFolder(const std::string& path);
void RemoveFile(const std::string& path);
bool MoveFile(const std::string& from, const std::string& to);
void ResizeFile(const std::string& path, std::int64_t length);
// Overwrites bytes of a file where they lie, its length kept, as a program
// editing it in place does; again until its modification time shows it (the
// clock that stamps files moves in ticks), within a few seconds.
void WriteInPlace(const std::string& path, std::int64_t offset, const std::string& text);
// The same with the modification time put back each time, until only the
// change time shows the write.
void WriteInPlaceKeepingModifiedTime(const std::string& path, std::int64_t offset,
                                     const std::string& text);
void MakeReadOnly(const std::string& path);
bool IsReadOnly(const std::string& path);
// False where the system or its rights do not allow it.
bool MakeHardLink(const std::string& target, const std::string& link);
// To a file (Windows makes file and folder links differently).
bool MakeSymlink(const std::string& target, const std::string& link);
inline constexpr const char* kNoSymlinks =
    "cannot make a symbolic link here (Wine makes none; Windows needs the right to)";

#ifdef _WIN32
// UTF-8 → UTF-16, for tests that call the wide Win32 API themselves.
std::wstring Wide(const std::string& text);
#endif

// Makes a file undeletable for its lifetime: the immutable flag on Linux,
// a handle held open without delete sharing on Windows (a file in use);
// Made() is false where the file system or the rights do not allow it.
class ImmutableFile {
 public:
  explicit ImmutableFile(std::string path);
  ~ImmutableFile();
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  bool Made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
#ifdef _WIN32
  void* handle_ = nullptr;  // the open handle that keeps it
#endif
};

}  // namespace trelvo::testing
