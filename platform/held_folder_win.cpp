/*
 * Holds no handle here: the handle is always null, so every step, including the removal, goes
 * through the folder's name.
 */
#include "platform/held_folder.h"

#include <utility>

namespace trelvo::platform {

// Reached by its path: Windows takes no path through an open folder.
HeldFolder::HeldFolder(std::string name, FileHandle handle)
    : name_(std::move(name)), through_(name_ + kSeparator), handle_(handle) {}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : name_(std::move(other.name_)),
      through_(std::move(other.through_)),
      handle_(std::exchange(other.handle_, nullptr)) {}

HeldFolder::~HeldFolder() = default;

HeldFolder HeldFolder::Make(const std::string& path) {
  MakeFolder(path);
  return HeldFolder(path, nullptr);
}

std::optional<HeldFolder> HeldFolder::Open(const std::string& path) {
  // Only an entry that KindOf reports as EntryKind::Other is held.
  if (KindOf(path) != EntryKind::Other) return std::nullopt;
  return HeldFolder(path, nullptr);
}

void HeldFolder::RemoveIfEmpty() const { RemoveEmptyFolder(name_); }

}  // namespace trelvo::platform
