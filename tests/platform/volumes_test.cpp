/*
 * Tests the platform helpers that parse a Linux mount table, tell removable media from fixed
 * disks, pick the volume holding a path, list folders and check folder containment through links.
 * The Linux-only tests build a sysfs-like block tree inside a temp folder and pass its "block"
 * folder in place of the system's, so no real device is needed. SystemRemovableVolume is tested
 * with an injected mount check that the test flips.
 */
#include "platform/removable_volume.h"
#include "platform/volumes.h"

#include <fstream>
#include <gtest/gtest.h>

#include "platform/failure.h"
#include "tests/support/temp_folder.h"

namespace trelvo::platform {
namespace {

using Names = std::vector<std::string>;

#ifndef _WIN32
// Linux only: Windows names its volumes by drive letter.
TEST(MountTable, DecodesEscapedBlanksAndFindsRemovableMedia) {
  testing::TempFolder dir;
  {
    std::ofstream table(dir / "mounts");
    table << "/dev/vda / ext4 rw 0 0\n"
          << "proc /proc proc rw 0 0\n"
          << "/dev/sdb1 /media/u/MY\\040STICK vfat rw 0 0\n"
          << "/dev/sdc /media/u/CARD exfat rw 0 0\n";
  }
  // A fake block device tree: sdb is removable with partition sdb1, sdc is
  // a whole removable disk, vda is fixed.
  const std::string sys = dir / "sys";
  // The folders are listed parent before child, and the empty name makes sys itself first.
  for (const std::string folder : {"", "/devices", "/devices/sdb", "/devices/sdb/sdb1",
                                   "/devices/sdc", "/devices/vda", "/block"}) {
    testing::CreateFolder(sys + folder);
  }
  testing::WriteBytes(sys + "/devices/sdb/removable", {'1', '\n'});
  testing::WriteBytes(sys + "/devices/sdc/removable", {'1', '\n'});
  testing::WriteBytes(sys + "/devices/vda/removable", {'0', '\n'});
  // block/sdb1 links to a partition folder that has no removable file of its own; the expected
  // list still counts it, through its parent sdb.
  ASSERT_TRUE(testing::MakeSymlink(sys + "/devices/sdb/sdb1", sys + "/block/sdb1"));
  ASSERT_TRUE(testing::MakeSymlink(sys + "/devices/sdc", sys + "/block/sdc"));
  ASSERT_TRUE(testing::MakeSymlink(sys + "/devices/vda", sys + "/block/vda"));

  const auto mounts = ReadMountTable(dir / "mounts");
  ASSERT_EQ(mounts.size(), 4u);
  // In the table, \040 is the octal escape for a space.
  EXPECT_EQ(mounts[2].mountPoint, "/media/u/MY STICK");
  // proc has no block entry and vda reads 0, so only the two sticks remain, in table order.
  EXPECT_EQ(RemovableMountPoints(mounts, sys + "/block"),
            (Names{"/media/u/MY STICK", "/media/u/CARD"}));
}

// A backslash that starts no escape the kernel writes stands for itself: a
// table (or a fuzzed one) never makes the reader throw.
TEST(MountTable, TakesABackslashThatStartsNoEscapeAsItStands) {
  // The kernel escape is a backslash and exactly three octal digits. So \8xx is not octal, \400
  // exceeds a byte, \04 is too short and a trailing backslash has nothing after it; \0401 decodes
  // \040 and keeps the 1; in \\040 the first backslash stands and the second starts \040.
  const struct {
    const char* field;
    const char* decoded;
  } cases[] = {
      {"/a\\040b", "/a b"},      {"/a\\011\\012\\134", "/a\t\n\\"},
      {"/a\\8xx", "/a\\8xx"},   {"/a\\18x", "/a\\18x"},
      {"/a\\400", "/a\\400"},   {"/a\\04", "/a\\04"},
      {"/a\\", "/a\\"},         {"/a\\0401", "/a 1"},
      {"/a\\\\040", "/a\\ "}, {"/a\\-12", "/a\\-12"},
  };
  for (const auto& c : cases) {
    // Each field is wrapped in a six-field mount line so that it lands in the mount point column.
    const auto mounts = ParseMountTable(std::string("/dev/x ") + c.field + " ext4 rw 0 0\n");
    ASSERT_EQ(mounts.size(), 1u) << c.field;
    EXPECT_EQ(mounts[0].mountPoint, c.decoded) << c.field;
  }
}

TEST(HoldsAVolume, OnlyAMountedFolderOrOneOnARemovableDeviceHoldsADisk) {
  testing::TempFolder dir;
  const std::string sys = dir / "sys";
  for (const std::string folder : {"", "/devices", "/devices/sdb", "/devices/vda", "/block"}) {
    ::mkdir((sys + folder).c_str(), 0777);
  }
  testing::WriteBytes(sys + "/devices/sdb/removable", {'1'});
  testing::WriteBytes(sys + "/devices/vda/removable", {'0'});
  ASSERT_EQ(::symlink((sys + "/devices/sdb").c_str(), (sys + "/block/sdb").c_str()), 0);
  ASSERT_EQ(::symlink((sys + "/devices/vda").c_str(), (sys + "/block/vda").c_str()), 0);
  for (const char* folder : {"stick", "stick/sub", "mnt", "mnt/sub", "plain"}) {
    ::mkdir((dir / folder).c_str(), 0777);
  }
  std::string root = dir.Path();
  // Path() ends in a separator; dropping it writes the temp folder's mount the way a table would.
  root.pop_back();
  const std::vector<MountEntry> mounts = {
      {"/dev/vda", "/"}, {"/dev/vda", root}, {"/dev/sdb", dir / "stick"}, {"tmpfs", dir / "mnt"}};

  const struct {
    std::string folder;
    bool holds;
  } cases[] = {
      {dir / "stick", true},       // a removable device mounted there
      {dir / "stick/sub", true},   // a folder on a removable device
      {dir / "mnt", true},         // anything mounted there
      {dir / "mnt/sub", false},    // inside a fixed mount, not its root
      {dir / "plain", false},      // an empty mount folder on a fixed disk
      {dir / "missing", false},
  };
  // mnt is tmpfs, not removable, so only its exact mount root counts and mnt/sub does not.
  for (const auto& c : cases) EXPECT_EQ(HoldsAVolumeIn(c.folder, mounts, sys + "/block"), c.holds) << c.folder;

  // The volume counts only while the check finds a disk on its folder.
  bool mounted = false;
  // The lambda stands in for the mount check: while it says no, Root is empty and FreeBytes is
  // zero.
  SystemRemovableVolume volume(dir / "plain", [&](const std::string&) { return mounted; });
  EXPECT_EQ(volume.Root(), "");
  EXPECT_EQ(volume.FreeBytes(), 0);
  mounted = true;
  EXPECT_EQ(volume.Root(), dir / "plain/");
  EXPECT_GT(volume.FreeBytes(), 0);
}

TEST(VolumeOf, TakesTheLongestRootThatHoldsThePath) {
  const Names roots{"/", "/home/u", "/media/u/STICK"};
  EXPECT_EQ(VolumeOf("/home/u/films/a.avi", roots), "/home/u");
  EXPECT_EQ(VolumeOf("/home/u", roots), "/home/u");
  // "/home/user2" starts with "/home/u" but not at a separator, so only "/" holds it.
  EXPECT_EQ(VolumeOf("/home/user2/x", roots), "/");
  EXPECT_EQ(VolumeOf("/media/u/STICK/", roots), "/media/u/STICK");
  EXPECT_EQ(VolumeOf("/etc", roots), "/");
}
#endif

// Hidden names are listed, and the sort puts '.' before letters; "*" also matches a name without a
// dot.
TEST(FolderListing, ListsHiddenEntriesSortedAndFailsOnAMissingFolder) {
  testing::TempFolder dir;
  for (const char* name : {"b.001", ".a.001", "c.txt", "noext"}) testing::WriteBytes(dir / name, {1});
  testing::CreateFolder(dir / "z-sub");
  testing::CreateFolder(dir / ".hidden-sub");
  EXPECT_EQ(ListSubfolders(dir.Path()), (Names{".hidden-sub", "z-sub"}));
  EXPECT_EQ(ListMatchingFiles(dir.Path(), "*.001"), (Names{".a.001", "b.001"}));
  EXPECT_EQ(ListMatchingFiles(dir.Path(), "*"), (Names{".a.001", "b.001", "c.txt", "noext"}));
  // A missing folder must throw FolderNotFound rather than return an empty list.
  try {
    ListSubfolders(dir / "missing");
    FAIL() << "a missing folder must fail";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Kind(), FailureKind::FolderNotFound);
  }
}

}  // namespace
}  // namespace trelvo::platform

namespace trelvo::platform {
namespace {

// "stick" is a prefix of "stick2" yet does not hold it, a missing file is never inside, and a link
// counts by where it points.
TEST(IsInsideFolder, ComparesWholeFolderNamesAfterResolvingLinks) {
  testing::TempFolder dir;
  testing::CreateFolder(dir / "stick");
  testing::CreateFolder(dir / "stick2");
  testing::WriteBytes(dir / "stick/a", {1});
  testing::WriteBytes(dir / "stick2/b", {1});
  EXPECT_TRUE(IsInsideFolder(dir / "stick/a", dir / "stick"));
  EXPECT_FALSE(IsInsideFolder(dir / "stick2/b", dir / "stick"));
  EXPECT_FALSE(IsInsideFolder(dir / "stick/missing", dir / "stick"));
  if (!testing::MakeSymlink(dir / "stick/a", dir / "link")) GTEST_SKIP() << testing::kNoSymlinks;
  EXPECT_TRUE(IsInsideFolder(dir / "link", dir / "stick/"));
}

}  // namespace
}  // namespace trelvo::platform
