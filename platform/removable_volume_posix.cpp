/*
 * Finds the removable volume. A folder given directly, or through the environment variable, counts
 * only while its check reports a disk. Without such a folder, the first removable mount point in a
 * freshly read mount table is used.
 */
#include <sys/statvfs.h>

#include <climits>
#include <cstdlib>

#include "platform/files.h"
#include "platform/removable_volume.h"
#include "platform/volumes.h"

namespace trelvo::platform {
namespace {

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != kSeparator) folder += kSeparator;
  return folder;
}

}  // namespace

bool HoldsAVolumeIn(const std::string& folder, const std::vector<MountEntry>& mounts,
                  const std::string& sysBlock) {
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return false;
  const std::string path = resolved;
  // The mount that holds the folder: the last of the longest mount points
  // above it (a later mount hides an earlier one on the same folder).
  const MountEntry* holder = nullptr;
  for (const auto& mount : mounts) {
    const std::string& point = mount.mountPoint;
    // A mount point is above the path when it equals the path, or is a prefix that ends at a
    // separator. For example, /mnt covers /mnt/a but not /mnt2, and / covers every path.
    const bool above = path == point || (path.rfind(point, 0) == 0 &&
                                         (point.back() == kSeparator || path[point.size()] == kSeparator));
    if (above && (holder == nullptr || point.size() >= holder->mountPoint.size())) holder = &mount;
  }
  if (holder == nullptr) return false;
  // A folder that is itself a mount point holds a disk. A folder below a mount point counts only
  // when that mount's device is removable.
  return holder->mountPoint == path || IsRemovableDevice(holder->device, sysBlock);
}

bool HoldsAVolume(const std::string& folder) {
  return HoldsAVolumeIn(folder, ReadMountTable(), "/sys/class/block");
}

SystemRemovableVolume::SystemRemovableVolume(std::string folder, VolumeCheck holdsAVolume)
    : folder_(std::move(folder)), holdsAVolume_(std::move(holdsAVolume)) {
  if (folder_.empty()) {
    if (const char* named = std::getenv(kRemovableVolumeVariable)) folder_ = named;
  }
}

std::string SystemRemovableVolume::Root() {
  if (!folder_.empty()) return holdsAVolume_(folder_) ? WithSeparator(folder_) : std::string();
  const auto points = RemovableMountPoints(ReadMountTable());
  return points.empty() ? std::string() : WithSeparator(points.front());
}

std::int64_t SystemRemovableVolume::FreeBytes() {
  const std::string root = Root();
  return root.empty() ? 0 : FreeBytesOf(root);
}

std::int64_t FreeBytesOf(const std::string& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return 0;
  // f_bavail leaves out the blocks reserved for the superuser, and it counts in units of f_frsize.
  return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  char resolvedPath[PATH_MAX];
  char resolvedFolder[PATH_MAX];
  if (::realpath(path.c_str(), resolvedPath) == nullptr ||
      ::realpath(folder.c_str(), resolvedFolder) == nullptr) {
    return false;
  }
  const std::string inner = resolvedPath;
  const std::string outer = WithSeparator(resolvedFolder);
  // The added separator keeps /media/usb2/x out of /media/usb. A path that resolves to the folder
  // itself is not counted as inside it, unless the folder is /.
  return inner.rfind(outer, 0) == 0;
}

}  // namespace trelvo::platform
