#pragma once
// A file that takes the place of its destination only once it is complete:
// until then no name shows it, so a failed or killed writer leaves nothing.

#include <string>

#include "platform/files.h"

namespace trelvo::platform {

enum class Staging {
  // An unnamed file (O_TMPFILE) where the file system has them, else Named.
  Unnamed,
  // A hidden temporary in the destination's folder, marked as ours and
  // locked while its writer lives, so that the next writer there can tell a
  // leftover and remove it.
  Named,
};

// The names of named temporaries: this prefix and six letters or digits.
inline constexpr const char* kStagingPrefix = ".trelvo-join-";
inline constexpr std::size_t kStagingLetters = 6;
bool IsStagingName(const std::string& name);

// Why a commit refuses its destination.
inline constexpr const char* kNotAFileText =
    "这不是普通文件（而是文件夹、设备、管道或套接字等），不能被替换";

class StagedOutput {
 public:
  // A symbolic link as `destination` stays: the file it points to is the one
  // replaced. An existing destination's mode (and owner and group, where the
  // process may set them) carry over to the new file. Leftovers of killed
  // writers in the folder are removed first: only temporaries that bear the
  // mark this class gives its own, never a file merely named like one.
  explicit StagedOutput(const std::string& destination, Staging staging = Staging::Unnamed);
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Where to write. Its Path() is the destination, so failures name the file
  // the user chose.
  OutputFile& File() { return file_; }

  // Closes the file and puts it in the destination's place, if what is
  // there now is a regular file or nothing: anything else (a folder, a
  // device, a pipe) is refused with 75 and stays as it is. Without a commit
  // the file disappears with this object.
  void Commit();

 private:
  void PutInPlace(FileHandle file);

  std::string destination_;
  std::string target_;     // the destination with its links followed
  std::string folder_;     // target_'s folder
  std::string temporary_;  // the file's name while it has one
  OutputFile file_;
  bool committed_ = false;
};

// Removes the named temporaries that killed writers left in `folder`: files
// of this user's that bear the mark and that no living writer holds.
void RemoveStaleTemporaries(const std::string& folder);

// `path` with symbolic links in its last component followed (a relative
// link counts from the link's folder); `path` itself when it is no link.
std::string ResolveLinks(const std::string& path);

}  // namespace trelvo::platform
