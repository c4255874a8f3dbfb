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
  std::replace(path.begin(), path.end(), '/', platform::kSeparator == '/' ? '\\' : '/');
  return path;
}

TEST(FileNameOf, TakesTheTextBehindTheLastSeparator) {
  const struct {
    std::string path;
    std::string name;
  } cases[] = {
      {Native("/video/clip.avi"), "clip.avi"},
      {Native("   /video/clip.avi  "), "clip.avi"},
      {"clip.avi", "clip.avi"},
      {Native("/video/"), ""},
      {"", ""},
      {"   ", ""},
      {Foreign("C:/video/clip.avi"), Foreign("C:/video/clip.avi")},  // only our separator separates
      {Native("//server/share/a.b"), "a.b"},
      {Native("/video/ clip.avi\t"), " clip.avi\t"},  // only blanks at the path's ends go
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
}

TEST(FolderOf, KeepsTheTrailingSeparator) {
  EXPECT_EQ(FolderOf(Native("/video/clip.avi")), Native("/video/"));
  EXPECT_EQ(FolderOf(Native("/clip.avi")), Native("/"));
  EXPECT_EQ(FolderOf("clip.avi"), "");
  EXPECT_EQ(FolderOf(Native("/video/")), Native("/video/"));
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

TEST(BatchCommandLine, ListsThePiecesAndTheTarget) {
  EXPECT_EQ(BatchCommandLine("clip.avi", 1), "copy /b clip.avi.001 clip.avi");
  EXPECT_EQ(BatchCommandLine("clip.avi", 3),
            "copy /b clip.avi.001 + clip.avi.002 + clip.avi.003 clip.avi");
  EXPECT_EQ(BatchCommandLine("data", 2), "copy /b data.001 + data.002 data");
}

TEST(BatchCommandLine, QuotesNamesThatCmdWouldOtherwiseSplitOrRun) {
  const struct {
    const char* base;
    const char* line;
  } cases[] = {
      {"my file.txt", "copy /b \"my file.txt.001\" + \"my file.txt.002\" \"my file.txt\""},
      {"a&b", "copy /b \"a&b.001\" + \"a&b.002\" \"a&b\""},
      {"x(1);y=2,z", "copy /b \"x(1);y=2,z.001\" + \"x(1);y=2,z.002\" \"x(1);y=2,z\""},
      {"a|b<c>d^e", "copy /b \"a|b<c>d^e.001\" + \"a|b<c>d^e.002\" \"a|b<c>d^e\""},
      {"100%", "copy /b 100%%.001 + 100%%.002 100%%"},
      {"50% off", "copy /b \"50%% off.001\" + \"50%% off.002\" \"50%% off\""},
      {"报告-v2_final.doc", "copy /b 报告-v2_final.doc.001 + 报告-v2_final.doc.002 报告-v2_final.doc"},
  };
  for (const auto& c : cases) EXPECT_EQ(BatchCommandLine(c.base, 2), c.line) << c.base;
}

TEST(WriteJoinBatch, WritesExactlyThreeCrLfLinesOverAnyLongerFile) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "clip.avi.bat", std::vector<std::uint8_t>(500, 'x'));
  WriteJoinBatch(dir.Path(), "clip.avi", 3);
  const std::string expected = std::string("@echo off\r\n") +
                               "echo Created by Trelvo.  E-mail:" + kContactEmail + "\r\n" +
                               "copy /b clip.avi.001 + clip.avi.002 + clip.avi.003 clip.avi\r\n";
  EXPECT_EQ(testing::ReadBytes(dir / "clip.avi.bat"),
            std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace trelvo
