#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace trelvo::platform {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

int FailureNumber(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.Number();
  }
  return 0;
}

TEST(FindFirstFile, MatchesLiteralPathsAndPatternsIncludingHiddenFiles) {
  TempFolder dir;
  WriteBytes(dir / "b.001", {1});
  WriteBytes(dir / ".a.001", {1});
  WriteBytes(dir / "c.002", {1});
  ASSERT_EQ(::mkdir((dir / "d.001").c_str(), 0777), 0);  // folders never match

  EXPECT_EQ(FindFirstFile(dir / "*.001"), ".a.001");
  EXPECT_EQ(FindFirstFile(dir / "c.002"), "c.002");
  EXPECT_EQ(FindFirstFile(dir / "d.001"), "");
  EXPECT_EQ(FindFirstFile(dir / "*.003"), "");
  EXPECT_EQ(FindFirstFile(dir / "missing/*.001"), "");
  EXPECT_EQ(FindFirstFile(dir.Path()), "");
}

TEST(FileLength, ReportsSizesBeyondFourGiBAndMissingFilesAs53) {
  TempFolder dir;
  const std::int64_t big = (5LL << 30) + 7;
  WriteBytes(dir / "sparse", {});
  ASSERT_EQ(::truncate((dir / "sparse").c_str(), big), 0);
  EXPECT_EQ(FileLength(dir / "sparse"), big);
  EXPECT_EQ(FailureNumber([&] { FileLength(dir / "missing"); }), err::FileNotFound);
  EXPECT_EQ(FailureNumber([&] { FileLength(dir.Path()); }), err::FileNotFound);
}

TEST(CopyRange, CopiesExactlyTheRangeAndAppends) {
  TempFolder dir;
  const auto data = testing::RandomBytes(3 << 20);
  WriteBytes(dir / "src", data);
  InputFile in(dir / "src");
  OutputFile out(dir / "dst");
  CopyRange(in, 100, 1000, out);
  CopyRange(in, 0, 1, out);
  CopyRange(in, (3 << 20) - 5, 5, out);
  out.Close();

  std::vector<std::uint8_t> expected(data.begin() + 100, data.begin() + 1100);
  expected.push_back(data[0]);
  expected.insert(expected.end(), data.end() - 5, data.end());
  EXPECT_EQ(ReadBytes(dir / "dst"), expected);
}

TEST(CopyRange, ReadsAtOffsetsBeyondFourGiB) {
  TempFolder dir;
  const std::int64_t at = (4LL << 30) + 12345;
  {
    OutputFile out(dir / "sparse");
    ASSERT_EQ(::ftruncate(out.Descriptor(), at), 0);
    ASSERT_EQ(::lseek(out.Descriptor(), at, SEEK_SET), at);
    out.Write("tail", 4);
    out.Close();
  }
  InputFile in(dir / "sparse");
  OutputFile out(dir / "dst");
  CopyRange(in, at - 2, 6, out);
  out.Close();
  EXPECT_EQ(ReadBytes(dir / "dst"), (std::vector<std::uint8_t>{0, 0, 't', 'a', 'i', 'l'}));
}

TEST(CopyRange, FallsBackToReadWriteAndReportsProgressOnLongCopies) {
  // copy_file_range refuses character devices, so this takes the fallback.
  TempFolder dir;
  InputFile in("/dev/zero");
  OutputFile out(dir / "dst");
  int progress = 0;
  CopyRange(in, 0, kCopyChunk * 2 + 3, out, [&] { ++progress; });
  out.Close();
  EXPECT_EQ(FileLength(dir / "dst"), kCopyChunk * 2 + 3);
  EXPECT_EQ(progress, 2);
}

TEST(CopyRange, FailuresCarryTheirNumberAndPath) {
  TempFolder dir;
  WriteBytes(dir / "short", {1, 2, 3});
  InputFile in(dir / "short");
  {
    OutputFile out(dir / "dst");
    try {
      CopyRange(in, 0, 10, out);
      FAIL() << "a source shorter than asked must fail";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Number(), err::PastEndOfFile);
      EXPECT_EQ(failure.Path(), dir / "short");
    }
  }
  OutputFile full("/dev/full");
  try {
    CopyRange(in, 0, 3, full);
    FAIL() << "a full disk must fail";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Number(), err::DiskFull);
    EXPECT_EQ(failure.Path(), "/dev/full");
  }
}

