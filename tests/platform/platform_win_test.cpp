// What only Windows has: its error codes, drive letters, paths longer than
// the classic limit, files held open by another program, its wildcards, and
// its byte-range locks.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#undef DeleteFile
#undef FindFirstFile

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/staged_output.h"
#include "platform/removable_volume.h"
#include "platform/series_lock.h"
#include "platform/volumes.h"
#include "tests/support/failure_number.h"
#include "tests/support/temp_folder.h"

namespace trelvo::platform {
namespace {

using testing::FailureKindOf;
using testing::ReadBytes;
using testing::TempFolder;
using testing::Wide;
using testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

TEST(FailureKindFromWin32, MapsSystemErrorsToTheKindsHandlersTest) {
  const struct {
    DWORD error;
    FailureKind kind;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, FailureKind::NotFound},
      {ERROR_PATH_NOT_FOUND, FailureKind::FolderNotFound},
      {ERROR_ACCESS_DENIED, FailureKind::Permission},
      {ERROR_WRITE_PROTECT, FailureKind::Permission},
      {ERROR_SHARING_VIOLATION, FailureKind::Permission},
      {ERROR_ALREADY_EXISTS, FailureKind::Exists},
      {ERROR_FILE_EXISTS, FailureKind::Exists},
      {ERROR_DIRECTORY, FailureKind::NotARegularFile},
      {ERROR_FILENAME_EXCED_RANGE, FailureKind::NameTooLong},
      {ERROR_INVALID_NAME, FailureKind::InvalidName},
      {ERROR_DISK_FULL, FailureKind::NoSpace},
      {ERROR_HANDLE_DISK_FULL, FailureKind::NoSpace},
      {1295 /* ERROR_DISK_QUOTA_EXCEEDED */, FailureKind::NoSpace},
      {ERROR_NOT_ENOUGH_MEMORY, FailureKind::OutOfMemory},
      {ERROR_OUTOFMEMORY, FailureKind::OutOfMemory},
      {ERROR_CRC, FailureKind::DeviceError},
      {ERROR_GEN_FAILURE, FailureKind::DeviceError},
      {ERROR_NOT_READY, FailureKind::NotReady},
      {ERROR_NO_MEDIA_IN_DRIVE, FailureKind::NotReady},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureKindFromWin32(c.error), c.kind) << c.error;
}

// Another program (here: a handle of our own) holds the file open without
// letting others delete or write it, as an open editor or player does.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path) {
    handle_ = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~HeldOpen() { ::CloseHandle(handle_); }
  bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(FilesInUse, CannotBeDeletedOrReplacedAndSay70) {
  TempFolder dir;
  WriteBytes(dir / "busy", {1, 2, 3});
  WriteBytes(dir / "new", {9});
  const HeldOpen busy(dir / "busy");
  ASSERT_TRUE(busy.Held());
  EXPECT_EQ(FailureKindOf([&] { DeleteFile(dir / "busy"); }), FailureKind::Permission);
  EXPECT_EQ(FailureKindOf([&] { OutputFile out(dir / "busy"); }), FailureKind::Permission);
  EXPECT_EQ(FailureKindOf([&] {
              StagedOutput staged(dir / "busy");
              staged.Commit();
            }),
            FailureKind::Permission);
  EXPECT_EQ(ListMatchingFiles(dir.Path(), ".trelvo-join-*"), Names{}) << "no temporary stays";
  // Reading alongside is fine: our inputs share everything.
  EXPECT_EQ(ReadFirstBytes(dir / "busy", 10), (Bytes{1, 2, 3}));
  EXPECT_EQ(ReadBytes(dir / "new"), Bytes{9});
}

// Windows has no unnamed files: a join writes a named temporary, marked
// hidden and system, that only its writer can delete while it lives. One
// left by a killed writer goes with the next join in that folder; one still
// being written stays, and so does a file merely named like one.
TEST(StagedOutput, ALeftoverGoesWithTheNextJoinAndALiveOneStays) {
  TempFolder dir;
  WriteBytes(dir / ".trelvo-join-dead01", Bytes(10, 1));
  ASSERT_TRUE(::SetFileAttributesW(Wide(dir / ".trelvo-join-dead01").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  WriteBytes(dir / ".trelvo-join-mine01", Bytes(4, 2));
  std::optional<StagedOutput> live(std::in_place, dir / "first");
  ASSERT_EQ(ListMatchingFiles(dir.Path(), ".trelvo-join-*").size(), 2u)
      << "the dead one went when the first join began";
  {
    StagedOutput second(dir / "second");
    EXPECT_EQ(ListMatchingFiles(dir.Path(), ".trelvo-join-*").size(), 3u) << "the live one stays";
    second.File().Write("2", 1);
    second.Commit();
  }
  live->File().Write("1", 1);
  live->Commit();
  live.reset();
  EXPECT_EQ(ListMatchingFiles(dir.Path(), "*"), (Names{".trelvo-join-mine01", "first", "second"}));
  EXPECT_EQ(ReadBytes(dir / "first"), Bytes{'1'});
  EXPECT_EQ(ReadBytes(dir / ".trelvo-join-mine01"), Bytes(4, 2));
  for (const char* name : {"first", "second"}) {
    const DWORD attributes = ::GetFileAttributesW(Wide(dir / name).c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u) << name;
  }
}

// A read-only destination is replaced all the same and its replacement is
// read-only again; a replace that fails leaves it read-only as it was.
TEST(StagedOutput, ReplacesAReadOnlyDestinationAndKeepsItReadOnly) {
  TempFolder dir;
  const std::wstring out = Wide(dir / "out");
  WriteBytes(dir / "out", {'o'});
  ASSERT_TRUE(::SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_READONLY));
  {
    StagedOutput staged(dir / "out");
    staged.File().Write("new", 3);
    staged.Commit();
  }
  EXPECT_EQ(ReadBytes(dir / "out"), (Bytes{'n', 'e', 'w'}));
  DWORD attributes = ::GetFileAttributesW(out.c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u);
  {
    const HeldOpen busy(dir / "out");
    ASSERT_TRUE(busy.Held());
    EXPECT_EQ(FailureKindOf([&] {
                StagedOutput staged(dir / "out");
                staged.Commit();
              }),
              FailureKind::Permission);
  }
  EXPECT_EQ(ReadBytes(dir / "out"), (Bytes{'n', 'e', 'w'}));
  attributes = ::GetFileAttributesW(out.c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  ::SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A hidden file gives way to a new file that is hidden as it was. (A
// read-only one is refused with 70 on Windows, which does not delete it.)
TEST(OutputFile, ReplacesAHiddenFileWhole) {
  TempFolder dir;
  WriteBytes(dir / "hidden.001", Bytes(100, 7));
  ASSERT_TRUE(::SetFileAttributesW(Wide(dir / "hidden.001").c_str(), FILE_ATTRIBUTE_HIDDEN));
  {
    OutputFile out(dir / "hidden.001");
    out.Write("ab", 2);
    out.Close();
  }
  EXPECT_EQ(ReadBytes(dir / "hidden.001"), (Bytes{'a', 'b'}));
  // The new file takes the old one's place as it was: hidden.
  const DWORD attributes = ::GetFileAttributesW(Wide(dir / "hidden.001").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(Paths, TakeForwardSlashesAsSeparators) {
  TempFolder dir;
  MakeFolder(dir.Path() + "sub/");
  WriteTextLines(dir.Path() + "sub/a.001", {"x"});
  EXPECT_EQ(FileLength(dir.Path() + "sub/a.001"), 3);
  EXPECT_EQ(LookUpFile(dir.Path() + "sub/a.001"), "a.001");
  EXPECT_EQ(FindFirstFile(dir.Path() + "sub/*.001"), "a.001");
  EXPECT_TRUE(SameFile(dir.Path() + "sub/a.001", dir / "sub/a.001"));
  EXPECT_EQ(NativePath("C:/data/clip.avi"), "C:\\data\\clip.avi");
}

// Folders nested beyond MAX_PATH (260) work for every file service.
TEST(Paths, LongerThanTheClassicLimitWork) {
  TempFolder dir;
  std::string folder = dir.Path();
  for (int level = 0; level < 8; ++level) {
    folder += std::string(40, static_cast<char>('a' + level)) + "\\";
    MakeFolder(folder);
  }
  ASSERT_GT(folder.size(), 330u);
  const Bytes data = testing::RandomBytes(5000);
  {
    OutputFile out(folder + "长的名字.bin");
    out.Write(data.data(), data.size());
    out.Close();
  }
  EXPECT_EQ(FileLength(folder + "长的名字.bin"), 5000);
  EXPECT_EQ(FindFirstFile(folder + "*.bin"), "长的名字.bin");
  EXPECT_EQ(ListMatchingFiles(folder, "*"), Names{"长的名字.bin"});
  {
    InputFile in(folder + "长的名字.bin");
    StagedOutput staged(folder + "copy.bin");
    CopyRange(in, 0, 5000, staged.File());
    staged.Commit();
  }
  EXPECT_EQ(ReadFirstBytes(folder + "copy.bin", 6000), data);
  EXPECT_TRUE(IsInsideFolder(folder + "copy.bin", dir.Path()));
  EXPECT_EQ(WhatIsAt(folder + "copy.bin"), PathHolds::RegularFile);
  SyncFile(folder + "copy.bin");
  DeleteEvenIfReadOnly(folder + "copy.bin");
  DeleteFile(folder + "长的名字.bin");
  EXPECT_EQ(ListMatchingFiles(folder, "*"), Names{});
}

TEST(Wildcards, MatchRealNamesOnlyAndIgnoreCase) {
  TempFolder dir;
  for (const char* name : {"clip.avi.0012", "Clip.AVI.001", "a[1].001", "readme"}) {
    WriteBytes(dir / name, {1});
  }
  // The system's own matching would find "clip.avi.0012" through its 8.3 name.
  EXPECT_EQ(ListMatchingFiles(dir.Path(), "*.001"), (Names{"Clip.AVI.001", "a[1].001"}));
  EXPECT_EQ(FindFirstFile(dir / "clip.avi.0??"), "Clip.AVI.001");
  EXPECT_EQ(FindFirstFile(dir / "a[1].*"), "a[1].001");
  EXPECT_EQ(FindFirstFile(dir / "*.*"), "Clip.AVI.001");
  EXPECT_EQ(ListMatchingFiles(dir.Path(), "read?e"), Names{"readme"});
}

TEST(Volumes, AreDriveLettersAndHoldPathsRegardlessOfCase) {
  const Names roots = VolumeRoots();
  ASSERT_FALSE(roots.empty());
  EXPECT_NE(std::find(roots.begin(), roots.end(), "C:\\"), roots.end());
  for (const auto& root : roots) {
    ASSERT_EQ(root.size(), 3u) << root;
    EXPECT_EQ(root.substr(1), ":\\");
  }
  const Names table{"C:\\", "D:\\", "D:\\Films"};
  EXPECT_EQ(VolumeOf("c:\\windows", table), "C:\\");
  EXPECT_EQ(VolumeOf("D:/films/a.avi", table), "D:\\Films");
  EXPECT_EQ(VolumeOf("D:\\Films2\\a.avi", table), "D:\\");
  EXPECT_EQ(VolumeOf("E:\\x", table), "");
  EXPECT_EQ(CurrentFolder().substr(1, 2), ":\\");
}

// A program anywhere in Program Files (either of them) is installed; the
// folders are the system's, read as their variables name them.
TEST(InstalledProgram, IsAnyProgramInsideProgramFiles) {
  TempFolder dir;
  MakeFolder(dir / "Programs");
  MakeFolder(dir / "Programs (x86)");
  const std::wstring programs = Wide(dir / "Programs"), x86 = Wide(dir / "Programs (x86)");
  struct Variable {
    const wchar_t* name;
    std::optional<std::wstring> was;
  } variables[] = {{L"ProgramFiles", {}}, {L"ProgramFiles(x86)", {}}, {L"ProgramW6432", {}}};
  for (auto& v : variables) {
    if (const wchar_t* value = ::_wgetenv(v.name)) v.was = value;
  }
  ::_wputenv_s(L"ProgramW6432", L"");
  ::_wputenv_s(L"ProgramFiles", (programs + L"\\").c_str());
  ::_wputenv_s(L"ProgramFiles(x86)", x86.c_str());

  struct Case {
    std::string folder;
    bool installed;
  } cases[] = {
      {dir / "Programs\\Trelvo", true},
      {dir / "Programs\\Tools\\Trelvo", true},
      {dir / "Programs", true},
      {dir / "PROGRAMS\\trelvo", true},                // letters in any case
      {dir.Path() + "Programs/Trelvo", true},          // '/' taken as '\\'
      {dir / "Programs (x86)\\Trelvo", true},
      {dir / "Programs Extra\\Trelvo", false},         // a name that only starts alike
      {dir / "Trelvo", false},
      {dir.Path().substr(0, dir.Path().size() - 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(InstalledProgram(c.folder), c.installed) << c.folder;

  for (const auto& v : variables) ::_wputenv_s(v.name, v.was ? v.was->c_str() : L"");
}

TEST(FullPath, KnowsTheCurrentDrivesRoot) {
  const std::string here = CurrentFolder();
  EXPECT_EQ(FullPath("\\x.001"), here.substr(0, 3) + "x.001");
  EXPECT_EQ(FullPath("D:/films/x.001"), "D:\\films\\x.001");
}

// Drive A: is the removable volume where it is a floppy drive; the test
// script gives its Wine prefix one (TRELVO_WINE_FLOPPY names the folder
// behind it).
TEST(SystemRemovableVolume, IsDriveAWhenItIsAFloppyDrive) {
  const char* floppy = std::getenv("TRELVO_WINE_FLOPPY");
  if (floppy == nullptr) GTEST_SKIP() << "no floppy drive A: set up (script/test makes one in Wine)";
  SystemRemovableVolume volume;
  EXPECT_EQ(volume.Root(), "A:\\");
  EXPECT_GT(volume.FreeBytes(), 0);
  const std::string piece = volume.Root() + "trelvo-probe.001";
  WriteTextLines(piece, {"on the floppy"});
  EXPECT_EQ(FileLength(piece), 15);
  DeleteFile(piece);
}

// A named folder is the volume while it holds one: a drive or mounted
// folder with a medium, or a folder on a removable drive. A plain folder on
// a fixed disk is no disk.
TEST(SystemRemovableVolume, ANamedFolderCountsOnlyWhileItHoldsAVolume) {
  TempFolder dir;
  const std::string folder = dir.Path().substr(0, dir.Path().size() - 1);
  SystemRemovableVolume named(folder, [](const std::string&) { return true; });
  EXPECT_EQ(named.Root(), dir.Path());
  EXPECT_GT(named.FreeBytes(), 0);
  EXPECT_FALSE(HoldsAVolume(folder));
  EXPECT_EQ(SystemRemovableVolume(folder).Root(), "");
  EXPECT_TRUE(HoldsAVolume("C:\\"));
  EXPECT_FALSE(HoldsAVolume("Q:\\no\\such\\drive"));
  EXPECT_EQ(FreeBytesOf("Q:\\no\\such\\drive\\"), 0);
}

// LockFileEx locks belong to a handle, so two locks of one process conflict
// as those of two processes do. The lock file is hidden, one for names that
// differ in case only (one series here), and goes with its last holder.
TEST(SeriesLock, ConflictsAsWritersAndReadersDoAndGoesWithTheLastHolder) {
  EXPECT_EQ(SeriesLockName("Movie.ISO"), SeriesLockName("movie.iso"));
  const struct {
    LockMode held;
    LockMode wanted;
    bool takes;
  } cases[] = {
      {LockMode::Exclusive, LockMode::Exclusive, false},
      {LockMode::Exclusive, LockMode::Shared, false},
      {LockMode::Shared, LockMode::Exclusive, false},
      {LockMode::Shared, LockMode::Shared, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.held) * 2 + static_cast<int>(c.wanted));
    TempFolder dir;
    auto held = SeriesLock::TryTake(dir.Path(), "Movie.iso", c.held);
    ASSERT_TRUE(held && held->HoldsFile());
    const std::string file = dir / SeriesLockName("movie.iso");
    EXPECT_NE(::GetFileAttributesW(Wide(file).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    auto wanted = SeriesLock::TryTake(dir.Path(), "movie.iso", c.wanted);
    EXPECT_EQ(wanted.has_value(), c.takes);
    EXPECT_TRUE(SeriesLock::TryTake(dir.Path(), "movie.is", LockMode::Exclusive).has_value());
    held.reset();
    if (wanted) {
      EXPECT_EQ(ListMatchingFiles(dir.Path(), "*"), Names{SeriesLockName("movie.iso")});
      wanted.reset();
    }
    EXPECT_EQ(ListMatchingFiles(dir.Path(), "*"), Names{});
    EXPECT_TRUE(SeriesLock::TryTake(dir.Path(), "movie.iso", c.wanted).has_value());
  }
}

// Another process holding a series lock: this test program run again with
// the lock to take in TRELVO_SERIES_LOCK_HOLDER ("E" or "S", then the
// folder, then the base name, a line each). It says "lock:L" (taken) or
// "lock:B" (busy) and holds the lock until its input ends.
TEST(SeriesLockHolder, HoldsALockUntilItsInputEnds) {
  const char* wanted = std::getenv("TRELVO_SERIES_LOCK_HOLDER");
  if (wanted == nullptr) GTEST_SKIP() << "the child of another test only";
  const std::string text = wanted;
  const auto first = text.find('\n');
  const auto second = text.find('\n', first + 1);
  auto lock = SeriesLock::TryTake(text.substr(first + 1, second - first - 1), text.substr(second + 1),
                                  text[0] == 'E' ? LockMode::Exclusive : LockMode::Shared);
  std::printf("lock:%c\n", lock ? 'L' : 'B');
  std::fflush(stdout);
  char byte;
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
}

class LockHolder {
 public:
  LockHolder(const std::string& folder, const std::string& base, LockMode mode) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr;
    HANDLE childOut = nullptr;
    if (!::CreatePipe(&childIn, &input_, &inherit, 0) ||
        !::CreatePipe(&output_, &childOut, &inherit, 0)) {
      throw std::runtime_error("pipe");
    }
    ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    const std::string wanted = std::string(mode == LockMode::Exclusive ? "E" : "S") + "\n" +
                               folder + "\n" + base;
    ::SetEnvironmentVariableW(L"TRELVO_SERIES_LOCK_HOLDER", Wide(wanted).c_str());
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_filter=SeriesLockHolder.HoldsALockUntilItsInputEnds";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = childOut;
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(L"TRELVO_SERIES_LOCK_HOLDER", nullptr);
    ::CloseHandle(childIn);
    ::CloseHandle(childOut);
    if (!started) throw std::runtime_error("CreateProcessW");
    ::CloseHandle(process.hThread);
    process_ = process.hProcess;
    // Its word comes after GoogleTest's own lines.
    std::string said;
    char byte;
    DWORD got = 0;
    while (said.find("lock:") == std::string::npos || said.size() < said.find("lock:") + 6) {
      if (!::ReadFile(output_, &byte, 1, &got, nullptr) || got == 0) break;
      said += byte;
    }
    const auto at = said.find("lock:");
    result_ = at == std::string::npos || at + 5 >= said.size() ? '?' : said[at + 5];
  }
  ~LockHolder() { Kill(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Holds() const { return result_ == 'L'; }
  bool FoundItBusy() const { return result_ == 'B'; }
  void LetGo() { End(false); }
  void Kill() { End(true); }

 private:
  void End(bool kill) {
    if (process_ == nullptr) return;
    if (kill) ::TerminateProcess(process_, 9);
    ::CloseHandle(input_);
    // Drained, so that the child never waits to write.
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(output_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    ::WaitForSingleObject(process_, INFINITE);
    ::CloseHandle(output_);
    ::CloseHandle(process_);
    process_ = nullptr;
  }

  HANDLE process_ = nullptr;
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  char result_ = 0;
};

// Across processes as within one; a holder that is killed frees the series
// at once, and the file it leaves goes with the next holder.
TEST(SeriesLock, AnotherProcessHoldsItUntilItLetsGoOrIsKilled) {
  TempFolder dir;
  {
    LockHolder writer(dir.Path(), "s", LockMode::Exclusive);
    ASSERT_TRUE(writer.Holds());
    EXPECT_FALSE(SeriesLock::TryTake(dir.Path(), "s", LockMode::Shared).has_value());
    LockHolder second(dir.Path(), "s", LockMode::Shared);
    EXPECT_TRUE(second.FoundItBusy());
    writer.Kill();
  }
  EXPECT_EQ(ListMatchingFiles(dir.Path(), "*"), Names{SeriesLockName("s")});
  {
    auto reader = SeriesLock::TryTake(dir.Path(), "s", LockMode::Shared);
    ASSERT_TRUE(reader.has_value());
    LockHolder other(dir.Path(), "s", LockMode::Shared);
    EXPECT_TRUE(other.Holds());
    reader.reset();
    EXPECT_FALSE(SeriesLock::TryTake(dir.Path(), "s", LockMode::Exclusive).has_value());
    other.LetGo();
  }
  EXPECT_EQ(ListMatchingFiles(dir.Path(), "*"), Names{});
}

}  // namespace
}  // namespace trelvo::platform
