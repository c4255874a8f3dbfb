#pragma once
// A folder held open for the work done in it: the names in it reach the
// folder that was opened, whatever its path comes to name meanwhile (a link
// that another user swapped in for it, in a folder others may write). Where
// the system gives no path through an open folder (Windows here, or Linux
// without /proc), it is reached by its path.

#include <optional>
#include <string>

#include "platform/files.h"

namespace trelvo::platform {

class HeldFolder {
 public:
  // Makes the folder `path` (no trailing separator), open to this user
  // alone, and holds it. 75 when the name is taken.
  static HeldFolder Make(const std::string& path);
  // Holds the folder `path` itself; nullopt when the name holds a link, or
  // anything but a folder of this user's.
  static std::optional<HeldFolder> Open(const std::string& path);

  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&&) = delete;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Where the calls that take paths reach it, ending in a separator.
  const std::string& Path() const { return through_; }

  // Removes the folder when it is empty and its name still names it; never
  // fails.
  void RemoveIfEmpty() const;

 private:
  HeldFolder(std::string name, FileHandle handle);

  std::string name_;      // the path it was made or opened by
  std::string through_;   // the path through the open folder
  FileHandle handle_;
};

}  // namespace trelvo::platform
