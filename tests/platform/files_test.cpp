/*
 * Tests the platform file layer: finding and sizing files, copying byte ranges, writing outputs
 * that replace their names, writing companion text files, making and removing folders, telling
 * entries apart, turning errno into failure kinds, and locating the program. Each test works in
 * its own TempFolder. Sparse files test offsets past 4 GiB without using the disk. FileSizeLimit
 * stands in for a full disk and skips where it is not available. Copies cover both the kernel path
 * and the read/write fallback, the fallback forced by a source in /dev/shm.
 */
#ifndef _WIN32
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/staged_output.h"
#include "platform/volumes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/failure_number.h"
#include "tests/support/temp_folder.h"

namespace trelvo::platform {
namespace {

using testing::FailureKindOf;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

TEST(FindFirstFile, MatchesLiteralPathsAndPatternsIncludingHiddenFiles) {
  TempFolder dir;
  WriteBytes(dir / "b.001", {1});
  WriteBytes(dir / ".a.001", {1});
  WriteBytes(dir / "c.002", {1});
  testing::CreateFolder(dir / "d.001");  // folders never match

  // Both .a.001 and b.001 match, and .a.001 is the answer, so a leading dot does not hide a file
  // from a pattern.
  EXPECT_EQ(FindFirstFile(dir / "*.001"), ".a.001");
  EXPECT_EQ(FindFirstFile(dir / "c.002"), "c.002");
  // A literal name that is a folder gives "", as a pattern does.
  EXPECT_EQ(FindFirstFile(dir / "d.001"), "");
  EXPECT_EQ(FindFirstFile(dir / "*.003"), "");
  // A missing folder in the pattern gives "" rather than a failure.
  EXPECT_EQ(FindFirstFile(dir / "missing/*.001"), "");
  EXPECT_EQ(FindFirstFile(dir.Path()), "");
}

TEST(FileLength, ReportsSizesBeyondFourGiBAndMissingFilesAs53) {
  TempFolder dir;
  // 5 GiB + 7 is 5368709127, which does not fit 32 bits; the resize makes it sparse, so no disk
  // space is used.
  const std::int64_t big = (5LL << 30) + 7;
  WriteBytes(dir / "sparse", {});
  testing::ResizeFile(dir / "sparse", big);
  EXPECT_EQ(FileLength(dir / "sparse"), big);
  EXPECT_EQ(FailureKindOf([&] { FileLength(dir / "missing"); }), FailureKind::NotFound);
  // A folder is refused with its own kind, apart from a missing file.
  EXPECT_EQ(FailureKindOf([&] { FileLength(dir.Path()); }), FailureKind::NotARegularFile);
}

TEST(CopyRange, CopiesExactlyTheRangeAndAppends) {
  TempFolder dir;
  const auto data = testing::RandomBytes(3 << 20);
  WriteBytes(dir / "src", data);
  InputFile in(dir / "src");
  OutputFile out(dir / "dst");
  // Three appends in turn: bytes 100 to 1099, then byte 0, then the last 5 bytes, 1006 bytes in
  // all.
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
  // 4 GiB + 12345 is 4294979641; reading 6 bytes from 2 before it takes the last 2 zeros of the
  // sparse part and the 4 appended bytes.
  const std::int64_t at = (4LL << 30) + 12345;
  WriteBytes(dir / "sparse", {});
  testing::ResizeFile(dir / "sparse", at);
  testing::AppendBytes(dir / "sparse", {'t', 'a', 'i', 'l'});
  InputFile in(dir / "sparse");
  OutputFile out(dir / "dst");
  CopyRange(in, at - 2, 6, out);
  out.Close();
  EXPECT_EQ(ReadBytes(dir / "dst"), (std::vector<std::uint8_t>{0, 0, 't', 'a', 'i', 'l'}));
}

// A sparse file of zeros where the kernel will not copy into the temporary
// folders (tmpfs in /dev/shm): copies from it take the read/write path.
// On Windows every copy takes it, and the file lies in `dir`.
class ZerosElsewhere {
 public:
  // On POSIX the file is made under /dev/shm, so it sits on another file system from the output
  // and the kernel copy cannot be used.
  ZerosElsewhere(const TempFolder& dir, std::int64_t size) {
#ifdef _WIN32
    path_ = dir / "zeros";
#else
    (void)dir;
    // A name of its own: tests running side by side each need theirs.
    char name[] = "/dev/shm/trelvo-zeros-XXXXXX";
    // mkstemp fills in the XXXXXX and creates the file; only the name is kept, so the descriptor
    // is closed.
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot make a file in /dev/shm");
    ::close(fd);
    path_ = name;
#endif
    WriteBytes(path_, {});
    testing::ResizeFile(path_, size);
  }
  // Deleted quietly so the /dev/shm file goes even when a test fails partway.
  ~ZerosElsewhere() { DeleteQuietly(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(CopyRange, FallsBackToReadWriteAndReportsProgressOnLongCopies) {
  TempFolder dir;
  // Two whole chunks and 3 bytes over; this length must give exactly 2 progress calls.
  const ZerosElsewhere zeros(dir, kCopyChunk * 2 + 3);
  InputFile in(zeros.Path());
  OutputFile out(dir / "dst");
  int progress = 0;
  CopyRange(in, 0, kCopyChunk * 2 + 3, out, [&] { ++progress; });
  out.Close();
  EXPECT_EQ(FileLength(dir / "dst"), kCopyChunk * 2 + 3);
  EXPECT_EQ(progress, 2);
}

// Copies side by side fill one output each at its own offset, in the kernel
// or, where it refuses (a source on another file system) or bytes are to be
// seen, through a buffer: each lands where it was sent, the observer sees
// exactly its copy's bytes in order, and the steps add up to the length.
TEST(CopyRangeAt, PutsEachRangeAtItsOffsetAndShowsItsBytes) {
  TempFolder dir;
  const auto data = testing::RandomBytes((5 << 20) + 3);
  WriteBytes(dir / "src", data);
  const std::int64_t zeros = (3 << 20) + 5;
  const ZerosElsewhere zeroFile(dir, zeros);
  const std::int64_t length = static_cast<std::int64_t>(data.size());
  for (bool observed : {false, true}) {
    SCOPED_TRACE(observed ? "observed" : "in the kernel");
    StagedOutput staged(dir / "out");
    InputFile in(dir / "src");
    InputFile zero(zeroFile.Path());
    // The layout of the output: byte 0 from copy 2, then `zeros` zero bytes from copy 1 at offset
    // 1, then all of src at zeros + 1. Copy 3 has length 0 and writes nothing.
    const struct {
      InputFile& in;
      std::int64_t offset, length, at;
    } copies[] = {{in, 0, length, zeros + 1}, {zero, 0, zeros, 1}, {in, 7, 1, 0}, {in, 3, 0, 0}};
    std::vector<std::thread> threads;
    // Both vectors are sized before any thread starts, and each thread touches only slot i, so no
    // lock is needed and nothing is reallocated under a running thread.
    std::vector<std::vector<std::uint8_t>> seen(std::size(copies));
    std::vector<std::int64_t> stepped(std::size(copies), 0);
    for (std::size_t i = 0; i < std::size(copies); ++i) {
      threads.emplace_back([&, i] {
        const ByteObserver observe = [&, i](const std::uint8_t* bytes, std::size_t size) {
          seen[i].insert(seen[i].end(), bytes, bytes + size);
        };
        // An empty ByteObserver stands for no observer: in that round each seen[i] must stay
        // empty.
        CopyRangeAt(copies[i].in, copies[i].offset, copies[i].length, staged.File(), copies[i].at,
                    [&, i](std::int64_t n, std::int64_t) { stepped[i] += n; },
                    observed ? observe : ByteObserver{});
      });
    }
    // All threads are joined before the shared output is committed and read.
    for (auto& thread : threads) thread.join();
    std::vector<std::uint8_t> expected{data[7]};
    expected.insert(expected.end(), static_cast<std::size_t>(zeros), 0);
    expected.insert(expected.end(), data.begin(), data.end());
    // The bytes are read from dir / "out" only after Commit.
    staged.Commit();
    EXPECT_TRUE(ReadBytes(dir / "out") == expected);
    for (std::size_t i = 0; i < std::size(copies); ++i) {
      // Only the first argument of the step callback is summed, and for each copy it must come to
      // that copy's length, 0 included.
      EXPECT_EQ(stepped[i], copies[i].length);
      EXPECT_EQ(static_cast<std::int64_t>(seen[i].size()), observed ? copies[i].length : 0);
    }
    if (observed) {
      // The observer of copy 0 sees all of src, in order, though another thread writes the same
      // output at the same time.
      EXPECT_TRUE(seen[0] == data);
      EXPECT_EQ(seen[2], std::vector<std::uint8_t>{data[7]});
    }
  }
}

// A full disk midway fails the copy with 61, naming the output.
TEST(CopyRangeAt, AFullDiskFailsTheCopy) {
  if (!testing::FileSizeLimit::kAvailable) GTEST_SKIP() << "no file size limit here";
  TempFolder dir;
  WriteBytes(dir / "src", testing::RandomBytes(1 << 20));
  InputFile in(dir / "src");
  for (bool observed : {false, true}) {
    OutputFile out(dir / "dst");
    // A limit of 300000 bytes set after the output is open; a 1 MiB copy at offset 100 must cross
    // it on both the kernel path and the buffered path.
    const testing::FileSizeLimit limit(300000);
    const ByteObserver observe = [](const std::uint8_t*, std::size_t) {};
    try {
      CopyRangeAt(in, 0, 1 << 20, out, 100, {}, observed ? observe : ByteObserver{});
      FAIL() << "the copy went past the limit";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Kind(), FailureKind::NoSpace);
      EXPECT_EQ(failure.Path(), dir / "dst");
    }
  }
}

TEST(CopyRange, FailuresCarryTheirNumberAndPath) {
  TempFolder dir;
  WriteBytes(dir / "short", {1, 2, 3});
  InputFile in(dir / "short");
  {
    OutputFile out(dir / "dst");
    try {
      // The source holds 3 bytes and 10 are asked for: the failure names the source, not the
      // output.
      CopyRange(in, 0, 10, out);
      FAIL() << "a source shorter than asked must fail";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Kind(), FailureKind::EndedEarly);
      EXPECT_EQ(failure.Path(), dir / "short");
    }
  }
}

TEST(CopyRange, AFullDiskFailsWith61AndNamesTheOutput) {
  TempFolder dir;
  WriteBytes(dir / "short", {1, 2, 3});
  if (!testing::FileSizeLimit::kAvailable) {
    GTEST_SKIP() << "no full disk to be had here (Windows has no file-size limit, and Wine cannot "
                    "fill a disk)";
  }
  InputFile in(dir / "short");
  OutputFile full(dir / "full");
  // A limit of 0, so the first byte written fails; the failure must name the output, not the
  // input.
  const testing::FileSizeLimit diskFull(0);
  try {
    CopyRange(in, 0, 3, full);
    FAIL() << "a full disk must fail";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Kind(), FailureKind::NoSpace);
    EXPECT_EQ(failure.Path(), dir / "full");
  }
}

TEST(OutputFile, ReplacesAnExistingFileWholeAndFailsInAMissingFolder) {
  TempFolder dir;
  WriteBytes(dir / "piece", std::vector<std::uint8_t>(100, 7));
  OutputFile out(dir / "piece");
  out.Write("ab", 2);
  out.Close();
  // The old 100 bytes are gone, with no tail kept (unlike WriteAtStart).
  EXPECT_EQ(ReadBytes(dir / "piece"), (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_EQ(FailureKindOf([&] { OutputFile(dir / "no/piece"); }), FailureKind::FolderNotFound);
}

// Whatever holds the name, the output is a new file: another name of a
// replaced file keeps its bytes, and what is not a file is left alone.
TEST(OutputFile, ReplacesItsNameWithANewFileAndRefusesWhatIsNoFile) {
  using Bytes = std::vector<std::uint8_t>;
  TempFolder dir;
  WriteBytes(dir / "precious", {'k', 'e', 'e', 'p'});
  // Where no hard link can be made, this part is skipped and the rest still runs.
  if (testing::MakeHardLink(dir / "precious", dir / "linked.002")) {
    OutputFile out(dir / "linked.002");
    out.Write("new", 3);
    out.Close();
    EXPECT_EQ(ReadBytes(dir / "linked.002"), (Bytes{'n', 'e', 'w'}));
    // The other name still holds the old bytes, so the output made a new file rather than
    // truncating the shared one.
    EXPECT_EQ(ReadBytes(dir / "precious"), (Bytes{'k', 'e', 'e', 'p'}));
  }

  std::vector<std::string> others = {"folder.002"};
  testing::CreateFolder(dir / "folder.002");
#ifndef _WIN32
  // Opening a FIFO to write would wait for a reader for ever.
  ASSERT_EQ(::mkfifo((dir / "fifo.002").c_str(), 0600), 0);
  others.push_back("fifo.002");
#endif
  for (const auto& name : others) {
    SCOPED_TRACE(name);
    try {
      OutputFile out(dir / name);
      FAIL() << "written";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Kind(), FailureKind::NotARegularFile);
      EXPECT_EQ(failure.Path(), dir / name);
      // The refusal comes before anything is opened for writing, which is why a FIFO does not
      // block.
      EXPECT_EQ(failure.Description(), kNotAFile);
    }
    // The folder or FIFO is still there after the refusal.
    EXPECT_EQ(KindOf(dir / name), EntryKind::Other);
  }
}

#ifndef _WIN32
TEST(OutputFile, KeepsTheModeOfTheFileItReplaces) {
  TempFolder dir;
  // 0444 is included: even a read-only file is replaced, and its mode carries over.
  for (const mode_t mode : {0600, 0640, 0444}) {
    SCOPED_TRACE(mode);
    WriteBytes(dir / "piece", {1});
    ASSERT_EQ(::chmod((dir / "piece").c_str(), mode), 0);
    OutputFile out(dir / "piece");
    out.Write("ab", 2);
    out.Close();
    struct stat st {};
    ASSERT_EQ(::stat((dir / "piece").c_str(), &st), 0);
    // Masked with 07777 so only the permission bits are compared, not the file type.
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(ReadBytes(dir / "piece"), (std::vector<std::uint8_t>{'a', 'b'}));
    ::chmod((dir / "piece").c_str(), 0600);
    testing::RemoveFile(dir / "piece");
  }
}
#endif

TEST(WriteAtStart, KeepsTheTailOfALongerFileAndCreatesAMissingOne) {
  TempFolder dir;
  WriteBytes(dir / "long", {9, 9, 9, 9, 9});
  // Only the first 2 of the 5 bytes change: the result is 1, 2, 9, 9, 9.
  WriteAtStart(dir / "long", {1, 2});
  EXPECT_EQ(ReadBytes(dir / "long"), (std::vector<std::uint8_t>{1, 2, 9, 9, 9}));
  // A missing file is created holding just the given bytes.
  WriteAtStart(dir / "new", {1, 2});
  EXPECT_EQ(ReadBytes(dir / "new"), (std::vector<std::uint8_t>{1, 2}));
}

TEST(WriteTextLines, EndsEveryLineWithCrLfAndReplacesTheFile) {
  TempFolder dir;
  WriteBytes(dir / "t.bat", std::vector<std::uint8_t>(50, 'x'));
  WriteTextLines(dir / "t.bat", {"a", "", "b"});
  // The empty middle line still gets its CRLF: 3 lines make 8 bytes.
  const std::string text = "a\r\n\r\nb\r\n";
  EXPECT_EQ(ReadBytes(dir / "t.bat"), std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A companion is never seen half-written: a full disk leaves the old one
// whole and no temporary beside it.
TEST(WriteTextLines, AFullDiskLeavesTheOldFileWhole) {
  if (!testing::FileSizeLimit::kAvailable) GTEST_SKIP() << "no full disk to be had here";
  TempFolder dir;
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(dir / "t.crc", old);
  {
    // A 4-byte limit, where the two lines need 20 bytes; it is lifted at the end of the block,
    // before the folder is checked.
    testing::FileSizeLimit full(4);
    EXPECT_EQ(FailureKindOf([&] { WriteTextLines(dir / "t.crc", {"filename=t", "size=1"}); }),
              FailureKind::NoSpace);
  }
  // Only t.crc is listed, so the failed write left no temporary file behind.
  EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{"t.crc"});
  EXPECT_EQ(ReadBytes(dir / "t.crc"), old);
}

TEST(WriteTextLines, ReplacesALinkOfItsNameAndLeavesTheTargetAlone) {
  TempFolder dir;
  WriteBytes(dir / "important", {'k'});
  if (!testing::MakeSymlink(dir / "important", dir / "t.bat")) GTEST_SKIP() << testing::kNoSymlinks;
  WriteTextLines(dir / "t.bat", {"a"});
  // The link itself is replaced by a regular file, and its target keeps its one byte.
  EXPECT_EQ(KindOf(dir / "t.bat"), EntryKind::File);
  EXPECT_EQ(ReadBytes(dir / "t.bat"), (std::vector<std::uint8_t>{'a', '\r', '\n'}));
  EXPECT_EQ(ReadBytes(dir / "important"), std::vector<std::uint8_t>{'k'});
}

TEST(MakeFolder, MakesOneLevelAndReportsAnExistingFolderAs75) {
  TempFolder dir;
  // A trailing separator is accepted.
  MakeFolder(dir / "new/");
  EXPECT_TRUE(testing::Exists(dir / "new"));
  EXPECT_EQ(FailureKindOf([&] { MakeFolder(dir / "new"); }), FailureKind::Exists);
  // Only one level is made: a missing parent fails rather than being created.
  EXPECT_EQ(FailureKindOf([&] { MakeFolder(dir / "a/b"); }), FailureKind::FolderNotFound);
}

TEST(DeleteEvenIfReadOnly, DeletesThatVeryNameAndLeavesALinksTargetAsItIs) {
  TempFolder dir;
  WriteBytes(dir / "ro", {1});
  testing::MakeReadOnly(dir / "ro");
  // Read-only does not stop the delete.
  DeleteEvenIfReadOnly(dir / "ro");
  EXPECT_FALSE(testing::Exists(dir / "ro"));
  // A second delete of the same name fails with NotFound rather than passing quietly.
  EXPECT_EQ(FailureKindOf([&] { DeleteEvenIfReadOnly(dir / "ro"); }), FailureKind::NotFound);

  WriteBytes(dir / "target", {2});
  testing::MakeReadOnly(dir / "target");
  if (!testing::MakeSymlink(dir / "target", dir / "link")) GTEST_SKIP() << testing::kNoSymlinks;
  // Only the link goes; its target keeps its bytes and stays read-only.
  DeleteEvenIfReadOnly(dir / "link");
  EXPECT_FALSE(testing::Exists(dir / "link"));
  EXPECT_EQ(ReadBytes(dir / "target"), std::vector<std::uint8_t>{2});
  EXPECT_TRUE(testing::IsReadOnly(dir / "target"));
}

// Only a regular file (also through a link) is a destination to replace.
TEST(WhatIsAt, TellsRegularFilesFromEverythingElse) {
  TempFolder dir;
  WriteBytes(dir / "file", {1});
  testing::CreateFolder(dir / "folder");
  EXPECT_EQ(WhatIsAt(dir / "file"), PathHolds::RegularFile);
  EXPECT_EQ(WhatIsAt(dir / "folder"), PathHolds::SomethingElse);
  EXPECT_EQ(WhatIsAt(dir / "missing"), PathHolds::Nothing);
  // A path under a missing folder is Nothing too, not a failure.
  EXPECT_EQ(WhatIsAt(dir / "missing/deeper"), PathHolds::Nothing);
#ifdef _WIN32
  EXPECT_EQ(WhatIsAt(dir / "NUL"), PathHolds::SomethingElse);  // the device in every folder
#else
  EXPECT_EQ(WhatIsAt("/dev/null"), PathHolds::SomethingElse);
#endif
  if (!testing::MakeSymlink(dir / "file", dir / "to-file")) GTEST_SKIP() << testing::kNoSymlinks;
  ASSERT_TRUE(testing::MakeSymlink(dir / "folder", dir / "to-folder"));
  ASSERT_TRUE(testing::MakeSymlink(dir / "nowhere", dir / "dangling"));
  EXPECT_EQ(WhatIsAt(dir / "to-file"), PathHolds::RegularFile);
  EXPECT_EQ(WhatIsAt(dir / "to-folder"), PathHolds::SomethingElse);
  // Links are followed, so a link to nowhere reads as Nothing, while a link to a folder is
  // SomethingElse.
  EXPECT_EQ(WhatIsAt(dir / "dangling"), PathHolds::Nothing);
}

TEST(RemoveEmptyFolder, RemovesOnlyAnEmptyFolder) {
  TempFolder dir;
  testing::CreateFolder(dir / "empty");
  testing::CreateFolder(dir / "full");
  WriteBytes(dir / "full/file", {1});
  // A trailing separator is accepted here too.
  RemoveEmptyFolder(dir / "empty/");
  // A folder that is not empty, or a missing one, is left as it is, with no failure.
  RemoveEmptyFolder(dir / "full");
  RemoveEmptyFolder(dir / "missing");
  EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{"full"});
  EXPECT_EQ(ReadBytes(dir / "full/file"), std::vector<std::uint8_t>{1});
}

TEST(SameFile, SeesThroughHardAndSymbolicLinks) {
  TempFolder dir;
  WriteBytes(dir / "a", {1});
  WriteBytes(dir / "b", {1});
  ASSERT_TRUE(testing::MakeHardLink(dir / "a", dir / "hard"));
  EXPECT_TRUE(SameFile(dir / "a", dir / "hard"));
  EXPECT_FALSE(SameFile(dir / "a", dir / "b"));
  // A missing file compares as not the same rather than failing.
  EXPECT_FALSE(SameFile(dir / "a", dir / "missing"));
  if (!testing::MakeSymlink(dir / "a", dir / "soft")) GTEST_SKIP() << testing::kNoSymlinks;
  EXPECT_TRUE(SameFile(dir / "soft", dir / "a"));
}

#ifndef _WIN32
TEST(FailureFromErrno, MapsSystemErrorsToTheKindsHandlersTest) {
  const struct {
    int error;
    bool creating;
    FailureKind kind;
  } cases[] = {
      {ENOENT, false, FailureKind::NotFound},      {ENOENT, true, FailureKind::FolderNotFound},
      {ENOTDIR, false, FailureKind::NotAFolder},   {ENOSPC, false, FailureKind::NoSpace},
      {EDQUOT, false, FailureKind::NoSpace},       {EACCES, false, FailureKind::Permission},
      {EROFS, false, FailureKind::Permission},     {EEXIST, false, FailureKind::Exists},
      {EISDIR, false, FailureKind::NotARegularFile}, {ENAMETOOLONG, false, FailureKind::NameTooLong},
      {EBUSY, false, FailureKind::Busy},           {EINTR, false, FailureKind::Interrupted},
      {ENOMEM, false, FailureKind::OutOfMemory},   {EIO, false, FailureKind::DeviceError},
      {ENOMEDIUM, false, FailureKind::NotReady},
  };
  for (const auto& c : cases) {
    const Failure failure = FailureFromErrno(c.error, "/x", c.creating);
    EXPECT_EQ(failure.Kind(), c.kind) << "errno " << c.error;
    EXPECT_EQ(failure.Path(), "/x");
    // The system's own code and words travel with the kind.
    EXPECT_EQ(failure.SystemCode(), c.error);
    EXPECT_EQ(failure.SystemText(), std::strerror(c.error));
    EXPECT_FALSE(failure.Description().empty());
  }
}
#endif

TEST(ExecutableFolder, IsTheFolderOfThisTestProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  // The folder is given without a trailing separator.
  EXPECT_NE(folder.back(), kSeparator);
#ifdef _WIN32
  EXPECT_GT(FileLength(folder + "\\platform_tests.exe"), 0);
#else
  EXPECT_GT(FileLength(folder + "/platform_tests"), 0);
#endif
}

// A package (or cmake --install) puts share/trelvo/installed in the prefix
// above the programs' folder; nothing else makes a program count as installed.
TEST(InstalledProgram, IsToldByTheMarkAboveTheProgramsFolder) {
  testing::TempFolder prefix;
  testing::CreateFolder(prefix / "bin");
  // prefix.Path() ends in a separator, so adding "bin" gives the programs' folder in the form
  // ExecutableFolder returns.
  const std::string bin = prefix.Path() + "bin";  // as ExecutableFolder gives it
  EXPECT_EQ(InstallMarker(bin), prefix / "share/trelvo/installed");
  EXPECT_FALSE(InstalledProgram(bin));  // unpacked: no mark

  testing::CreateFolder(prefix / "share");
  testing::CreateFolder(prefix / "share/trelvo");
  testing::CreateFolder(prefix / "share/trelvo/installed");
  EXPECT_FALSE(InstalledProgram(bin));  // a folder of that name is no mark
  // The folder is removed so a file of the same name can take its place.
  RemoveEmptyFolder(prefix / "share/trelvo/installed");

  testing::WriteBytes(prefix / "share/trelvo/installed", {'x'});
  EXPECT_TRUE(InstalledProgram(bin));
  // Only the folder of the programs counts: the prefix itself, or a folder
  // beside bin, does not.
  testing::CreateFolder(prefix / "share/bin");
  EXPECT_FALSE(InstalledProgram(prefix / "share/bin"));
  EXPECT_FALSE(InstalledProgram(prefix.Path().substr(0, prefix.Path().size() - 1)));
}

TEST(FullPath, TakesARelativePathFromTheCurrentFolder) {
  testing::TempFolder dir;
  const std::string absolute = dir / "x.001";
  EXPECT_EQ(FullPath(absolute), absolute);
  std::string here = CurrentFolder();
  // CurrentFolder is taken either with or without a trailing separator; one is added so the
  // expected paths join the same way.
  if (here.back() != kSeparator) here += kSeparator;
  // A relative name is joined to the current folder, while an absolute one comes back unchanged.
  EXPECT_EQ(FullPath("x.001"), here + "x.001");
  EXPECT_EQ(FullPath(testing::Native("sub/x.001")), here + testing::Native("sub/x.001"));
}

}  // namespace
}  // namespace trelvo::platform
