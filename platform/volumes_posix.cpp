/*
 * Gives the dialogs their drives and listings on POSIX. The kernel's mount table is parsed, each
 * device is checked against the block device tree under sysBlock, and the drive list is built from
 * the root, HOME and the removable mount points. Both listings go through one helper that stats
 * each entry and keeps the sorted names a filter accepts.
 */
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace trelvo::platform {
namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The kernel writes a blank, tab, line break or backslash in a field as a
// backslash and three octal digits; anything else after a backslash (no
// table the kernel wrote has it) stands for itself.
std::string DecodeMountField(const std::string& field) {
  std::string decoded;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The first digit must be 0–3 so the value fits in a byte: "\040" gives 4·8 = 32, a blank,
    // while "\477" stays as text.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' &&
        IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
      decoded += static_cast<char>((field[i + 1] - '0') << 6 | (field[i + 2] - '0') << 3 |
                                   (field[i + 3] - '0'));
      i += 3;
    } else {
      decoded += field[i];
    }
  }
  return decoded;
}

bool ReadFlag(const std::string& path) {
  std::ifstream in(path);
  int value = 0;
  // A missing file, or text that is not a number, reads as false; only exactly 1 counts.
  return in >> value && value == 1;
}

template <typename Keep>
std::vector<std::string> ListFolder(const std::string& folder, Keep keep) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) throw FailureFromErrno(errno, folder, true);
  std::vector<std::string> names;
  std::string base = folder;
  if (!base.empty() && base.back() != kSeparator) base += kSeparator;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // An entry that cannot be stat'ed, for example one that vanished after readdir, is skipped
    // rather than failing the listing; stat follows links, so a link to a folder counts as a
    // folder.
    if (::stat((base + name).c_str(), &st) != 0) continue;
    if (keep(name, st)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(const std::string& text) {
  std::vector<MountEntry> mounts;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint;
    // Lines with fewer than two fields are skipped, and fields after the mount point are ignored.
    if (fields >> device >> mountPoint) {
      mounts.push_back({DecodeMountField(device), DecodeMountField(mountPoint)});
    }
  }
  return mounts;
}

std::vector<MountEntry> ReadMountTable(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return ParseMountTable(text.str());
}

bool IsRemovableDevice(const std::string& device, const std::string& sysBlock) {
  // Only a direct child of /dev is looked up: "/dev/sdb1" gives "sdb1", while "/dev/mapper/x" or
  // "tmpfs" give false.
  if (device.rfind("/dev/", 0) != 0) return false;
  const std::string name = device.substr(5);
  if (name.empty() || name.find('/') != std::string::npos) return false;
  // A partition's flag lives with its disk, one folder up.
  if (ReadFlag(sysBlock + "/" + name + "/removable")) return true;
  char resolved[PATH_MAX];
  // realpath follows the sysfs link into the device tree; cutting the last component, e.g.
  // ".../sdb/sdb1" to ".../sdb", names the disk whose flag is read.
  if (::realpath((sysBlock + "/" + name).c_str(), resolved) == nullptr) return false;
  std::string disk = resolved;
  disk = disk.substr(0, disk.find_last_of('/'));
  return ReadFlag(disk + "/removable");
}

std::vector<std::string> RemovableMountPoints(const std::vector<MountEntry>& mounts,
                                              const std::string& sysBlock) {
  std::vector<std::string> points;
  for (const auto& mount : mounts) {
    if (IsRemovableDevice(mount.device, sysBlock) &&
        std::find(points.begin(), points.end(), mount.mountPoint) == points.end()) {
      points.push_back(mount.mountPoint);
    }
  }
  return points;
}

std::vector<std::string> VolumeRoots() {
  // The root comes first; HOME follows unless it is unset, empty or "/" itself; removable mount
  // points are added after that, skipping any already present.
  std::vector<std::string> roots{std::string(1, kSeparator)};
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0' && std::string(home) != roots.front()) roots.push_back(home);
  for (const auto& point : RemovableMountPoints(ReadMountTable())) {
    if (std::find(roots.begin(), roots.end(), point) == roots.end()) roots.push_back(point);
  }
  return roots;
}

std::string VolumeOf(const std::string& path, const std::vector<std::string>& roots) {
  std::string best;
  for (const auto& root : roots) {
    // A root matches only at a component boundary: with roots "/" and "/home/u", "/home/u/x"
    // matches both and the longer root wins, while "/home/user2" matches only "/".
    const bool inside =
        path == root ||
        (path.rfind(root, 0) == 0 && (root.back() == kSeparator || path[root.size()] == kSeparator));
    if (inside && root.size() > best.size()) best = root;
  }
  return best;
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
  return ListFolder(folder, [](const std::string&, const struct stat& st) { return S_ISDIR(st.st_mode); });
}

std::vector<std::string> ListMatchingFiles(const std::string& folder, const std::string& pattern) {
  return ListFolder(folder, [&pattern](const std::string& name, const struct stat& st) {
    // fnmatch runs without flags, so '*' also matches a leading dot.
    return S_ISREG(st.st_mode) && ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
  });
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  // When the current folder cannot be read, the root is returned.
  if (::getcwd(buffer, sizeof buffer) == nullptr) return std::string(1, kSeparator);
  return buffer;
}

std::string FullPath(const std::string& path) {
  // "a/b" from "/home/u" becomes "/home/u/a/b", with no "." or ".." resolved.
  if (path.empty() || path[0] == kSeparator) return path;
  std::string folder = CurrentFolder();
  if (folder.back() != kSeparator) folder += kSeparator;
  return folder + path;
}

}  // namespace trelvo::platform
