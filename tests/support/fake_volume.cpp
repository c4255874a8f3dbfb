#include "tests/support/fake_volume.h"

#include <filesystem>

namespace trelvo::testing {
namespace {

// Nothing can be created in sysfs, not even by root. Under Wine, Z: is the
// Linux root, so the same folder serves; on a real Windows the test that
// needs it is skipped (see WriteProtectedRoot).
#ifdef _WIN32
constexpr const char* kUnwritableRoot = "Z:\\sys\\";
#else
constexpr const char* kUnwritableRoot = "/sys/";
#endif

}  // namespace

std::string WriteProtectedRoot() { return Exists(kUnwritableRoot) ? kUnwritableRoot : std::string(); }

int FakeVolume::AddDisk(std::int64_t capacity, std::int64_t used) {
  const std::string root = folder_ / ("disk" + std::to_string(disks_.size()) + "/");
  CreateFolder(root);
  disks_.push_back({root, capacity, used});
  return static_cast<int>(disks_.size()) - 1;
}

int FakeVolume::AddWriteProtectedDisk(std::int64_t capacity) {
  disks_.push_back({WriteProtectedRoot(), capacity, 0});
  return static_cast<int>(disks_.size()) - 1;
}

std::string FakeVolume::Root() {
  return inserted_ < 0 ? std::string() : disks_[static_cast<std::size_t>(inserted_)].root;
}

std::int64_t FakeVolume::FreeBytes() {
  if (inserted_ < 0) return 0;
  const Disk& disk = disks_[static_cast<std::size_t>(inserted_)];
  std::int64_t taken = disk.used;
  if (disk.root != kUnwritableRoot) {
    for (const auto& entry : std::filesystem::directory_iterator(std::u8string(disk.root.begin(), disk.root.end()))) {
      if (entry.is_regular_file()) taken += static_cast<std::int64_t>(entry.file_size());
    }
  }
  return std::max<std::int64_t>(0, disk.capacity - taken);
}

}  // namespace trelvo::testing
