#pragma once
// The removable volume that a split can spread its pieces over, one piece
// per disk: a USB stick, an SD card or a floppy.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/volumes.h"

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

// Whether a folder the user named holds a disk now.
using VolumeCheck = std::function<bool(const std::string& folder)>;

// True while something is mounted on `folder` (on Windows: it is a drive or
// a mounted folder with a medium in it), or when it lies on a removable
// device; an empty mount folder is no disk.
bool HoldsAVolume(const std::string& folder);

// The first removable volume in the mount table, looked up anew on every
// call (a new stick may be mounted elsewhere), or the folder given, which
// counts only while `holdsAVolume` says a disk is there.
class SystemRemovableVolume : public RemovableVolume {
 public:
  // `folder` names the volume's mount folder; empty: the variable above,
  // then the mount table.
  explicit SystemRemovableVolume(std::string folder = {}, VolumeCheck holdsAVolume = HoldsAVolume);
  std::string Root() override;
  std::int64_t FreeBytes() override;

 private:
  std::string folder_;
  VolumeCheck holdsAVolume_;
};

#ifndef _WIN32
// HoldsAVolume with the mount table and the block device tree given.
bool HoldsAVolumeIn(const std::string& folder, const std::vector<MountEntry>& mounts,
                    const std::string& sysBlock);
#endif

// Free bytes that an unprivileged user may fill on the file system of
// `folder`; 0 when it cannot be read.
std::int64_t FreeBytesOf(const std::string& folder);

// True when `path` exists and lies in `folder` or below it (links resolved).
bool IsInsideFolder(const std::string& path, const std::string& folder);

}  // namespace trelvo::platform
