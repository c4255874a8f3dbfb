#include "core/piece_names.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

TEST(FileNameOf, TakesTheTextBehindTheLastSeparator) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/video/clip.avi", "clip.avi"},
      {"/video/ clip.avi ", " clip.avi "},  // blanks belong to the name
      {"   /video/clip.avi", "clip.avi"},
      {"clip.avi", "clip.avi"},
      {"/video/", ""},
      {"", ""},
      {"   ", "   "},
      {"C:\\video\\clip.avi", "C:\\video\\clip.avi"},  // only our separator separates
      {"//server/share/a.b", "a.b"},
      {"/video/clip.avi\t", "clip.avi\t"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
}

TEST(FolderOf, KeepsTheTrailingSeparator) {
  EXPECT_EQ(FolderOf("/video/clip.avi"), "/video/");
  EXPECT_EQ(FolderOf("/clip.avi"), "/");
  EXPECT_EQ(FolderOf("clip.avi"), "");
  EXPECT_EQ(FolderOf("/video/"), "/video/");
}

TEST(PieceName, PadsToThreeDigitsAndGrowsBeyond) {
  EXPECT_EQ(PieceSuffix(1), "001");
  EXPECT_EQ(PieceSuffix(12), "012");
  EXPECT_EQ(PieceSuffix(999), "999");
  EXPECT_EQ(PieceSuffix(1000), "1000");
  EXPECT_EQ(PieceSuffix(10000), "10000");
  EXPECT_EQ(PieceName("clip.avi", 2), "clip.avi.002");
  EXPECT_EQ(PieceName("data", 1000), "data.1000");
}

}  // namespace
}  // namespace trelvo