TEST(OutputFile, ReplacesAnExistingFileWholeAndFailsInAMissingFolder) {
  TempFolder dir;
  WriteBytes(dir / "piece", std::vector<std::uint8_t>(100, 7));
  OutputFile out(dir / "piece");
  out.Write("ab", 2);
  out.Close();
  EXPECT_EQ(ReadBytes(dir / "piece"), (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_EQ(FailureNumber([&] { OutputFile(dir / "no/piece"); }), err::PathNotFound);
}

TEST(WriteAtStart, KeepsTheTailOfALongerFileAndCreatesAMissingOne) {
  TempFolder dir;
  WriteBytes(dir / "long", {9, 9, 9, 9, 9});
  WriteAtStart(dir / "long", {1, 2});
  EXPECT_EQ(ReadBytes(dir / "long"), (std::vector<std::uint8_t>{1, 2, 9, 9, 9}));
  WriteAtStart(dir / "new", {1, 2});
  EXPECT_EQ(ReadBytes(dir / "new"), (std::vector<std::uint8_t>{1, 2}));
}

TEST(WriteTextLines, EndsEveryLineWithCrLfAndReplacesTheFile) {
  TempFolder dir;
  WriteBytes(dir / "t.bat", std::vector<std::uint8_t>(50, 'x'));
  WriteTextLines(dir / "t.bat", {"a", "", "b"});
  const std::string text = "a\r\n\r\nb\r\n";
  EXPECT_EQ(ReadBytes(dir / "t.bat"), std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(MakeFolder, MakesOneLevelAndReportsAnExistingFolderAs75) {
  TempFolder dir;
  MakeFolder(dir / "new/");
  EXPECT_TRUE(testing::Exists(dir / "new"));
  EXPECT_EQ(FailureNumber([&] { MakeFolder(dir / "new"); }), err::PathFileAccess);
  EXPECT_EQ(FailureNumber([&] { MakeFolder(dir / "a/b"); }), err::PathNotFound);
}

TEST(DeleteFile, DeletesAReadOnlyFileAfterItsAttributesAreReset) {
  TempFolder dir;
  WriteBytes(dir / "ro", {1});
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0444), 0);
  SetNormalAttributes(dir / "ro");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "ro").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  DeleteFile(dir / "ro");
  EXPECT_FALSE(testing::Exists(dir / "ro"));
  EXPECT_EQ(FailureNumber([&] { DeleteFile(dir / "ro"); }), err::FileNotFound);
}

TEST(SameFile, SeesThroughHardAndSymbolicLinks) {
  TempFolder dir;
  WriteBytes(dir / "a", {1});
  WriteBytes(dir / "b", {1});
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "soft").c_str()), 0);
  EXPECT_TRUE(SameFile(dir / "a", dir / "hard"));
  EXPECT_TRUE(SameFile(dir / "soft", dir / "a"));
  EXPECT_FALSE(SameFile(dir / "a", dir / "b"));
  EXPECT_FALSE(SameFile(dir / "a", dir / "missing"));
}

TEST(FailureFromErrno, MapsSystemErrorsToTheNumbersHandlersTest) {
  const struct {
    int error;
    bool creating;
    int number;
  } cases[] = {
      {ENOENT, false, err::FileNotFound}, {ENOENT, true, err::PathNotFound},
      {ENOSPC, false, err::DiskFull},     {EDQUOT, false, err::DiskFull},
      {EACCES, false, err::PermissionDenied}, {EROFS, false, err::PermissionDenied},
      {EEXIST, false, err::PathFileAccess},   {ENOMEM, false, err::OutOfMemory},
      {EIO, false, err::DeviceIO},            {ENOMEDIUM, false, err::DiskNotReady},
  };
  for (const auto& c : cases) {
    const Failure failure = FailureFromErrno(c.error, "/x", c.creating);
    EXPECT_EQ(failure.Number(), c.number) << "errno " << c.error;
    EXPECT_EQ(failure.Path(), "/x");
    EXPECT_FALSE(failure.Description().empty());
  }
}

TEST(ExecutableFolder, IsTheFolderOfThisTestProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), kSeparator);
  EXPECT_GT(FileLength(folder + "/platform_tests"), 0);
}

}  // namespace
}  // namespace trelvo::platform
