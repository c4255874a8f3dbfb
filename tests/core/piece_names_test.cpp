/*
 * Checks FileNameOf and FolderOf, which cut a path at its last separator: the name after it, and
 * the folder up to and including it. Foreign builds paths whose slashes are the other platform's
 * separator, so a case can show that only the native separator cuts a path.
 */
#include "core/piece_names.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using testing::Native;

// The other system's separator, which separates nothing here.
std::string Foreign(std::string path) {
  // Where the native separator is '/', each '/' becomes a backslash; elsewhere '/' is kept, so the
  // text keeps a separator that does not count there.
  std::replace(path.begin(), path.end(), '/', platform::kSeparator == '/' ? '\\' : '/');
  return path;
}

TEST(FileNameOf, TakesTheTextBehindTheLastSeparator) {
  const struct {
    std::string path;
    std::string name;
  } cases[] = {
      {Native("/video/clip.avi"), "clip.avi"},
      {Native("/video/ clip.avi "), " clip.avi "},  // blanks belong to the name
      {Native("   /video/clip.avi"), "clip.avi"},
      {"clip.avi", "clip.avi"},
      {Native("/video/"), ""},
      {"", ""},
      {"   ", "   "},
      {Foreign("C:/video/clip.avi"), Foreign("C:/video/clip.avi")},  // only our separator separates
      {Native("//server/share/a.b"), "a.b"},
      {Native("/video/clip.avi\t"), "clip.avi\t"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
}

TEST(FolderOf, KeepsTheTrailingSeparator) {
  EXPECT_EQ(FolderOf(Native("/video/clip.avi")), Native("/video/"));
  EXPECT_EQ(FolderOf(Native("/clip.avi")), Native("/"));
  // A bare name has an empty folder, and a path ending in a separator is its own folder.
  EXPECT_EQ(FolderOf("clip.avi"), "");
  EXPECT_EQ(FolderOf(Native("/video/")), Native("/video/"));
}

}  // namespace
}  // namespace trelvo
