#pragma once
// A removable volume whose "disks" are folders with a stated capacity; a
// test swaps them as a user would between questions.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/removable_volume.h"
#include "tests/support/temp_folder.h"

namespace trelvo::testing {

// A folder in which nothing can be created, even by root; empty where the
// system has none.
std::string WriteProtectedRoot();

class FakeVolume : public platform::RemovableVolume {
 public:
  // Adds a disk with `capacity` bytes, `used` of them taken; returns its number.
  int AddDisk(std::int64_t capacity, std::int64_t used = 0);
  // A disk whose root lies where nothing can be written (write protection);
  // needs WriteProtectedRoot().
  int AddWriteProtectedDisk(std::int64_t capacity);
  void Insert(int disk) { inserted_ = disk; }
  void Eject() { inserted_ = -1; }
  int Inserted() const { return inserted_; }
  // The folder that holds disk `disk`'s files, ending in a separator.
  std::string DiskFolder(int disk) const { return disks_.at(static_cast<std::size_t>(disk)).root; }

  std::string Root() override;
  std::int64_t FreeBytes() override;

 private:
  struct Disk {
    std::string root;
    std::int64_t capacity;
    std::int64_t used;
  };
  TempFolder folder_;
  std::vector<Disk> disks_;
  int inserted_ = -1;
};

}  // namespace trelvo::testing
