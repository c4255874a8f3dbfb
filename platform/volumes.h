#pragma once
// The volumes a user knows on this machine, and the folders and files in
// them, for the folder and file lists of the dialogs.

#include <string>
#include <vector>

namespace trelvo::platform {

#ifndef _WIN32
// The mount table and the kernel's block device tree are Linux's; Windows
// names its volumes by drive letter.
struct MountEntry {
  std::string device;
  std::string mountPoint;
};

// The entries of a mount table in /proc/self/mounts format (octal escapes
// such as \040 for a blank are decoded).
std::vector<MountEntry> ReadMountTable(const std::string& path = "/proc/self/mounts");
// The same for the table's text; a backslash that starts no such escape
// stands for itself.
std::vector<MountEntry> ParseMountTable(const std::string& text);

// True when the block device (a /dev path) is a removable medium, as the
// kernel's block device tree under `sysBlock` says.
bool IsRemovableDevice(const std::string& device, const std::string& sysBlock = "/sys/class/block");

// The mount points of removable media, in mount table order.
std::vector<std::string> RemovableMountPoints(const std::vector<MountEntry>& mounts,
                                              const std::string& sysBlock = "/sys/class/block");
#endif

// What the drive list offers: the root, the home folder, and the mounted
// removable media; no duplicates. On Windows: every drive letter's root
// ("C:\"), in letter order.
std::vector<std::string> VolumeRoots();

// The volume (one of `roots`) that holds `path`: the longest root that is a
// leading folder of it (on Windows regardless of case, '/' taken as '\').
std::string VolumeOf(const std::string& path, const std::vector<std::string>& roots);

// Subfolder names of `folder`, sorted; hidden ones included. Fails (53, 70,
// 71, 76 …) when the folder cannot be read.
std::vector<std::string> ListSubfolders(const std::string& folder);

// Names of the regular files in `folder` that match `pattern` (`*`, `?`),
// hidden ones included, sorted. Fails when the folder cannot be read.
std::vector<std::string> ListMatchingFiles(const std::string& folder, const std::string& pattern);

// The process's current folder.
std::string CurrentFolder();

// `path` as a full path, a relative one taken from the current folder; the
// names in it are not looked up (a link stays a link).
std::string FullPath(const std::string& path);

}  // namespace trelvo::platform
