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

SystemRemovableVolume::SystemRemovableVolume(std::string folder) : folder_(std::move(folder)) {
  if (folder_.empty()) {
    if (const char* named = std::getenv(kRemovableVolumeVariable)) folder_ = named;
  }
}

std::string SystemRemovableVolume::Root() {
  if (!folder_.empty()) return WithSeparator(folder_);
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
  return inner.rfind(outer, 0) == 0;
}

}  // namespace trelvo::platform
