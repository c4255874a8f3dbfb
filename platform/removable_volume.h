#pragma once
// The removable volume that a split can spread its pieces over, one piece
// per disk: a USB stick, an SD card or a floppy.

#include <cstdint>
#include <string>

namespace trelvo::platform {

// The environment variable that names the volume's mount folder where it
// cannot be found by itself.
inline constexpr const char* kRemovableVolumeVariable = "TRELVO_REMOVABLE_VOLUME";

class RemovableVolume {
 public:
  virtual ~RemovableVolume() = default;
  // The volume's root folder, ending in a separator; empty when no volume
  // is present.
  virtual std::string Root() = 0;
  // Free bytes on the volume; 0 when there is none or it cannot be read.
  virtual std::int64_t FreeBytes() = 0;
};

// The first removable volume in the mount table, looked up anew on every
// call (a new stick may be mounted elsewhere), or the folder given.
class SystemRemovableVolume : public RemovableVolume {
 public:
  // `folder` names the volume's mount folder; empty: the variable above,
  // then the mount table.
  explicit SystemRemovableVolume(std::string folder = {});
  std::string Root() override;
  std::int64_t FreeBytes() override;

 private:
  std::string folder_;
};

// Free bytes that an unprivileged user may fill on the file system of
// `folder`; 0 when it cannot be read.
std::int64_t FreeBytesOf(const std::string& folder);

// True when `path` exists and lies in `folder` or below it (links resolved).
bool IsInsideFolder(const std::string& path, const std::string& folder);

}  // namespace trelvo::platform
