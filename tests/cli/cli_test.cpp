/*
 * Exercises trelvo-cli's split, join and verify commands from the outside, checking exit statuses,
 * the exact words on the standard streams, and the files each run leaves. Most tests go through
 * RunCli, which calls RunCommand in this process with all three streams bound to files in a fresh
 * temporary folder and reads them back afterwards. Tests of signals, kills, closed streams and
 * peak memory instead fork and exec the built program at TRELVO_CLI_PATH. Each test works in its
 * own TempFolder and compares folder listings or Snapshot maps taken before and after a run, so a
 * refused or failed command is shown to have written nothing.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "app/cli_args.h"
#include "app/cli_commands.h"
#include "app/cli_window.h"
#include "core/error_numbers.h"
#include "core/join_destination.h"
#include "core/series.h"
#include "core/series_guard.h"
#include "core/split_messages.h"
#include "platform/files.h"
#include "platform/version.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"
#ifndef _WIN32
#include "tests/support/lock_holder.h"
#endif

namespace trelvo::cli {
namespace {

// Each lone CR and each CR LF pair becomes one LF, so "a\rb\r\nc" gives three lines and the CR LF
// pair does not leave an empty line between b and c.
TEST(TerminalText, TurnsMessageLineBreaksIntoNewlines) {
  EXPECT_EQ(TerminalText("a\rb\r\nc"), "a\nb\nc");
}

// The CRC-32 as zlib, not our code, computes it.
std::string ZlibCrcText(const std::vector<std::uint8_t>& data) {
  // Nine bytes: eight hex digits and the terminating NUL that snprintf always writes.
  char text[9];
  // %08lX gives upper-case hex padded with zeros to eight digits, the form the tests expect the
  // program to print; the length is cast to zlib's uInt, so data is kept well below that type's
  // range.
  std::snprintf(text, sizeof text, "%08lX", crc32(0, data.data(), static_cast<uInt>(data.size())));
  return text;
}

// Runs trelvo-cli with its output captured.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// Reads the capture from its first byte to its end, whatever the current position: RunCommand
// leaves the stream at the end of what it wrote, so without the rewind nothing would be read.
std::string Slurp(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  return text;
}

// Captures live in a folder of their own: std::tmpfile() on Windows names its
// files from the tick count in the shared temporary folder and can fail (NULL)
// while another test process crowds it.
struct CloseFile {
  // std::unique_ptr calls its deleter only for a non-null pointer, so fclose never receives NULL.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Capture = std::unique_ptr<std::FILE, CloseFile>;

// Opens path for reading and writing, creating it or emptying it; on Windows the path goes through
// testing::Wide for _wfopen. A failure throws instead of returning NULL, so RunCommand is never
// handed a null stream.
Capture OpenCapture(const std::string& path) {
#ifdef _WIN32
  std::FILE* file = _wfopen(testing::Wide(path).c_str(), L"w+b");
#else
  std::FILE* file = std::fopen(path.c_str(), "w+b");
#endif
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  return Capture(file);
}

// Runs one command in this process with its three streams redirected to files. input is written
// with fputs, so it ends at its first NUL byte; holdsAVolume lets a test decide which folders
// count as a mounted disk. The captures are declared after the folder, so they are closed before
// the folder is removed when the function returns.
CliRun RunCli(const std::vector<std::string>& args, const std::string& input = {},
              const platform::VolumeCheck& holdsAVolume = platform::HoldsAVolume) {
  const testing::TempFolder captures;
  const Capture out = OpenCapture(captures / "out");
  const Capture err = OpenCapture(captures / "err");
  const Capture in = OpenCapture(captures / "in");
  std::fputs(input.c_str(), in.get());
  // Back to the start, so RunCommand reads the input from its first byte rather than from the end
  // where fputs left it.
  std::rewind(in.get());
  const int status = RunCommand(args, out.get(), err.get(), in.get(), holdsAVolume);
  return {status, Slurp(out.get()), Slurp(err.get())};
}

TEST(TrelvoCliSplit, SplitsIntoTheSourceFolderOrTheChosenOne) {
  testing::TempFolder dir;
  const auto data = testing::RandomBytes(5000);
  testing::WriteBytes(dir / "f.bin", data);

  // 5000 random bytes at 2K (2048) give pieces of 2048, 2048 and 904 bytes, so f.bin.003 holds
  // 5000 - 4096 = 904; --batch adds f.bin.bat beside the pieces in the source's own folder.
  CliRun run = RunCli({"split", dir / "f.bin", "--size", "2K", "--batch"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "分割完毕！\n");
  EXPECT_EQ(testing::ReadBytes(dir / "f.bin.003").size(), 5000u - 4096u);
  EXPECT_TRUE(testing::Exists(dir / "f.bin.bat"));

  testing::TempFolder to;
  // At 4000 bytes the same source makes two pieces, 4000 and 1000 bytes; the folder to/new does
  // not exist yet and is made, and --delete-source removes the source once the series is written.
  run = RunCli({"split", dir / "f.bin", "--size", "4000", "--to", to / "new", "--delete-source"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  // No .bat in this listing: this run has no --batch, while the .crc and .sfv companions are
  // written by default.
  EXPECT_EQ(testing::ListFolder(to / "new"),
            (std::vector<std::string>{"f.bin.001", "f.bin.002", "f.bin.crc", "f.bin.sfv"}));
  EXPECT_FALSE(testing::Exists(dir / "f.bin"));
}

// A split that ends without a series leaves no folder of its making behind;
// a folder that was there stays.
TEST(TrelvoCliSplit, AFailedSplitRemovesTheFolderItMade) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "empty", {});
  testing::WriteBytes(dir / "f.bin", testing::RandomBytes(5000));
  // Each case ends its arguments with --to, so the loop can append first a folder that does not
  // exist and then one that does.
  const struct {
    const char* what;
    std::vector<std::string> args;  // the folder follows
    std::string input;
    bool diskFull;
  } cases[] = {
      {"an empty source", {"split", dir / "empty", "--size", "1K", "--to"}, "", false},
      {"an empty stream", {"split", "-", "--size", "1K", "--name", "s", "--to"}, "", false},
      {"a full disk", {"split", dir / "f.bin", "--size", "1K", "--to"}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The full-disk case needs FileSizeLimit; where it is not available that case is left out
    // instead of failing.
    if (c.diskFull && !testing::FileSizeLimit::kAvailable) continue;
    testing::TempFolder to;
    std::vector<std::string> args = c.args;
    args.push_back(to / "new");
    CliRun run;
    {
      // The limit exists only inside this block, so the checks below run without it; 100 bytes is
      // less than a single 1K piece.
      std::optional<testing::FileSizeLimit> full;
      if (c.diskFull) full.emplace(100);
      run = RunCli(args, c.input);
    }
    EXPECT_EQ(run.status, kExitFailed) << run.err;
    // The split made to/new and must have removed it again: the temporary root is empty.
    EXPECT_EQ(testing::ListFolder(to.Path()), std::vector<std::string>{});

    // Second pass: the same command aimed at a folder that existed before the run, which has to
    // survive the failure.
    testing::CreateFolder(to / "kept");
    args.back() = to / "kept";
    {
      std::optional<testing::FileSizeLimit> full;
      if (c.diskFull) full.emplace(100);
      run = RunCli(args, c.input);
    }
    EXPECT_EQ(run.status, kExitFailed) << run.err;
    EXPECT_EQ(testing::ListFolder(to.Path()), std::vector<std::string>{"kept"});
  }
}

// Sizes as users of GNU split write them: what each means, or the usage
// error it gets, one line naming it, before anything is written.
TEST(TrelvoCliSplit, ReadsSizesAsGnuSplitDoes) {
  // Worked numbers: 1.1K is 1.1 × 1024 = 1126.4, cut to 1126; 9007199254740991.9999K is (2^53 - 1)
  // × 1024 + 1023.9, cut to 2^63 - 1, while 9007199254740992K is exactly 2^63 and overflows;
  // 8388607T is 2^63 - 2^40 and fits, 8388608T is 2^63 and does not; fat32 stands for 2^32 - 1.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    const char* text;
    std::optional<std::int64_t> bytes;  // none: a usage error
  } cases[] = {
      {"1457664", 1457664},
      {"64K", 65536},
      {"64k", 65536},
      {"64KiB", 65536},
      {"64kiB", 65536},
      {"64KB", 64000},
      {"64kB", 64000},
      {"700M", 700LL << 20},
      {"700m", 700LL << 20},
      {"700MiB", 700LL << 20},
      {"700MB", 700000000},
      {"5G", 5LL << 30},
      {"5g", 5LL << 30},
      {"5GiB", 5LL << 30},
      {"5GB", 5000000000LL},
      {"2T", 2LL << 40},
      {"2TiB", 2LL << 40},
      {"2TB", 2000000000000LL},
      {"1.5M", 1572864},
      {"1.5K", 1536},
      {"0.5KB", 500},
      {"1.1K", 1126},  // 1126.4: the fraction of a byte goes
      {"2.999", 2},
      {"0.001K", 1},
      {"fat32", 4294967295LL},
      {"FAT32", 4294967295LL},
      {"9223372036854775807", kMax},
      {"8388607T", 8388607LL << 40},
      {"0", std::nullopt},
      {"-0", std::nullopt},
      {"-5", std::nullopt},
      {"-1.5M", std::nullopt},
      {"0.4", std::nullopt},
      {"0.0009K", std::nullopt},
      {"", std::nullopt},
      {"lots", std::nullopt},
      {"K", std::nullopt},
      {"1.", std::nullopt},
      {".5K", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1 K", std::nullopt},
      {"10Kib", std::nullopt},
      {"10KIB", std::nullopt},
      {"10Kb", std::nullopt},
      {"10P", std::nullopt},
      {"fat16", std::nullopt},
      {"9007199254740991.9999K", kMax},
      {"9223372036854775808", std::nullopt},
      {"8388608T", std::nullopt},
      {"9007199254740992K", std::nullopt},
  };
  testing::TempFolder dir;
  testing::WriteBytes(dir / "f.bin", testing::RandomBytes(10));
  // A valid size is checked through ParseSize alone; an invalid one is run through the whole
  // command, which must report a usage error before it writes anything.
  for (const auto& c : cases) {
    if (c.bytes) {
      EXPECT_EQ(ParseSize(c.text), c.bytes) << c.text;
      continue;
    }
    const CliRun run = RunCli({"split", dir / "f.bin", "--size", c.text});
    EXPECT_EQ(run.status, kExitUsage) << c.text;
    // Only the first line of the error stream is checked: it must carry the split-size wording and
    // repeat the rejected text right after a full-width colon.
    const std::string line = run.err.substr(0, run.err.find('\n'));
    EXPECT_NE(line.find(std::string("：") + c.text), std::string::npos) << run.err;
    EXPECT_NE(line.find("分割大小"), std::string::npos) << run.err;
    // Nothing is written for a rejected size: the folder still holds just the source.
    EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{"f.bin"}) << c.text;
  }

  // The split itself cuts at the size read.
  testing::WriteBytes(dir / "g.bin", testing::RandomBytes(5000));
  // 1.5K is 1536 bytes, so 5000 bytes make three full pieces and a fourth of 5000 - 4608 = 392
  // bytes.
  const CliRun run = RunCli({"split", dir / "g.bin", "--size", "1.5K"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(testing::ReadBytes(dir / "g.bin.001").size(), 1536u);
  EXPECT_EQ(testing::ReadBytes(dir / "g.bin.004").size(), 5000u - 3 * 1536u);
}

#ifndef _WIN32
// A system error as the file services receive it keeps one kind, which the
// window shows by its number and the command line by the system's words;
// "already there" is one kind of its own, never a name too long or a folder.
TEST(TrelvoCliFailures, SystemErrorsReadAsOneKindEachInBothFrontEnds) {
  // windowNumber is what ErrorNumber gives for the failure, shown by the window front end; words
  // is the explanation the command line puts in brackets after strerror's text.
  const struct {
    int error;
    FailureKind kind;
    int windowNumber;
    const char* words;
  } cases[] = {
      {ENOENT, FailureKind::NotFound, 53, "文件未找到"},
      {ENOTDIR, FailureKind::NotAFolder, 76, "路径中有一部分不是文件夹"},
      {EEXIST, FailureKind::Exists, 75, "同名的文件或文件夹已经存在"},
      {EISDIR, FailureKind::NotARegularFile, 75, "这不是一个普通文件"},
      {ENAMETOOLONG, FailureKind::NameTooLong, 75, "文件名或路径太长"},
      {EACCES, FailureKind::Permission, 70, "没有权限或磁盘写保护"},
      {EROFS, FailureKind::Permission, 70, "没有权限或磁盘写保护"},
      {ENOSPC, FailureKind::NoSpace, 61, "磁盘已满"},
      {EFBIG, FailureKind::NoSpace, 61, "磁盘已满"},
      {EINTR, FailureKind::Interrupted, 57, "操作被中断"},
      {ENOMEDIUM, FailureKind::NotReady, 71, "磁盘未准备好"},
  };
  // EEXIST, EISDIR and ENAMETOOLONG share window number 75 yet map to three different kinds, so
  // the command line can still tell them apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    // During attaches the activity, which appears both in the window text and in the bracketed
    // part of the command-line message.
    const Failure failure = FailureFromErrno(c.error, "/d/f.001").During(split_text::kSplitting);
    EXPECT_EQ(failure.Kind(), c.kind);
    EXPECT_EQ(ErrorNumber(failure), c.windowNumber);
    // rfind(..., 0) == 0 is a starts-with test: only the start of the window's text, which carries
    // the number, is fixed.
    EXPECT_EQ(split_text::Unexpected(failure).rfind("切割过程的未知错误:" +
                                                      std::to_string(c.windowNumber) + "请与作者联系。", 0),
              0u);
    // The command-line form: program name, quoted path, strerror's words, then the activity's
    // failure and the kind's explanation inside full-width brackets.
    EXPECT_EQ(cli::FailureLine(failure), std::string("trelvo-cli: '/d/f.001': ") +
                                             std::strerror(c.error) + "（分割失败：" + c.words + "）");
  }
  // A rule of the program's own has no system words: its reason stands alone.
  EXPECT_EQ(cli::FailureLine(Failure(FailureKind::Refused, "/d/x", "这就是源文件本身").During("分割")),
            "trelvo-cli: '/d/x': 这就是源文件本身（分割失败）");
}

// A refusal of the program's own, wherever it comes from (the command line,
// the splitter, the join, the verify), reads as the program's, with the
// names quoted.
TEST(TrelvoCliFailures, RefusalsBeginWithTheProgramsName) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "s.bin", testing::RandomBytes(5000, 7));
  ASSERT_EQ(RunCli({"split", dir / "s.bin", "--size", "2K"}).status, kExitOk);
  testing::WriteBytes(dir / "plain.bin", testing::RandomBytes(5000, 8));
  // plain.bin is split with --no-verify and so gets no .crc or .sfv, which the verify case below
  // relies on; s.bin gets both.
  ASSERT_EQ(RunCli({"split", dir / "plain.bin", "--size", "2K", "--no-verify"}).status, kExitOk);
  testing::WriteBytes(dir / "empty", {});
  platform::MakeFolder(dir / "sub");
  // The cases: the same path twice in --files; a join named from the second piece, which points at
  // the first; an empty source; a split over s.bin's existing series without --yes; --name naming
  // the folder sub; and a verify of plain.bin, which has no companion. Expected texts built from
  // split_text and join_text keep the command line's words equal to the window's.
  const struct {
    std::vector<std::string> args;
    std::string starts;
  } cases[] = {
      {{"join", "--files", dir / "empty", dir / "empty", "--to", dir.Path(), "--name", "x"},
       "trelvo-cli: '" + (dir / "empty") + "' 和 '" + (dir / "empty") + "' 是同一个文件"},
      {{"join", dir / "s.bin.002"},
       "trelvo-cli: '" + (dir / "s.bin.002") + "': 不是第一个分割文件，请从 '" + (dir / "s.bin.001") +
           "' 开始合并。\n"},
      {{"split", dir / "empty", "--size", "1K"}, "trelvo-cli: " + split_text::EmptySource(dir / "empty")},
      {{"split", dir / "s.bin", "--size", "1K"}, "trelvo-cli: 分割已取消，什么也没有写"},
      {{"join", dir / "s.bin.001", "--name", "sub"},
       "trelvo-cli: " + cli::TerminalText(join_text::NotAFile(dir / "sub"))},
      {{"verify", dir / "plain.bin.001"}, "trelvo-cli: 没有找到校验文件 plain.bin.crc 或 plain.bin.sfv"},
  };
  for (const auto& c : cases) {
    // The trace shows the command and its first path.
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.err.rfind(c.starts, 0), 0u) << run.err;
  }
  // A verdict against the pieces is the program's failure too.
  testing::WriteBytes(dir / "s.bin.002", testing::RandomBytes(2048, 9));
  const CliRun verify = RunCli({"verify", dir / "s.bin.001"});
  EXPECT_EQ(verify.status, kExitFailed);
  EXPECT_EQ(verify.err.rfind("trelvo-cli: 校验失败！\n", 0), 0u) << verify.err;
}

// What the system named is said in its words on the command line, with the
// program's name and the path quoted, never as a number to report to the
// authors; and nothing is left behind.
TEST(TrelvoCliFailures, NamedConditionsSayWhatHappened) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "f.bin", testing::RandomBytes(10000));
  platform::MakeFolder(dir / "sub");
  // 300 characters is longer than a single name may be on common POSIX file systems, so making the
  // folder fails with ENAMETOOLONG.
  const std::string longName(300, 'a');
  // The cases: a --to folder whose name is too long, a folder given as the source (refused as no
  // regular file), and /dev/full as --to, where only the quoted prefix is fixed and the system's
  // words are checked after the loop.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      // Too long a name is not a folder that is there already.
      {{"split", dir / "f.bin", "--size", "1K", "--to", dir / longName},
       "trelvo-cli: '" + (dir / longName) + "/': " + std::strerror(ENAMETOOLONG) +
           "（建立文件夹失败：文件名或路径太长）"},
      {{"split", dir / "sub", "--size", "1K"}, "trelvo-cli: '" + (dir / "sub") + "': 这不是普通文件"},
      {{"split", dir / "f.bin", "--size", "1K", "--to", "/dev/full"},
       std::string("trelvo-cli: '/dev/full/") },
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, kExitFailed) << run.err;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    // Each of these is a named condition, so none may read as an unexpected error.
    EXPECT_EQ(run.err.find("请与作者联系"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("未知错误"), std::string::npos) << run.err;
  }
  // /dev/full is a file where a folder is wanted, which the system reports as ENOTDIR.
  EXPECT_NE(RunCli({"split", dir / "f.bin", "--size", "1K", "--to", "/dev/full"}).err.find(
                std::strerror(ENOTDIR)),
            std::string::npos);
  // Neither the long-named folder nor any piece was left in dir.
  EXPECT_EQ(testing::ListFolder(dir.Path()), (std::vector<std::string>{"f.bin", "sub"}));
}

// A full disk during a split or a join (the file-size limit), and a joined
// stream to /dev/full: the system's words for it, and no piece or output left.
TEST(TrelvoCliFailures, AFullDiskIsSaidInTheSystemsWords) {
  if (!testing::FileSizeLimit::kAvailable) GTEST_SKIP() << "no full disk to be had here";
  testing::TempFolder dir;
  testing::WriteBytes(dir / "f.bin", testing::RandomBytes(20000));
  testing::TempFolder out;
  CliRun split;
  {
    // 6000 bytes is less than the first 8K (8192-byte) piece, so writing f.bin.001 fails with
    // EFBIG, which the program reports as a full disk.
    const testing::FileSizeLimit diskFull(6000);
    split = RunCli({"split", dir / "f.bin", "--size", "8K", "--to", out.Path(), "-q"});
  }
  EXPECT_EQ(split.status, kExitFailed);
  EXPECT_EQ(split.err.rfind("trelvo-cli: '" + (out / "f.bin.001") + "': " + std::strerror(EFBIG) +
                                "（分割失败：磁盘已满）",
                            0),
            0u)
      << split.err;
  // out belongs to the test and stays, but no piece is left in it.
  EXPECT_EQ(testing::ListFolder(out.Path()), std::vector<std::string>{});

  // Without the limit the same split makes three pieces beside the source: 8192, 8192 and 3616
  // bytes.
  ASSERT_EQ(RunCli({"split", dir / "f.bin", "--size", "8K", "-q"}).status, kExitOk);
  CliRun join;
  {
    // The joined file would be 20000 bytes, past the 12000-byte limit, so the join fails while
    // writing f.bin.
    const testing::FileSizeLimit diskFull(12000);
    join = RunCli({"join", dir / "f.bin.001", "--to", out.Path(), "-q"});
  }
  EXPECT_EQ(join.status, kExitFailed);
  EXPECT_EQ(join.err.rfind("trelvo-cli: '" + (out / "f.bin") + "': " + std::strerror(EFBIG) +
                               "（合并失败：磁盘已满）",
                           0),
            0u)
      << join.err;
  EXPECT_EQ(testing::ListFolder(out.Path()), std::vector<std::string>{});

  // The joined bytes go to the standard output itself: the real program's.
  const std::string command = std::string("'") + TRELVO_CLI_PATH + "' join '" + (dir / "f.bin.001") +
                              "' --to - >/dev/full 2>'" + (out / "err") + "'";
  // The command runs through the shell so that a separate trelvo-cli has /dev/full as its real
  // standard output; its error stream goes to a file in out, whose listing has already been
  // checked. std::system returns a wait status, read with WIFEXITED and WEXITSTATUS.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitFailed);
  const auto bytes = testing::ReadBytes(out / "err");
  const std::string said(bytes.begin(), bytes.end());
  // Writing to /dev/full fails with ENOSPC, not the EFBIG of the file-size limit, and the path is
  // the program's own name for the standard output.
  EXPECT_EQ(said.rfind(std::string("trelvo-cli: '标准输出': ") + std::strerror(ENOSPC) +
                           "（合并失败：磁盘已满）",
                       0),
            0u)
      << said;
}

#endif

TEST(TrelvoCliSplit, FailuresAndMisuseEndWithANonZeroStatus) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "f.bin", testing::RandomBytes(10));
  // Each message need only appear somewhere in the error stream; the last case's empty message
  // matches any output, so that case checks the status alone.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"split", dir / "missing", "--size", "1K"}, kExitFailed, "（分割失败：文件未找到）"},
      {{"split", dir / "f.bin", "--size", "0"}, kExitUsage, "分割大小至少为 1 字节：0"},
      {{"split", dir / "f.bin", "--parts", "0"}, kExitUsage, "无效的分割份数：0"},
      {{"split", dir / "f.bin", "--parts", "3K"}, kExitUsage, "无效的分割份数：3K"},
      {{"split", dir / "f.bin", "--parts", "-3"}, kExitUsage, "无效的分割份数：-3"},
      {{"split", dir / "f.bin", "--parts", "3", "--size", "1K"}, kExitUsage, "--parts"},
      {{"split", dir / "f.bin", "--parts", "3", "--span"}, kExitUsage, "--parts"},
      {{"split", dir / "f.bin", "--size", "1K", "--to", dir / "no/where"}, kExitFailed,
       "（建立文件夹失败：路径未找到）"},
      {{"split", dir / "f.bin", "--size", "lots"}, kExitUsage, "无效的分割大小"},
      {{"split", dir / "f.bin"}, kExitUsage, "--size"},
      {{"split", dir / "f.bin", "--size", "1K", "--span"}, kExitUsage, "--span"},
      {{"split", dir / "f.bin", "--size", "1K", "--frobnicate"}, kExitUsage, "--frobnicate"},
      {{"split", dir / "f.bin", "--span", "--to", dir.Path()}, kExitUsage, "--to 不能用于 split --span"},
      {{"split", dir / "f.bin", "--size", "1K", "--volume", dir.Path()}, kExitUsage,
       "--volume 不能用于 split"},
      {{"split", dir / "f.bin", "--size", "1K", "--name", "x"}, kExitUsage, "--name 不能用于 split"},
      {{"explode"}, kExitUsage, "explode"},
      {{}, kExitUsage, ""},
  };
  // kExitUsage marks misuse and kExitFailed work that failed; a missing source and a --to folder
  // with a missing parent are failures, every option problem is misuse.
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(TrelvoCliSplit, SpansRemovableDisksAskingOnTheTerminal) {
  testing::TempFolder dir;
  testing::TempFolder stick;
  const auto data = testing::RandomBytes(3000);
  testing::WriteBytes(dir / "f.bin", data);

  // The stick's folder counts as a disk while the check says one is mounted there.
  const auto mountedStick = [&](const std::string& folder) { return folder == stick.Path(); };
  // The check passed in makes only the stick's folder count as a mounted disk; 3000 bytes fit on
  // it, so the whole source lands in f.bin.001, and --batch adds f.bin.bat there.
  CliRun run = RunCli({"split", dir / "f.bin", "--span", "--volume", stick.Path(), "--batch"}, {},
                      mountedStick);
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "分割完成！\n");
  EXPECT_EQ(testing::ReadBytes(stick / "f.bin.001"), data);
  EXPECT_TRUE(testing::Exists(stick / "f.bin.bat"));

  // The same series on the stick again: replaced only with --yes.
  const auto other = testing::RandomBytes(2000, 7);
  testing::WriteBytes(dir / "f.bin", other);
  const std::vector<std::string> again = {"split", dir / "f.bin", "--span", "--volume", stick.Path()};
  // Without --yes the run stops, naming the piece it would replace and the option that allows it,
  // and f.bin.001 keeps the first run's bytes.
  run = RunCli(again, {}, mountedStick);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find(stick / "f.bin.001"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--yes"), std::string::npos) << run.err;
  EXPECT_EQ(testing::ReadBytes(stick / "f.bin.001"), data);
  std::vector<std::string> withYes = again;
  withYes.push_back("--yes");
  // With --yes the old series is replaced as a whole: f.bin.bat from the first run goes too, since
  // this run has no --batch.
  run = RunCli(withYes, {}, mountedStick);
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(testing::ListFolder(stick.Path()),
            (std::vector<std::string>{"f.bin.001", "f.bin.crc", "f.bin.sfv"}));
  EXPECT_EQ(testing::ReadBytes(stick / "f.bin.001"), other);

  // No disk (a missing folder, or an existing one with nothing mounted on
  // it): each Enter asks again, q gives up, nothing is written.
  testing::TempFolder unmounted;
  // RunCli's default disk check is used here, and neither folder has anything mounted on it.
  for (const std::string& volume : {dir / "no-such-stick", unmounted.Path()}) {
    SCOPED_TRACE(volume);
    // Two empty lines and then q: the prompt comes once at the start and once after each Enter,
    // three times in all.
    run = RunCli({"split", dir / "f.bin", "--span", "--volume", volume}, "\n\nq\n");
    EXPECT_EQ(run.status, kExitFailed);
    std::size_t asked = 0;
    // Counts the prompt's occurrences; ++at steps past each match so the next search starts after
    // it.
    for (std::size_t at = 0; (at = run.err.find("请插入一张空盘(或者未满的盘)", at)) != std::string::npos; ++at) {
      ++asked;
    }
    EXPECT_EQ(asked, 3u);
    EXPECT_NE(run.err.find("→ 取消"), std::string::npos);
    // unmounted exists in both rounds and must get no piece.
    EXPECT_TRUE(testing::ListFolder(unmounted.Path()).empty());
  }
}

// The disk check runs once the source is measured and before it is read:
// a source written in place then ends the split without pieces or
// companions, and with a failing status.
TEST(TrelvoCliSplit, ASourceChangedWhileItIsSplitEndsTheSplitWithNothingWritten) {
  testing::TempFolder dir;
  testing::TempFolder stick;
  testing::WriteBytes(dir / "f.bin", testing::RandomBytes(3000));
  bool changed = false;
  // The check rewrites the source in place on its first call only, which comes after the program
  // has measured the source and before it reads it.
  const auto mountedStick = [&](const std::string& folder) {
    if (!changed) {
      changed = true;
      testing::WriteInPlace(dir / "f.bin", 2000, "new");
    }
    return folder == stick.Path();
  };
  const CliRun run = RunCli({"split", dir / "f.bin", "--span", "--volume", stick.Path()}, {},
                            mountedStick);
  // changed proves the check was reached, so the failure below comes from the changed source.
  EXPECT_TRUE(changed);
  EXPECT_EQ(run.status, kExitFailed) << run.out;
  EXPECT_NE(run.err.find("源文件在分割过程中被改动了"), std::string::npos) << run.err;
  EXPECT_EQ(testing::ListFolder(stick.Path()), std::vector<std::string>{});
}

TEST(TrelvoCliJoin, JoinsASeriesBesideItsPiecesUnderItsOwnName) {
  testing::TempFolder dir;
  const auto data = testing::RandomBytes(5000);
  testing::WriteBytes(dir / "clip.avi", data);
  // 5000 bytes at 2K: clip.avi.001 to clip.avi.003, plus the .crc, .sfv and .bat companions.
  ASSERT_EQ(RunCli({"split", dir / "clip.avi", "--size", "2K", "--batch"}).status, kExitOk);
  testing::RemoveFile(dir / "clip.avi");

  // The output takes the series' name, clip.avi, beside the pieces; --delete-sources removes the
  // pieces and every companion once the join passes.
  const CliRun run = RunCli({"join", dir / "clip.avi.001", "--delete-sources"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  // The printed CRC has to equal zlib's, so the program's CRC-32 is checked against one computed
  // independently.
  EXPECT_EQ(run.out, "合并成功！\nCRC32 校验通过：" + ZlibCrcText(data) + "\n");
  EXPECT_EQ(testing::ReadBytes(dir / "clip.avi"), data);
  EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{"clip.avi"});
}

TEST(TrelvoCliJoin, JoinsFreeFilesInTheGivenOrderAndReplacesOnlyWithYes) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "a", {'a'});
  testing::WriteBytes(dir / "b", {'b', 'b'});
  testing::WriteBytes(dir / "out", {'o', 'l', 'd'});
  // --files lists b before a, so the output must be b's bytes followed by a's.
  const std::vector<std::string> join = {"join", "--files", dir / "b", dir / "a",
                                         "--to", dir.Path(), "--name", "out"};

  // out exists and --yes is absent: the run asks instead of replacing, fails, and out keeps "old".
  CliRun run = RunCli(join);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find("已经存在，要覆盖它吗？"), std::string::npos);
  EXPECT_EQ(testing::ReadBytes(dir / "out"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

  std::vector<std::string> withYes = join;
  withYes.push_back("--yes");
  run = RunCli(withYes);
  EXPECT_EQ(run.status, kExitOk) << run.err;
  // b, b, a: the order given on the command line, not the sorted one.
  EXPECT_EQ(testing::ReadBytes(dir / "out"), (std::vector<std::uint8_t>{'b', 'b', 'a'}));
}

TEST(TrelvoCliJoin, FailuresAndMisuseEndWithANonZeroStatus) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "a", {'a'});
  // A missing first piece or a missing free file is named in the message; --files without --to,
  // and --size given to join, are misuse; a bare join shows the form of the first piece it
  // expects.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"join", dir / "none.001"}, kExitFailed, "none.001"},
      {{"join", "--files", dir / "a", dir / "gone", "--to", dir.Path(), "--name", "x"},
       kExitFailed, "gone"},
      {{"join", "--files", dir / "a", "--name", "x"}, kExitUsage, "--to"},
      {{"join", dir / "a.001", "--size", "1K"}, kExitUsage, "--size 不能用于 join"},
      {{"join"}, kExitUsage, "name.001"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // None of the failing joins made x in dir.
  EXPECT_FALSE(testing::Exists(dir / "x"));
}

TEST(TrelvoCli, HelpAndMissingFiles) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "f.bin", testing::RandomBytes(10));
  // Every help form, also after a command name, succeeds and prints exactly Usage() on the
  // standard output.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"split", "-h"}, {"join", "--help"}}) {
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, kExitOk) << args.front();
    EXPECT_EQ(run.out, Usage());
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"split", "--version"}}) {
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, kExitOk) << run.err;
    // TRELVO_VERSION is a string literal, joined to its neighbours at compile time.
    EXPECT_EQ(run.out, "trelvo-cli " TRELVO_VERSION "\n");
  }
  // A usage error names the problem and where help is, not the whole usage.
  const CliRun misuse = RunCli({"split", dir / "f.bin", "--size", "1K", "--frobnicate"});
  EXPECT_EQ(misuse.status, kExitUsage);
  // The whole error stream is two lines: the unknown option, then where help is, never the full
  // usage text.
  EXPECT_EQ(misuse.err, "trelvo-cli: 未知的选项：--frobnicate\n请用 trelvo-cli --help 查看用法。\n");
#ifndef _WIN32
  // Help that cannot be written is no success.
  for (const char* option : {"--help", "--version"}) {
    // Writes to /dev/full fail, so the help or version text cannot be written and the status must
    // report a failure.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const Capture err = OpenCapture(dir / "err");
    EXPECT_EQ(RunCommand({option}, full, err.get(), stdin), kExitFailed) << option;
    std::fclose(full);
    EXPECT_NE(Slurp(err.get()).find("无法写出"), std::string::npos);
  }
  // err lived in dir, so it is removed before dir's listing is checked at the end.
  testing::RemoveFile(dir / "err");
#endif
  // A missing source is named with its quoted path whether split by size or spanned, and a missing
  // first piece is named by its path.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"split", dir / "gone.bin", "--size", "1K"}, kExitFailed, "trelvo-cli: '" + (dir / "gone.bin") + "': "},
      {{"split", dir / "gone.bin", "--span"}, kExitFailed, "trelvo-cli: '" + (dir / "gone.bin") + "': "},
      {{"join", dir / "gone.001"}, kExitFailed, dir / "gone.001"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The window's words for "nothing chosen" do not fit a path that was given.
    EXPECT_EQ(run.err.find("你还未选择文件呢!"), std::string::npos) << run.err;
  }
  // None of these runs left anything in dir beside the source.
  EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{"f.bin"});
}

// A name whose .sfv lines would not read back as written (taken for
// comments, or cut in two) gets no .sfv, and the user is told; the .crc
// still checks the series.
// As with GNU tools, what comes later on the line overrides what came before.
TEST(TrelvoCli, TheLastOfRepeatedOrContraryOptionsStands) {
  // Worked cases: --size 1K then 2K gives 2048 and 952 bytes, two pieces, with --no-verify leaving
  // out .crc and .sfv; --batch twice is one .bat and --no-verify after --verify wins; --verify
  // after --no-verify brings the companions back.
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> files;
  } cases[] = {
      {{"--size", "1K", "--size", "2K", "--no-verify"}, {"f.bin", "f.bin.001", "f.bin.002"}},
      {{"-s", "2K", "--batch", "--batch", "--verify", "--no-verify"},
       {"f.bin", "f.bin.001", "f.bin.002", "f.bin.bat"}},
      {{"-s", "2K", "--no-verify", "--verify"},
       {"f.bin", "f.bin.001", "f.bin.002", "f.bin.crc", "f.bin.sfv"}},
  };
  for (const auto& c : cases) {
    testing::TempFolder dir;
    testing::WriteBytes(dir / "f.bin", testing::RandomBytes(3000));
    std::vector<std::string> args{"split", dir / "f.bin"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(testing::ListFolder(dir.Path()), c.files) << c.options.front();
  }
  testing::TempFolder dir;
  testing::WriteBytes(dir / "f.001", testing::RandomBytes(10));
  // -n b comes last, so the output is b and a never appears; --no-verify lets a lone f.001 without
  // companions join.
  const CliRun run = RunCli({"join", dir / "f.001", "--name", "a", "-n", "b", "--no-verify"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(testing::ListFolder(dir.Path()), (std::vector<std::string>{"b", "f.001"}));
}

TEST(TrelvoCliSplit, ANameAnSfvCannotHoldGetsNoSfvAndANote) {
  // Names beginning with ';' would read as .sfv comment lines, and CR or LF would cut a line in
  // two; only POSIX names can hold line breaks.
  std::vector<std::string> names = {";x", ";"};
#ifndef _WIN32
  names.insert(names.end(), {"a\nb", "c\rd", "e\r"});
#endif
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    testing::TempFolder dir;
    testing::WriteBytes(dir / name, testing::RandomBytes(3000, 5));
    // 3000 bytes at 1000 make three pieces; the split still succeeds, with a note on the error
    // stream.
    const CliRun run = RunCli({"split", dir / name, "--size", "1000"});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_NE(run.err.find("没有生成逐个校验分割文件的 .sfv 文件"), std::string::npos) << run.err;
    EXPECT_EQ(testing::ListFolder(dir.Path()),
              (std::vector<std::string>{name, name + ".001", name + ".002", name + ".003",
                                        name + ".crc"}));
    auto piece = testing::ReadBytes(dir / (name + ".002"));
    // One bit of byte 10 of the middle piece flips; with no .sfv, verify can only find it through
    // the whole-series CRC in the .crc.
    piece[10] ^= 0x04;
    testing::WriteBytes(dir / (name + ".002"), piece);
    const CliRun verify = RunCli({"verify", dir / (name + ".001")});
    EXPECT_EQ(verify.status, kExitFailed);
    EXPECT_NE(verify.err.find("分割文件合起来的 CRC32："), std::string::npos) << verify.err;
  }
}

#ifndef _WIN32
// Such names, links, modes and signals are the POSIX side's: a Windows file
// name cannot hold a quote, and Wine makes no symbolic links.
TEST(TrelvoCliSplit, ANameCmdCannotHoldGetsNoBatchFileAndItsOwnStatus) {
  testing::TempFolder dir;
  // The double quotes and ampersands cannot be held inside a quoted cmd argument, so the program
  // writes no .bat and returns kExitNoBatch while the rest of the split completes.
  const std::string name = "x\"&echo PWNED>pwned1.txt&\"y";
  const auto data = testing::RandomBytes(3000);
  testing::WriteBytes(dir / name, data);
  // 3000 bytes at 1K make three pieces, and the .crc and .sfv are still written.
  const CliRun run = RunCli({"split", dir / name, "--size", "1K", "--batch"});
  EXPECT_EQ(run.status, kExitNoBatch);
  EXPECT_NE(run.err.find("没有生成合并批处理文件"), std::string::npos) << run.err;
  EXPECT_EQ(testing::ListFolder(dir.Path()),
            (std::vector<std::string>{name, name + ".001", name + ".002", name + ".003",
                                      name + ".crc", name + ".sfv"}));
}

TEST(TrelvoCliSplit, AWindowsDeviceNameGetsNoBatchFileAndItsOwnStatus) {
  // Device names are recognised in any letter case, also with an extension, and CONIN$ as well;
  // each ends the split with kExitNoBatch.
  for (const char* name : {"aux.txt", "CON", "nul", "COM1", "LPT1.log", "PRN.dat", "CONIN$"}) {
    SCOPED_TRACE(name);
    testing::TempFolder dir;
    testing::WriteBytes(dir / name, testing::RandomBytes(1500));
    // 1500 bytes at 1K give two pieces; --no-verify keeps the listing to the source and its
    // pieces.
    const CliRun run = RunCli({"split", dir / name, "--size", "1K", "--batch", "--no-verify"});
    EXPECT_EQ(run.status, kExitNoBatch) << run.err;
    EXPECT_NE(run.err.find("设备名"), std::string::npos) << run.err;
    const std::string base = name;
    EXPECT_EQ(testing::ListFolder(dir.Path()),
              (std::vector<std::string>{base, base + ".001", base + ".002"}));
  }
}

// lstat, not stat: a link is seen as itself whatever it points to, and a dangling link still
// counts.
bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Follows links and keeps only the permission, set-id and sticky bits; 0 when the path cannot be
// stat'ed.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Links, permissions and names with blanks at their ends, each through a
// real split or join.
TEST(TrelvoCli, WritesNeitherThroughLinksNorIntoAnotherFile) {
  using Bytes = std::vector<std::uint8_t>;
  const Bytes keep{'k', 'e', 'e', 'p'};
  const Bytes data = testing::RandomBytes(2500, 3);
  // prepare shapes the folder after s is written, args builds the command for that folder, and
  // check judges the result; all three receive the same TempFolder.
  const struct Case {
    const char* what;
    std::function<void(const testing::TempFolder&)> prepare;
    std::function<std::vector<std::string>(const testing::TempFolder&)> args;
    std::function<void(const testing::TempFolder&)> check;
  } cases[] = {
      {"a piece name that is a link",
       [&](const auto& d) { testing::WriteBytes(d / "important", keep);
                            // s.002 is made a link to another file before the split; with --yes
                            // the split must replace the link itself, so important keeps its four
                            // bytes and s.002 becomes a plain file holding bytes 1000 to 1999 of
                            // the data.
                            ASSERT_EQ(::symlink((d / "important").c_str(), (d / "s.002").c_str()), 0); },
       [](const auto& d) { return std::vector<std::string>{"split", d / "s", "--size", "1000", "--yes"}; },
       [&](const auto& d) { EXPECT_EQ(testing::ReadBytes(d / "important"), keep);
                            EXPECT_FALSE(IsLink(d / "s.002"));
                            EXPECT_EQ(testing::ReadBytes(d / "s.002"), Bytes(data.begin() + 1000, data.begin() + 2000)); }},
      {"a batch file name that is a link",
       [&](const auto& d) { testing::WriteBytes(d / "important", keep);
                            // The same for the .bat: the link is replaced by a plain file and its
                            // target is left as it was.
                            ASSERT_EQ(::symlink((d / "important").c_str(), (d / "s.bat").c_str()), 0); },
       [](const auto& d) { return std::vector<std::string>{"split", d / "s", "--size", "1000", "--batch", "--yes"}; },
       [&](const auto& d) { EXPECT_EQ(testing::ReadBytes(d / "important"), keep);
                            EXPECT_FALSE(IsLink(d / "s.bat")); }},
      {"a join destination that is a link",
       [&](const auto& d) { ::mkdir((d / "real").c_str(), 0777);
                            testing::WriteBytes(d / "real/target", keep);
                            // out is a relative link to real/target. Unlike the piece cases, the
                            // test expects a join destination link to stay a link, with its target
                            // receiving the joined bytes.
                            ASSERT_EQ(::symlink("real/target", (d / "out").c_str()), 0); },
       [](const auto& d) { return std::vector<std::string>{"join", "--files", d / "s", "--to", d.Path(), "--name", "out", "--yes"}; },
       [&](const auto& d) { EXPECT_TRUE(IsLink(d / "out"));
                            EXPECT_EQ(testing::ReadBytes(d / "real/target"), data); }},
      {"a private join destination",
       [&](const auto& d) { testing::WriteBytes(d / "out", keep);
                            // A replaced destination keeps the replaced file's mode, 0600 here,
                            // not a default one.
                            ASSERT_EQ(::chmod((d / "out").c_str(), 0600), 0); },
       [](const auto& d) { return std::vector<std::string>{"join", "--files", d / "s", "--to", d.Path(), "--name", "out", "--yes"}; },
       [&](const auto& d) { EXPECT_EQ(ModeOf(d / "out"), 0600u);
                            EXPECT_EQ(testing::ReadBytes(d / "out"), data); }},
      {"a group-readable join destination",
       [&](const auto& d) { testing::WriteBytes(d / "out", keep);
                            // 0640 survives as well, so group read access is neither widened nor
                            // narrowed.
                            ASSERT_EQ(::chmod((d / "out").c_str(), 0640), 0); },
       [](const auto& d) { return std::vector<std::string>{"join", "--files", d / "s", "--to", d.Path(), "--name", "out", "--yes"}; },
       [&](const auto& d) { EXPECT_EQ(ModeOf(d / "out"), 0640u); }},
      {"a source whose name ends in a blank",
       [&](const auto& d) { ::rename((d / "s").c_str(), (d / "data ").c_str());
                            // "data " and "data" differ only by a trailing blank: the split must
                            // act on the name as given, so "data" keeps its bytes, "data " goes
                            // with --delete-source, and "data .003" holds the last 500 of 2500
                            // bytes.
                            testing::WriteBytes(d / "data", keep); },
       [](const auto& d) { return std::vector<std::string>{"split", d / "data ", "--size", "1000", "--delete-source"}; },
       [&](const auto& d) { EXPECT_EQ(testing::ReadBytes(d / "data"), keep);
                            EXPECT_FALSE(testing::Exists(d / "data "));
                            EXPECT_EQ(testing::ReadBytes(d / "data .003").size(), 500u); }},
      {"a series whose name begins and ends with a blank",
       [&](const auto& d) { ::rename((d / "s").c_str(), (d / " data ").c_str());
                            // The series " data .001" onward is made from a source with blanks at
                            // both ends, which is then moved aside; the join must recreate " data
                            // " exactly and leave "data" alone.
                            ASSERT_EQ(RunCli({"split", d / " data ", "--size", "1000"}).status, kExitOk);
                            ::rename((d / " data ").c_str(), (d / "original").c_str());
                            testing::WriteBytes(d / "data", keep); },
       [](const auto& d) { return std::vector<std::string>{"join", d / " data .001"}; },
       [&](const auto& d) { EXPECT_EQ(testing::ReadBytes(d / " data "), data);
                            EXPECT_EQ(testing::ReadBytes(d / "data"), keep); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder d;
    testing::WriteBytes(d / "s", data);
    c.prepare(d);
    const CliRun run = RunCli(c.args(d));
    EXPECT_EQ(run.status, kExitOk) << run.err;
    c.check(d);
  }
}

#endif

// The names and contents of a folder's files, to show that a refused or
// killed join changed nothing.
// The folder's entries, with the bytes of each regular file (anything else
// is there by name only: reading a FIFO would wait for a writer).
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const std::string& folder) {
  // Keyed by name, so two snapshots compare equal only when the same names hold the same bytes.
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& name : testing::ListFolder(folder)) {
    // Each name is appended to folder as it stands, so callers pass a folder path ending in a
    // separator.
    files[name] = platform::LookUpFile(folder + name).empty() ? std::vector<std::uint8_t>{}
                                                              : testing::ReadBytes(folder + name);
  }
  return files;
}

// What a split does to a folder that holds files of its series already:
// the folder holds the new series and nothing else of that name after it,
// every file it replaces is a new one, and it asks (--yes) first.
TEST(TrelvoCliSplit, ReplacesTheSeriesInItsFolderAsAWhole) {
  using Bytes = std::vector<std::uint8_t>;
  using Files = std::vector<std::string>;
  const Bytes data = testing::RandomBytes(10000, 21);  // at 4K: log.001 … log.003
  const Bytes keep{'k', 'e', 'e', 'p'};
  // The files a 4K split of log with its default companions leaves, in listing order.
  const Files series = {"log", "log.001", "log.002", "log.003", "log.crc", "log.sfv"};
  // An earlier split of other bytes under the same name.
  const auto splitBefore = [](const std::vector<std::string>& options) {
    // A prepare step that first splits 10000 other bytes under the name log with the given
    // options, so the new split meets a real earlier series.
    return [options](const testing::TempFolder& d) {
      testing::WriteBytes(d / "log", testing::RandomBytes(10000, 22));
      std::vector<std::string> args = {"split", d / "log"};
      args.insert(args.end(), options.begin(), options.end());
      return RunCli(args).status == kExitOk;
    };
  };
  // log.002 becomes a second name of precious; a false result marks the case as not possible here.
  const auto hardLink = [&](const testing::TempFolder& d) {
    testing::WriteBytes(d / "precious", keep);
    return testing::MakeHardLink(d / "precious", d / "log.002");
  };
  // Worked case: at 1K the earlier series has log.001 to log.010 plus .crc, .sfv and .bat; with
  // --yes the 4K series replaces it, so log.004 to log.010 and log.bat must go too. With
  // --no-verify the old .crc and .sfv go as part of the old series although this split writes
  // none.
  const struct Case {
    const char* what;
    std::function<bool(const testing::TempFolder&)> prepare;  // false: not possible here
    std::vector<std::string> options;
    int status;
    std::string message;  // in the error stream
    Files after;          // empty: the folder stays as it was
  } cases[] = {
      {"an empty folder", [](auto&) { return true; }, {}, kExitOk, "", series},
      {"a longer series", splitBefore({"--size", "1K", "--batch"}), {"--yes"}, kExitOk, "", series},
      {"a checksum companion that this split does not write", splitBefore({"--size", "4K"}),
       {"--no-verify", "--yes"}, kExitOk, "", {"log", "log.001", "log.002", "log.003"}},
      {"a batch file that this split does not write", splitBefore({"--size", "4K", "--batch"}),
       {"--yes"}, kExitOk, "", series},
      {"a piece that is another file's hard link", hardLink, {"--yes"}, kExitOk, "",
       {"log", "log.001", "log.002", "log.003", "log.crc", "log.sfv", "precious"}},
      {"a piece that is a symbolic link",
       [&](const testing::TempFolder& d) {
         testing::WriteBytes(d / "precious", keep);
         // A symbolic link in place of log.002 is replaced by a file of its own; precious is
         // checked after the run.
         return testing::MakeSymlink(d / "precious", d / "log.002");
       },
       {"--yes"}, kExitOk, "",
       {"log", "log.001", "log.002", "log.003", "log.crc", "log.sfv", "precious"}},
      {"a series, without --yes", splitBefore({"--size", "1K", "--batch"}), {}, kExitFailed,
       "log.010\n  ……共 13 个文件\n要替换它们，请加上 --yes。", {}},
      {"a hard-linked piece, without --yes", hardLink, {}, kExitFailed, "log.002\n要替换它们，请加上 --yes。", {}},
      {"a folder where a piece is to go",
       [](const testing::TempFolder& d) {
         // A folder where a piece must go cannot be replaced even with --yes: the split fails and
         // the folder stays as it was.
         testing::CreateFolder(d / "log.002");
         return true;
       },
       {"--yes"}, kExitFailed, "log.002", {}},
      // Nothing but .001 and the numbers after it make a series.
      {"far numbers",
       [&](const testing::TempFolder& d) {
         // log.009 follows no log.004 to log.008, so it is not part of a series; log.100 and
         // log.2023 are not either, and all three stay.
         testing::CreateFolder(d / "log.009");
         testing::WriteBytes(d / "log.100", keep);
         testing::WriteBytes(d / "log.2023", keep);
         return true;
       },
       {"--yes"}, kExitOk, "",
       {"log", "log.001", "log.002", "log.003", "log.009", "log.100", "log.2023", "log.crc",
        "log.sfv"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder d;
    // A case whose prepare step fails is reported on the standard output and left out, not failed.
    if (!c.prepare(d)) {
      std::printf("skipped: %s cannot be made here\n", c.what);
      continue;
    }
    // The new source is written after prepare, which may have split other bytes under the same
    // name.
    testing::WriteBytes(d / "log", data);
    const Files namesBefore = testing::ListFolder(d.Path());
    std::map<std::string, Bytes> before;
    for (const auto& name : namesBefore) {
      // log.002 and log.009 can be folders in some cases and cannot be read as bytes, so their
      // contents are left out of the comparison.
      if (name != "log.002" && name != "log.009") before[name] = testing::ReadBytes(d / name);
    }

    std::vector<std::string> args = {"split", d / "log", "--size", "4K"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Without --yes the message lists the names it would replace: the 1K series' ten pieces plus
    // .crc, .sfv and .bat make 13 files, with log.010 just before the total.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Whatever the case, a second name's target keeps its own bytes.
    if (testing::Exists(d / "precious")) {
      EXPECT_EQ(testing::ReadBytes(d / "precious"), keep);
    }
    // An empty expectation means a refusal: names and readable contents must be exactly as before.
    if (c.after.empty()) {
      EXPECT_EQ(testing::ListFolder(d.Path()), namesBefore);
      for (const auto& [name, bytes] : before) {
        EXPECT_EQ(testing::ReadBytes(d / name), bytes) << name;
      }
      continue;
    }
    EXPECT_EQ(testing::ListFolder(d.Path()), c.after);
    // Far-numbered files are not the series' and keep their bytes.
    for (const char* far : {"log.100", "log.2023"}) {
      if (testing::Exists(d / far)) {
        EXPECT_EQ(testing::ReadBytes(d / far), keep) << far;
      }
    }
    testing::TempFolder out;
    // A join of the result must give back exactly the new 10000 bytes, so no old piece was mixed
    // into the series.
    const CliRun join = RunCli({"join", d / "log.001", "--to", out.Path(), "--name", "joined"});
    EXPECT_EQ(join.status, kExitOk) << join.err;
    if (join.status == kExitOk) {
      EXPECT_EQ(testing::ReadBytes(out / "joined"), data);
    }
  }
}

#ifndef _WIN32
// True once process `pid` holds a file in `folder` with data in it.
bool WritingInto(pid_t pid, const std::string& folder) {
  // Linux's /proc lists every open descriptor of pid as a link to the file it refers to.
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  DIR* dir = ::opendir(fds.c_str());
  // No such process, or it is already gone: not writing.
  if (dir == nullptr) return false;
  bool writing = false;
  while (const dirent* entry = ::readdir(dir)) {
    char target[4096];
    const std::string fd = fds + entry->d_name;
    // readlink adds no NUL, so exactly n bytes are used, with one byte of the buffer kept spare;
    // the "." and ".." entries are no links and fail here.
    const ssize_t n = ::readlink(fd.c_str(), target, sizeof target - 1);
    struct stat st {};
    // The target must start with folder, and stat through the descriptor's link must find a
    // regular file that already holds data: a file that was just created and is still empty does
    // not count.
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(folder, 0) == 0 &&
        ::stat(fd.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      writing = true;
    }
  }
  ::closedir(dir);
  return writing;
}

// A file of `size` bytes that costs no disk until copied.
void MakeSparseFile(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // ftruncate past the end leaves a hole, so even 16 GiB takes no disk blocks and reads back as
  // zeros.
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// A piece count no folder should hold is refused before anything is
// written, and at once: nothing is looked up for each piece to be.
TEST(TrelvoCliSplit, AnAbsurdPieceCountIsRefusedAtOnce) {
  testing::TempFolder dir;
  // 1 TiB (2^40 bytes) at 1K makes 2^30 = 1073741824 pieces, past the limit of 10000000 the
  // message names.
  MakeSparseFile(dir / "huge", 1LL << 40);
  const auto start = std::chrono::steady_clock::now();
  const CliRun run = RunCli({"split", dir / "huge", "--size", "1K", "--to", dir / "out"});
  // Five seconds bounds the refusal: looking up a billion piece names would take far longer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find("这样会分割成 1073741824 个文件，超过了一次最多能分割的 10000000 个"),
            std::string::npos)
      << run.err;
  // dir/out, the --to folder, is not even created.
  EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{"huge"});
}

TEST(TrelvoCliJoin, AJoinKilledMidCopyLeavesTheFolderAsItWas) {
  // Both a new destination and one that replaces a 0600 file are tried.
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replacing a file" : "a new file");
    testing::TempFolder src;
    testing::TempFolder dir;
    // Large enough that the copy is still running when it is caught.
    MakeSparseFile(src / "big", 16LL << 30);
    if (existing) {
      testing::WriteBytes(dir / "out", {'o', 'l', 'd'});
      ASSERT_EQ(::chmod((dir / "out").c_str(), 0600), 0);
    }
    // Taken before the fork: the old out with its bytes, or nothing.
    const auto before = Snapshot(dir.Path());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child points its three standard streams at /dev/null and becomes trelvo-cli; _exit(127)
    // runs only if exec fails, and skips this process's exit handlers and stream flushing.
    if (child == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(TRELVO_CLI_PATH, "trelvo-cli", "join", "--files", (src / "big").c_str(), "--to",
              dir.Path().c_str(), "--name", "out", "--yes", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool caught = false;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      // Polled every millisecond until the child holds a non-empty regular file in dir, that is,
      // the copy is under way.
      if (WritingInto(child, dir.Path())) {
        caught = true;
        break;
      }
      if (::waitpid(child, &status, WNOHANG) == child) break;  // ended on its own
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(caught) << "the join was not seen writing (status " << status << ")";
    // WIFSIGNALED shows the kill ended the child, not an exit of its own.
    ASSERT_TRUE(WIFSIGNALED(status));
    // SIGKILL cannot be handled, yet dir's names and bytes must be as before, and a replaced
    // file's mode stays.
    EXPECT_EQ(Snapshot(dir.Path()), before);
    if (existing) {
      EXPECT_EQ(ModeOf(dir / "out"), 0600u);
    }
  }
}

// This process's environment with `settings` ("NAME=VALUE") put in.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  // Copies every entry of environ except those a setting replaces.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view kept(*entry);
    const auto replaced = [&](const std::string& setting) {
      // Two entries match when their text up to and including the first '=' is equal, so PATH=
      // never matches PATHEXT=. An entry without '=' gives npos + 1 = 0, an empty prefix that no
      // setting has, so it is kept.
      return kept.substr(0, kept.find('=') + 1) == setting.substr(0, setting.find('=') + 1);
    };
    if (std::none_of(settings.begin(), settings.end(), replaced)) environment.emplace_back(kept);
  }
  // The settings go last, in their given order.
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

// Starts `program` (a path, or a name looked up in PATH) with `args`, its
// output thrown away, and `settings` ("NAME=VALUE") in its environment.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& settings = {}) {
  // Made before the fork: the child only execs.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  // argv points into the strings of program and args, which stay alive until the exec.
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = EnvironmentWith(settings);
  std::vector<char*> envp;
  // envp points into environment's own strings, which stay alive through the exec.
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // A failed fork returns -1, which is passed back as the pid; RunProgram checks for it, other
  // callers assert a positive pid.
  const pid_t child = ::fork();
  // execvpe searches PATH when program has no slash, which lets RunProgram start GNU split by
  // name.
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvpe(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  return child;
}

// The built program, its output thrown away and the environment unchanged.
pid_t StartCli(const std::vector<std::string>& args) { return StartProgram(TRELVO_CLI_PATH, args); }

// Starts trelvo-cli for a kill that may come at any moment, also while it
// ends. Built with AddressSanitizer, the program checks for leaks as it
// ends, with its threads stopped; a kill in that moment leaves the checker
// reporting a thread it could not read. These runs leave that check out;
// the runs that end on their own keep it.
pid_t StartCliToBeKilled(const std::vector<std::string>& args) {
  // An unset or empty ASAN_OPTIONS gives no leading colon; otherwise the existing options are kept
  // and leak_check_at_exit=0 is appended after them.
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string kept = options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
  return StartProgram(TRELVO_CLI_PATH, args, {"ASAN_OPTIONS=" + kept + "leak_check_at_exit=0"});
}

// The exit status of `program` run with `args`; -1 when it had to be killed
// after `limit`, or ended by a signal.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::chrono::seconds limit) {
  // -1 when the process could not be started; an exec that fails shows as status 127 from the
  // child's _exit.
  const pid_t child = StartProgram(program, args);
  if (child < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // Polls every 2 ms instead of blocking, so the deadline can be enforced.
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child ended by a signal also reads as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ctrl-C or SIGTERM during a split or a join stops it at its next step: the
// split's pieces and the join's output go, the sources stay, and the status
// tells which signal ended it.
TEST(TrelvoCli, AnInterruptStopsTheWorkCleansUpAndEndsWithItsStatus) {
  // 130 and 143 are 128 plus SIGINT's 2 and SIGTERM's 15, the statuses a shell reports for those
  // signals; the program must reach them by exiting itself, not by dying of the signal.
  const struct {
    const char* what;
    int signal;
    int status;
  } signals[] = {{"Ctrl-C", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}};
  for (const auto& sig : signals) {
    // Each signal is tried against both a split and a join.
    for (const bool split : {true, false}) {
      SCOPED_TRACE(std::string(sig.what) + (split ? " during a split" : " during a join"));
      testing::TempFolder src;
      testing::TempFolder dir;
      // Long enough to be caught in the middle: 65,536 pieces, or a join of 16 GiB.
      const off_t size = split ? 256LL << 20 : 16LL << 30;
      MakeSparseFile(src / "big", size);
      const auto args = split ? std::vector<std::string>{"split", src / "big", "--size", "4K",
                                                         "--to", dir.Path(), "--batch"}
                              : std::vector<std::string>{"join", "--files", src / "big", "--to",
                                                         dir.Path(), "--name", "out"};
      const pid_t child = StartCli(args);
      ASSERT_GT(child, 0);
      // For a split, the third piece in the staging folder of Series(dir, "big") shows it is well
      // into its work; a join shows through its open, non-empty file in dir.
      const auto running = [&] {
        return split ? testing::Exists(Series(dir.Path(), "big").StagingFolder() + "big.003")
                     : WritingInto(child, dir.Path());
      };
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      int status = 0;
      bool caught = false;
      while (std::chrono::steady_clock::now() < deadline) {
        if (running()) {
          caught = true;
          break;
        }
        if (::waitpid(child, &status, WNOHANG) == child) break;  // ended on its own
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // A child never caught is not signalled; the asserts below report it.
      if (caught) ::kill(child, sig.signal);
      // The stop comes within a step; a child still there is killed.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      bool ended = false;
      // ended records whether the child was reaped in time; the loop does not run at all when
      // nothing was caught.
      while (caught && !(ended = ::waitpid(child, &status, WNOHANG) == child) &&
             std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      // A child left after ten seconds, or never caught, is killed and reaped so that it does not
      // outlive the test.
      if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
      }
      ASSERT_TRUE(caught) << "the work was not seen running (status " << status << ")";
      EXPECT_TRUE(ended) << "still running 10 s after the signal";
      // Death by the signal itself would fail here: the program must handle it and exit.
      ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not by the program";
      EXPECT_EQ(WEXITSTATUS(status), sig.status);
      // Neither staged pieces, a .bat nor the join's output may stay, and the sparse source keeps
      // its full length.
      EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{});
      EXPECT_EQ(platform::FileLength(src / "big"), size);
    }
  }
}

// Ctrl-C while trelvo-cli waits for a line (insert the next disk) ends the
// wait and the program: the question does not hold the interrupt up.
TEST(TrelvoCliSplit, CtrlCAtTheDiskQuestionEndsTheProgramWith130) {
  testing::TempFolder src;
  testing::TempFolder noDisk;  // a plain folder holds no disk: the question comes
  testing::WriteBytes(src / "s", testing::RandomBytes(1000));
  // input feeds the child's standard input and stays open, so the child waits on it; errors
  // carries the child's standard error back so the prompt can be read.
  int input[2];
  int errors[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(errors), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child keeps only its own ends of the pipes; with the write end of errors closed here, the
  // parent reads end-of-file once the child has exited.
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(input[0], 0);
    ::dup2(null, 1);
    ::dup2(errors[1], 2);
    ::close(input[1]);
    ::close(errors[0]);
    ::execl(TRELVO_CLI_PATH, "trelvo-cli", "split", (src / "s").c_str(), "--span", "--volume",
            noDisk.Path().c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(errors[1]);
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Reads the error pipe in polls of 100 ms until the prompt's line about q appears or 30 s pass;
  // a read of 0 or less means the child has gone.
  while (said.find("输入 q 取消") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{errors[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  const bool asked = said.find("输入 q 取消") != std::string::npos;
  // Only a child seen asking gets SIGINT.
  if (asked) ::kill(child, SIGINT);
  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > limit) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(input[1]);
  ::close(errors[0]);
  ASSERT_TRUE(asked) << said;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not by the program";
  // 130 is 128 + SIGINT's 2: the wait for a line must not hold the interrupt up.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // noDisk, the would-be volume, stays empty.
  EXPECT_EQ(testing::ListFolder(noDisk.Path()), std::vector<std::string>{});
}

// The status of `child` once it has ended; it is killed when still there
// after `limit` (nullopt then).
std::optional<int> EndedWithin(pid_t child, std::chrono::seconds limit) {
  // With a limit of zero the child is checked once and then killed.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The raw wait status, to be read with the W macros.
  return status;
}

// Writes all of `data` to `fd`; false once the reader has gone.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  // Loops because a pipe write may take fewer bytes than asked.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // A signal that arrived before any byte was written means try again.
    if (n < 0 && errno == EINTR) continue;
    // Zero or any other error ends the writing, EPIPE among them once the program has closed its
    // end with SIGPIPE blocked.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// An interrupt cuts the standard input short, which is no end of it: a
// stream split stopped while its input waits for more, or while it still
// flows, publishes nothing, not a shorter series that verifies.
TEST(TrelvoCliSplit, AnInterruptDuringAStreamSplitLeavesNoSeries) {
  const struct {
    const char* what;
    int signal;
    int status;
  } signals[] = {{"Ctrl-C", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}};
  constexpr std::size_t kFirst = 300000;  // three pieces of 100K
  for (const auto& sig : signals) {
    // Two moments: the writer idle after kFirst bytes with the program blocked reading, and bytes
    // still streaming in.
    for (const bool flowing : {false, true}) {
      SCOPED_TRACE(std::string(sig.what) + (flowing ? " while the input flows"
                                                    : " while the input waits for more"));
      testing::TempFolder dir;
      int input[2];
      ASSERT_EQ(::pipe(input), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      // After the dup2 the child closes both pipe descriptors, so fd 0 is its only end and the
      // write end stays with the parent alone.
      if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(input[0], 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(input[0]);
        ::close(input[1]);
        ::execl(TRELVO_CLI_PATH, "trelvo-cli", "split", "-", "--size", "100K", "--name", "s",
                "--to", dir.Path().c_str(), "--batch", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::close(input[0]);
      // The test holds the pipe open: the input ends only when it says so.
      std::atomic<bool> sentFirst{false};
      // The writer runs on its own thread, so the main thread can watch and signal while writes
      // block on a full pipe.
      std::thread writer([&] {
        // The program's end closes the pipe: a write fails, nothing is raised.
        sigset_t pipeSignal;
        // pthread_sigmask changes only this thread's mask; the rest of the test keeps the default
        // SIGPIPE action.
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        // Chunks of 100000 bytes, so kFirst is reached after three writes.
        const auto chunk = testing::RandomBytes(kFirst / 3, 7);
        // Flowing input stops at a bound all the same, should the stop be missed.
        const std::size_t bound = flowing ? std::size_t{256} << 20 : kFirst;
        // Waiting: three chunks and the thread ends, leaving only the still-open pipe. Flowing: up
        // to 256 MiB, stopping at the first failed write.
        for (std::size_t sent = 0; sent < bound; sent += chunk.size()) {
          if (!WriteAll(input[1], chunk.data(), chunk.size())) break;
          // sentFirst turns true once the third chunk has been written in full.
          if (sent + chunk.size() >= kFirst) sentFirst = true;
        }
      });
      // Waiting for more: every byte sent has been taken out of the pipe.
      const auto running = [&] {
        int queued = 0;
        // FIONREAD on the write end gives the bytes still queued in the pipe; zero after all of
        // kFirst was sent means the program has taken every byte and is waiting for more.
        return WritingInto(child, dir.Path()) &&
               (flowing || (sentFirst && ::ioctl(input[1], FIONREAD, &queued) == 0 && queued == 0));
      };
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool caught = false;
      // caught is rechecked every millisecond; the loop ends on the first true or after 30 s.
      while (!(caught = running()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (caught) ::kill(child, sig.signal);
      // Not caught: a zero limit kills the child at once so that the writer can finish.
      const std::optional<int> status = EndedWithin(child, std::chrono::seconds(caught ? 10 : 0));
      writer.join();  // the program has gone: its last write has failed
      ::close(input[1]);
      ASSERT_TRUE(caught) << "the split was not seen reading";
      ASSERT_TRUE(status) << "still running 10 s after the signal";
      ASSERT_TRUE(WIFEXITED(*status)) << "ended by a signal, not by the program";
      EXPECT_EQ(WEXITSTATUS(*status), sig.status);
      // An input cut short by the signal must publish nothing: no piece, no .bat, no companion in
      // dir.
      EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{});
    }
  }
}

// A file opened while a standard stream is closed would take its number,
// and what the program prints would go into it: with the standard error
// (and more) closed, the pieces hold the source's bytes and nothing else.
// (The name CON gets a message: no batch file for it.)
TEST(TrelvoCliSplit, ClosedStandardStreamsPrintNothingIntoThePieces) {
  // 2275 bytes at 1000 give pieces of 1000, 1000 and 275 bytes.
  const auto data = testing::RandomBytes(2275, 11);
  const struct {
    const char* what;
    bool stream;  // the source comes on the standard input
    std::vector<int> closed;
  } cases[] = {
      {"a stream split, its standard error closed", true, {2}},
      {"a file split, its standard output and error closed", false, {1, 2}},
      {"a file split, all three closed", false, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder dir;
    // CON also means no batch file, so every case ends with kExitNoBatch, and its message is one
    // more text that must not land in a piece.
    testing::WriteBytes(dir / "CON", data);
    // args[0] is the program's path, used both as the exec path and as argv[0].
    std::vector<std::string> args = {TRELVO_CLI_PATH, "split", c.stream ? "-" : dir / "CON",
                                     "--size", "1000", "--batch", "--to", dir.Path()};
    if (c.stream) args.insert(args.end(), {"--name", "CON"});
    std::vector<char*> argv;
    // argv points into args' strings and is built before the fork, so the child only rearranges
    // descriptors and execs.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string source = dir / "CON";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The source is opened and moved onto 0 before the closes; the descriptor open returned also
      // stays open.
      if (c.stream) ::dup2(::open(source.c_str(), O_RDONLY), 0);
      ::dup2(::open("/dev/null", O_WRONLY), 1);  // what stays open is thrown away
      // Closing after the dup2 calls leaves those numbers free, so the first files the program
      // opens would take them.
      for (const int fd : c.closed) ::close(fd);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    const std::optional<int> status = EndedWithin(child, std::chrono::seconds(30));
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), kExitNoBatch);
    // Piece k holds bytes (k - 1) × 1000 up to k × 1000; std::min stops the last one at 2275.
    for (std::size_t k = 1; k <= 3; ++k) {
      const auto from = data.begin() + static_cast<std::ptrdiff_t>((k - 1) * 1000);
      const auto to = data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(k * 1000, data.size()));
      EXPECT_EQ(testing::ReadBytes(dir / ("CON.00" + std::to_string(k))),
                std::vector<std::uint8_t>(from, to))
          << "piece " << k;
    }
  }
}

int RunCliProcess(const std::vector<std::string>& args, std::chrono::seconds limit) {
  return RunProgram(TRELVO_CLI_PATH, args, limit);
}

// --parts N cuts as GNU split -n N does: the same pieces, byte for byte,
// also when N does not divide the length or exceeds it; and the series is
// one like any other, with its companions, that joins back whole.
TEST(TrelvoCliSplit, PartsAreThePiecesOfGnuSplitN) {
  // Any non-zero status skips the test: -1 when split cannot be started, 127 when it cannot be
  // executed.
  if (RunProgram("split", {"--version"}, std::chrono::seconds(30)) != 0) {
    GTEST_SKIP() << "no GNU split here to compare with";
  }
  // Cases where N divides the length, where it leaves a remainder, where N is 1, where N equals
  // the length, and where N exceeds it, so that some pieces hold no bytes (10 in 25, 40 in 1000).
  const struct {
    std::size_t length;
    int parts;
  } cases[] = {{12, 3}, {10, 3}, {11, 4}, {1000003, 7}, {5000, 1}, {12, 12}, {10, 25}, {40, 1000}};
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.length) + " bytes in " + std::to_string(c.parts);
    testing::TempFolder dir;
    testing::CreateFolder(dir / "ours");
    testing::CreateFolder(dir / "gnu");
    // The seed is the part count, so each case has bytes of its own.
    const auto data = testing::RandomBytes(c.length, static_cast<unsigned>(c.parts));
    testing::WriteBytes(dir / "f.bin", data);

    // Numbered names of one width sort in their order.
    ASSERT_EQ(RunProgram("split", {"-d", "-a", "6", "-n", std::to_string(c.parts), dir / "f.bin",
                                   dir / "gnu/x"},
                         std::chrono::seconds(60)),
              0)
        << label;
    // Ours runs on the same source after GNU's and into its own folder, with --batch so the .bat
    // is checked too.
    const CliRun run = RunCli({"split", dir / "f.bin", "--parts", std::to_string(c.parts), "--to",
                               dir / "ours", "--batch"});
    ASSERT_EQ(run.status, kExitOk) << label << ": " << run.err;

    // GNU's names run from x000000 onward (-d numeric, -a six digits), so the sorted listing is
    // the piece order.
    const auto gnu = testing::ListFolder(dir / "gnu");
    ASSERT_EQ(gnu.size(), static_cast<std::size_t>(c.parts)) << label;
    for (int k = 1; k <= c.parts; ++k) {
      // Our names pad to three digits: 7 gives f.bin.007, 12 gives f.bin.012, 1000 gives
      // f.bin.1000.
      const std::string piece = "f.bin." + std::string(k < 10 ? "00" : k < 100 ? "0" : "") +
                                std::to_string(k);
      ASSERT_EQ(testing::ReadBytes(dir / ("ours/" + piece)),
                testing::ReadBytes(dir / ("gnu/" + gnu[static_cast<std::size_t>(k - 1)])))
          << label << ", piece " << k;
    }
    EXPECT_TRUE(testing::Exists(dir / "ours/f.bin.bat")) << label;
    EXPECT_TRUE(testing::Exists(dir / "ours/f.bin.crc")) << label;
    EXPECT_TRUE(testing::Exists(dir / "ours/f.bin.sfv")) << label;
    // The pieces plus .bat, .crc and .sfv, nothing else.
    EXPECT_EQ(testing::ListFolder(dir / "ours").size(), static_cast<std::size_t>(c.parts) + 3)
        << label;

    // The source goes first, so the join has to rebuild it from the pieces alone.
    testing::RemoveFile(dir / "f.bin");
    const CliRun join = RunCli({"join", dir / "ours/f.bin.001", "--to", dir.Path()});
    ASSERT_EQ(join.status, kExitOk) << label << ": " << join.err;
    EXPECT_EQ(testing::ReadBytes(dir / "f.bin"), data) << label;
  }
}

// A split killed at any moment leaves either no first piece, so that a join
// is refused, or a whole series: a join never passes off a part as the file.
TEST(TrelvoCliSplit, AJoinAfterAKilledSplitGivesTheWholeSourceOrNothing) {
  // TRELVO_KILL_SEED replays a run: the seed shown in the trace reproduces the same kill moments.
  const char* given = std::getenv("TRELVO_KILL_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::stoul(given))
                                         : std::random_device()();
  SCOPED_TRACE("TRELVO_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  testing::TempFolder src;
  testing::TempFolder dir;
  testing::TempFolder out;
  // 4 MiB at 4K: 1024 pieces.
  const auto data = testing::RandomBytes(4 << 20, 31);
  testing::WriteBytes(src / "data", data);
  const auto split = [&](bool batch) {
    std::vector<std::string> args = {"split", src / "data", "--size", "4K", "--to", dir.Path(), "--yes"};
    if (batch) args.push_back("--batch");
    return args;
  };

  // A whole split, timed, so that the kills fall within one or just after it.
  const auto start = std::chrono::steady_clock::now();
  // Timed in a separate process, as the killed runs will be.
  ASSERT_EQ(RunCliProcess(split(true), std::chrono::seconds(120)), kExitOk);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  // Kill moments are drawn from zero to one and a half times the measured duration in
  // microseconds; a whole split of 200000 µs gives up to 300000, so some kills land after a split
  // would have ended.
  std::uniform_int_distribution<long> when(0, whole.count() * 3 / 2);

  int refused = 0;
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // Even runs add --batch, odd ones do not; --yes lets each run replace what an earlier one
    // left.
    const pid_t child = StartCliToBeKilled(split(run % 2 == 0));
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    // Recorded before the join runs.
    const bool hasFirst = testing::Exists(dir / "data.001");
    const int joined = RunCliProcess({"join", dir / "data.001", "--to", out.Path(), "--name",
                                      "joined", "--yes"},
                                     std::chrono::seconds(120));
    // A join that succeeds must yield the full source; one that fails must have found no data.001,
    // so a partial series is never accepted and a present first piece is never refused.
    if (joined == kExitOk) {
      EXPECT_EQ(testing::ReadBytes(out / "joined"), data) << "a join passed off a part as the file";
      testing::RemoveFile(out / "joined");
    } else {
      EXPECT_FALSE(hasFirst) << "a first piece was there, but the join failed (" << joined << ")";
      EXPECT_FALSE(testing::Exists(out / "joined"));
      ++refused;
    }
  }
  // Printed, not asserted: how many kills come before the first piece appears depends on timing.
  std::printf("%d of 20 joins found no first piece (a whole split took %ld µs)\n", refused,
              static_cast<long>(whole.count()));
}

#endif

#ifndef _WIN32
// Makes a socket file at `path`; false where none can be made.
bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // path.size() must be below sun_path's size; the address is zero-filled, so the byte after the
  // copy is the terminator.
  if (path.size() >= sizeof address.sun_path) return false;
  std::copy(path.begin(), path.end(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // bind creates the socket file; closing the socket leaves that file behind, which is all the
  // test needs.
  const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return made;
}

// lstat keeps a link as S_IFLNK, so a link to a FIFO is not reported as the FIFO; 0 when the path
// cannot be read.
mode_t TypeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A device, pipe or socket as the destination is never replaced, asked or
// not: replacing /dev/null as root would break the system.
TEST(TrelvoCliJoin, ADestinationThatIsNoRegularFileIsRefusedWithOrWithoutYes) {
  const struct {
    const char* what;
    std::function<bool(const std::string&)> make;
  } kinds[] = {
      // A node of /dev/null's numbers, in the test's own folder.
      {"a character device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }},
      {"a socket", MakeSocket},
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0; }},
      {"a link to a FIFO", [](const std::string& p) {
         // A FIFO at node.fifo and a link to it at node: the destination name is a link whose
         // target is no regular file.
         return ::mkfifo((p + ".fifo").c_str(), 0666) == 0 && ::symlink((p + ".fifo").c_str(), p.c_str()) == 0; }},
  };
  for (const auto& kind : kinds) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(kind.what) + (yes ? " with --yes" : ""));
      testing::TempFolder dir;
      testing::WriteBytes(dir / "a", {'a'});
      // Some kinds, a device among them, need privileges; a failure to make one is a skip only
      // when not running as root.
      if (!kind.make(dir / "node")) {
        // As root every kind can be made, so a failure then fails the test.
        ASSERT_NE(::geteuid(), 0u) << "cannot make " << kind.what;
        std::printf("skipped %s: only root makes one\n", kind.what);
        continue;
      }
      const mode_t type = TypeOf(dir / "node");
      const auto before = testing::ListFolder(dir.Path());
      std::vector<std::string> args{"join", "--files", dir / "a", "--to", dir.Path(), "--name", "node"};
      if (yes) args.push_back("--yes");
      const CliRun run = RunCli(args);
      EXPECT_EQ(run.status, kExitFailed);
      // The refusal names the path as no regular file, with --yes or without, and never asks to
      // overwrite.
      EXPECT_NE(run.err.find((dir / "node") + " 不是普通文件"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("要覆盖它吗"), std::string::npos) << run.err;
      // lstat's type is unchanged: the node was neither replaced nor written through.
      EXPECT_EQ(TypeOf(dir / "node"), type);
      EXPECT_EQ(testing::ListFolder(dir.Path()), before);
    }
  }
}

// A join changes no mode of a file it keeps: not the destination's when it
// fails, not a link's target when it deletes the link; a replacement has the
// replaced file's mode.
TEST(TrelvoCli, ModesOfKeptFilesStayAsTheyWere) {
  using Bytes = std::vector<std::uint8_t>;
  const Bytes keep{'k', 'e', 'e', 'p'};
  const Bytes data = testing::RandomBytes(2500, 5);
  // s split into s.001 to s.003 and s.crc, s itself gone.
  const auto splitS = [](const testing::TempFolder& d) {
    ASSERT_EQ(RunCli({"split", d / "s", "--size", "1000"}).status, kExitOk);
    testing::RemoveFile(d / "s");
  };
  // `name` made a link to a read-only file of the same bytes elsewhere.
  const auto linkAway = [](const testing::TempFolder& d, const std::string& name) {
    ::mkdir((d / "away").c_str(), 0777);
    // The file moves to away/real, becomes read-only (0444), and name becomes an absolute link to
    // it.
    ASSERT_EQ(::rename((d / name).c_str(), (d / "away/real").c_str()), 0);
    ASSERT_EQ(::chmod((d / "away/real").c_str(), 0444), 0);
    ASSERT_EQ(::symlink((d / "away/real").c_str(), (d / name).c_str()), 0);
  };
  // The link is gone and its target's mode is still 0444: removing the link does not touch the
  // target.
  const auto linkGoneTargetKept = [](const testing::TempFolder& d, const std::string& name) {
    EXPECT_FALSE(testing::Exists(d / name));
    EXPECT_EQ(ModeOf(d / "away/real"), 0444u);
  };
  const struct Case {
    const char* what;
    std::function<void(const testing::TempFolder&)> prepare;
    std::function<std::vector<std::string>(const testing::TempFolder&)> args;
    int status;
    std::function<void(const testing::TempFolder&)> check;
  } cases[] = {
      {"a private destination of a join that fails",
       [&](const auto& d) { splitS(d);
                            // r+b overwrites the first byte of s.002, byte 1000 of the data,
                            // without changing its length.
                            std::FILE* piece = std::fopen((d / "s.002").c_str(), "r+b");
                            ASSERT_NE(piece, nullptr);
                            std::fputc(data[1000] ^ 1, piece);  // the checksum no longer matches
                            std::fclose(piece);
                            testing::WriteBytes(d / "out", keep);
                            // 0400 lets the owner only read; a failed join must neither replace
                            // out nor change its mode.
                            ASSERT_EQ(::chmod((d / "out").c_str(), 0400), 0); },
       [](const auto& d) { return std::vector<std::string>{"join", d / "s.001", "--name", "out", "--yes"}; },
       kExitFailed,
       [&](const auto& d) { EXPECT_EQ(ModeOf(d / "out"), 0400u);
                            EXPECT_EQ(testing::ReadBytes(d / "out"), keep); }},
      {"a read-only destination that is replaced",
       [&](const auto& d) { testing::WriteBytes(d / "out", keep);
                            // A 0444 destination is still replaced with --yes, and the replacement
                            // keeps 0444.
                            ASSERT_EQ(::chmod((d / "out").c_str(), 0444), 0); },
       [](const auto& d) { return std::vector<std::string>{"join", "--files", d / "s", "--to", d.Path(), "--name", "out", "--yes"}; },
       kExitOk,
       [&](const auto& d) { EXPECT_EQ(ModeOf(d / "out"), 0444u);
                            EXPECT_EQ(testing::ReadBytes(d / "out"), data); }},
      {"a piece of a series that is a link",
       [&](const auto& d) { splitS(d); linkAway(d, "s.002"); },
       [](const auto& d) { return std::vector<std::string>{"join", d / "s.001", "--delete-sources"}; },
       kExitOk,
       [&](const auto& d) { linkGoneTargetKept(d, "s.002");
                            // --delete-sources removes s.002, the link, but leaves away/real,
                            // which keeps its mode.
                            EXPECT_EQ(testing::ReadBytes(d / "s"), data);
                            EXPECT_FALSE(testing::Exists(d / "s.001")); }},
      {"a free file that is a link",
       [&](const auto& d) { linkAway(d, "s"); },
       [](const auto& d) { return std::vector<std::string>{"join", "--files", d / "s", "--to", d.Path(), "--name", "out", "--delete-sources"}; },
       kExitOk,
       [&](const auto& d) { linkGoneTargetKept(d, "s");
                            EXPECT_EQ(testing::ReadBytes(d / "out"), data); }},
      {"a split source that is a link",
       [&](const auto& d) { linkAway(d, "s"); },
       [](const auto& d) { return std::vector<std::string>{"split", d / "s", "--size", "1000", "--delete-source"}; },
       kExitOk,
       [&](const auto& d) { linkGoneTargetKept(d, "s");
                            // --delete-source on a linked source removes the link; the target
                            // keeps its bytes and its mode.
                            EXPECT_EQ(testing::ReadBytes(d / "away/real"), data); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder d;
    testing::WriteBytes(d / "s", data);
    c.prepare(d);
    const CliRun run = RunCli(c.args(d));
    EXPECT_EQ(run.status, c.status) << run.err;
    c.check(d);
  }
}
#endif

// A refused or failed join leaves everything as it was: no output, no
// deleted source, no folder made for it, nothing written outside --to.
TEST(TrelvoCliJoin, ARefusedOrFailedJoinLeavesNothingBehind) {
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::string name;
    std::string message;
  } cases[] = {
      {"a name that climbs out of the folder", {"a"}, "../x", "文件名“../x”不正确"},
      {"a name with a folder in it", {"a"}, "sub/x", "文件名“sub/x”不正确"},
#ifdef _WIN32
      {"a name with a Windows folder in it", {"a"}, "sub\\x", "文件名“sub\\x”不正确"},
#endif
      {"the folder above as the name", {"a"}, "..", "文件名“..”不正确"},
      {"the folder itself as the name", {"a"}, ".", "文件名“.”不正确"},
      {"a file given twice", {"a", "a", "b"}, "x", "是同一个文件"},
      {"a file given twice, once through a link", {"a", "b", "link"}, "x", "是同一个文件"},
      {"a file that is not there", {"a", "gone"}, "x", "gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder dir;
    testing::WriteBytes(dir / "a", {'a'});
    testing::WriteBytes(dir / "b", {'b'});
    // std::count is non-zero only for the link case, which needs a link to a; where none can be
    // made, that case is skipped.
    if (std::count(c.files.begin(), c.files.end(), "link") &&
        !testing::MakeSymlink(dir / "a", dir / "link")) {
      std::printf("skipped: %s\n", testing::kNoSymlinks);
      continue;
    }
    const auto before = testing::ListFolder(dir.Path());
    std::vector<std::string> args{"join", "--files"};
    for (const auto& file : c.files) args.push_back(dir / file);
    // --to names a folder that does not exist; --delete-sources and --yes are given so that a join
    // that went too far would show in the listing.
    args.insert(args.end(), {"--to", dir / "new", "--name", c.name, "--delete-sources", "--yes"});
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, kExitFailed) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // dir lists exactly as before: no new folder, no output, nothing deleted.
    EXPECT_EQ(testing::ListFolder(dir.Path()), before);
  }
}

// Only what the program can prove it left is cleaned up: a file that is
// merely named like its temporaries is someone's and stays.
TEST(TrelvoCliJoin, AFileNamedLikeATemporaryIsNoLeftover) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "a", {'a'});
  // A name of the kind the program gives its temporaries; a successful join must leave it holding
  // its four bytes.
  testing::WriteBytes(dir / ".trelvo-join-notes1", {'m', 'i', 'n', 'e'});
  const CliRun run = RunCli({"join", "--files", dir / "a", "--to", dir.Path(), "--name", "out"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(testing::ReadBytes(dir / ".trelvo-join-notes1"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(testing::ReadBytes(dir / "out"), std::vector<std::uint8_t>{'a'});
}

// Sets the file's length, used to shorten a piece.
void Truncate(const std::string& path, std::int64_t length) { testing::ResizeFile(path, length); }

// The companion is written byte for byte, so its line breaks are exactly those in text.
void WriteText(const std::string& path, const std::string& text) {
  testing::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The .sfv at `path` without the line of `piece`, as if it never listed it.
void DropSfvLine(const std::string& path, const std::string& piece) {
  // The piece must not be on the first line, since the search needs a '\n' before its name.
  const auto bytes = testing::ReadBytes(path);
  std::string text(bytes.begin(), bytes.end());
  // "\n" + piece + " " matches the start of that piece's line and not a longer name that begins
  // with it.
  const auto at = text.find("\n" + piece + " ");
  ASSERT_NE(at, std::string::npos) << piece;
  // Erases from the line's first character through its terminating '\n': for a line "d.004 X\r\n",
  // at is the '\n' before it and the count next - at covers exactly those 9 bytes.
  text.erase(at + 1, text.find('\n', at + 1) - at);
  WriteText(path, text);
}

TEST(TrelvoCliVerify, ASeriesJoinsOnlyWhenItsPiecesMatchTheChecksumCompanion) {
  using Files = std::vector<std::string>;
  const std::vector<std::uint8_t> data = testing::RandomBytes(5000, 9);
  // Each case changes a fresh 5000-byte series of five 1000-byte pieces; message must appear in
  // the error stream, and left lists what a deleting join keeps.
  const struct {
    const char* name;
    std::function<void(const testing::TempFolder&)> change;
    std::vector<std::string> extraArgs;
    bool joins;
    std::string message;  // in the error stream
    Files left;           // what stays of the series after a join that deletes
    const char* first = "d.001";  // the piece named to the join
  } cases[] = {
      {"as split", [](auto&) {}, {}, true, "", {}},
      {"leftovers of a longer split",
       [](auto& dir) {
         // d.006 and d.007 follow the series with no gap, yet the .crc's size shows they are not
         // of this split: the join succeeds, names them, and leaves them.
         testing::WriteBytes(dir / "d.006", testing::RandomBytes(1000, 2));
         testing::WriteBytes(dir / "d.007", testing::RandomBytes(1000, 3));
       },
       {}, true, "'d.006' 等 2 个文件不属于这次分割", {"d.006", "d.007"}},
      {"gap", [](auto& dir) { testing::RemoveFile(dir / "d.003"); }, {}, false,
       "应共有 5000 字节，实际有 2000 字节。\n缺少 d.003", {}},
      {"short middle piece", [](auto& dir) { Truncate(dir / "d.002", 600); }, {}, false,
       "d.002 不完整", {}},
      {"short last piece", [](auto& dir) { Truncate(dir / "d.005", 400); }, {}, false,
       "d.005 不完整", {}},
      {"one flipped byte",
       [](auto& dir) {
         // One bit of byte 500 of d.003 flips; the whole CRC then differs, and the message shows
         // the CRC the .crc records.
         auto piece = testing::ReadBytes(dir / "d.003");
         piece[500] ^= 0x10;
         testing::WriteBytes(dir / "d.003", piece);
       },
       {}, false, "\nd.crc 记录的 CRC32：" + ZlibCrcText(data), {}},
      {"wrong crc32 line",
       [](auto& dir) { WriteText(dir / "d.crc", "filename=d\r\nsize=5000\r\ncrc32=00000000\r\n"); },
       {}, false,
       "校验失败！\n合并出的数据的 CRC32：" + ZlibCrcText(data) + "\nd.crc 记录的 CRC32：00000000",
       {}},
      {"malformed companion", [](auto& dir) { WriteText(dir / "d.crc", "not a checksum\n"); }, {},
       false, "d.crc 的内容无法识别，不能校验，没有合并。\n如果仍要合并，请加 --no-verify。", {}},
      {"a companion that is a folder",
       [](auto& dir) {
         // A companion that is a folder, a FIFO or a dangling link cannot be read; each refuses
         // the join and is named.
         testing::RemoveFile(dir / "d.crc");
         testing::CreateFolder(dir / "d.crc");
       },
       {}, false, "d.crc", {}},
#ifndef _WIN32
      {"a companion that is a FIFO",
       [](auto& dir) {
         testing::RemoveFile(dir / "d.crc");
         ASSERT_EQ(::mkfifo((dir / "d.crc").c_str(), 0644), 0);
       },
       {}, false, "d.crc", {}},
      {"a companion that is a dangling link",
       [](auto& dir) {
         testing::RemoveFile(dir / "d.crc");
         ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "d.crc").c_str()), 0);
       },
       {}, false, "d.crc", {}},
#endif
      {"another tool's companion: LF lines, lowercase hex",
       [&data](auto& dir) {
         // Another tool's layout: LF line ends, lower-case hex and an extra key line must still be
         // accepted.
         std::string hex = ZlibCrcText(data);
         for (char& c : hex) c = static_cast<char>(std::tolower(c));
         WriteText(dir / "d.crc", "filename=d\nsize=5000\ncrc32=" + hex + "\ntool=other\n");
       },
       {}, true, "", {}},
      {"no companion",
       [](auto& dir) {
         // With no companion the join goes ahead, with a note, and prints no pass line.
         testing::RemoveFile(dir / "d.crc");
         testing::RemoveFile(dir / "d.sfv");
       },
       {}, true, "没有找到校验文件", {}},
      {"verification off keeps the companions",
       [](auto&) {}, {"--no-verify"}, true, "", {"d.crc", "d.sfv"}},
      {"a damaged piece named by the piece checksums",
       [](auto& dir) {
         // d.004 damaged: the .sfv's per-piece CRCs name it.
         auto piece = testing::ReadBytes(dir / "d.004");
         piece[7] ^= 0x01;
         testing::WriteBytes(dir / "d.004", piece);
       },
       {}, false, "有问题的分割文件：\n  d.004：已损坏（CRC32 为 ", {}},
      {"a missing piece named by the piece checksums",
       [](auto& dir) { testing::RemoveFile(dir / "d.005"); }, {}, false,
       "有问题的分割文件：\n  d.005：缺失", {}},
      {"a damaged piece the piece checksums do not list",
       [](auto& dir) {
         auto piece = testing::ReadBytes(dir / "d.004");
         piece[7] ^= 0x01;
         testing::WriteBytes(dir / "d.004", piece);
         // With its .sfv line gone, d.004 cannot be cleared piece by piece and is named as absent
         // from d.sfv.
         DropSfvLine(dir / "d.sfv", "d.004");
       },
       {}, false, "有问题的分割文件：\n  d.004：不在 d.sfv 中", {}},
      {"a join from the second piece", [](auto&) {}, {}, false, "d.001' 开始合并", {}, "d.002"},
  };
  // Other cases, not in the numbered lines: a gap at d.003 stops the series at d.002, 2000 of 5000
  // bytes; a d.002 cut to 600 or a d.005 cut to 400 is incomplete, the last piece being 1000 here;
  // a zero CRC line shows the computed CRC against 00000000; unreadable content suggests
  // --no-verify; and starting from d.002 points at d.001.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder dir;
    testing::WriteBytes(dir / "d", data);
    // Each case starts from five 1000-byte pieces with .crc, .sfv and .bat; out holds "old" to be
    // replaced.
    ASSERT_EQ(RunCli({"split", dir / "d", "--size", "1000", "--batch", "--to", dir.Path()}).status,
              kExitOk);
    testing::RemoveFile(dir / "d");
    WriteText(dir / "out", "old");
    c.change(dir);
    // Taken after the change, so a refusal must leave that exact state, out's old bytes included.
    const auto before = Snapshot(dir.Path());

    std::vector<std::string> args = {"join", dir / c.first, "--to", dir.Path(), "--name", "out",
                                     "--yes", "--delete-sources"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    const CliRun run = RunCli(args);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.joins) {
      EXPECT_EQ(run.status, kExitOk) << run.err;
      EXPECT_EQ(testing::ReadBytes(dir / "out"), data);
      // A deleting join leaves only the case's leftovers and out, sorted to match the folder
      // listing.
      Files expected = c.left;
      expected.push_back("out");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(testing::ListFolder(dir.Path()), expected);
      // The pass line appears only when a companion was checked: not with --no-verify and not
      // without companions.
      const bool verified = c.extraArgs.empty() && std::string(c.name) != "no companion";
      EXPECT_EQ(run.out.find("CRC32 校验通过：" + ZlibCrcText(data)) != std::string::npos, verified)
          << run.out;
    } else {
      EXPECT_EQ(run.status, kExitFailed);
      EXPECT_EQ(Snapshot(dir.Path()), before) << "a refused join must leave everything as it was";
    }
  }
}

TEST(TrelvoCliJoin, AFreeJoinThatReplacesAFileKeepsItsSourcesAndSaysSo) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "a", {'a'});
  testing::WriteBytes(dir / "b", {'b'});
  WriteText(dir / "out", "old");
  // Replacing out with --delete-sources: the join succeeds, but a and b stay and the error stream
  // says so.
  const CliRun run = RunCli({"join", "--files", dir / "a", dir / "b", "--to", dir.Path(), "--name",
                             "out", "--yes", "--delete-sources"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(testing::ReadBytes(dir / "out"), (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_EQ(testing::ListFolder(dir.Path()), (std::vector<std::string>{"a", "b", "out"}));
  EXPECT_NE(run.err.find("源文件将不会被删除"), std::string::npos) << run.err;
}

// getopt_long's forms: "--opt=value", bundled short options, "--" ending
// the options; each misuse is one line naming it.
TEST(TrelvoCli, TakesOptionsInTheFormsGnuToolsDo) {
  testing::TempFolder dir;
  const auto data = testing::RandomBytes(2500, 31);
  testing::WriteBytes(dir / "f", data);
  testing::TempFolder other;
  // The cases cover --size=1000, -s1000 with the value attached, -yq bundling two short options,
  // -t sending pieces to other, -- making --yes a second source, and misuse of values and options;
  // for standard input, only --size with a bare --name is accepted.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;          // in the error stream; for a usage error, its first line
    const char* piece;        // written by a split that went ahead, 1000 bytes long
    bool quiet = false;       // nothing on the standard output
  } cases[] = {
      {{"split", dir / "f", "--size=1000", "-y"}, kExitOk, "", "f.001"},
      {{"split", "-s1000", dir / "f", "-yq"}, kExitOk, "", "f.001", true},
      {{"split", dir / "f", "-s", "1000", "-t", other.Path(), "--quiet"}, kExitOk, "", nullptr, true},
      {{"split", dir / "f", "-s", "1000", "--", "--yes"}, kExitUsage,
       "split 需要且只需要一个源文件", nullptr},
      {{"split", dir / "f", "-s", "1000", "-x"}, kExitUsage, "未知的选项：-x", nullptr},
      {{"split", dir / "f", "--yes=1"}, kExitUsage, "--yes 不带值", nullptr},
      {{"split", dir / "f", "-s"}, kExitUsage, "--size 需要一个值", nullptr},
      {{"split", dir / "f", "-s", "1000", "-n", "x"}, kExitUsage, "--name 不能用于 split", nullptr},
      {{"split", "-", "-s", "1000"}, kExitUsage, "split - 需要 --name", nullptr},
      {{"split", "-", "--parts", "3", "-n", "x"}, kExitUsage,
       "从标准输入分割时只能用 --size 指定分割大小", nullptr},
      {{"split", "-", "-s", "1000", "-n", "a/b"}, kExitUsage, "--name 须是不带路径的文件名：a/b",
       nullptr},
      {{"split", "-", "-s", "1000", "-n", "x", "--delete-source"}, kExitUsage,
       "--delete-source 不能用于标准输入", nullptr},
      {{"join", dir / "f.001", "-n"}, kExitUsage, "--name 需要一个值", nullptr},
      {{"join", dir / "f.001", "--to", "-", "-n", "x"}, kExitUsage, "--name 不能与 --to - 一起用",
       nullptr},
      {{"join", dir / "f.001", "--to=-", "--delete-sources"}, kExitUsage,
       "--delete-sources 不能与 --to - 一起用", nullptr},
      {{"verify", dir / "f.001", "-t", dir.Path()}, kExitUsage, "--to 不能用于 verify", nullptr},
      {{"verify"}, kExitUsage, "verify 需要且只需要一个首个分割文件（如 name.001）", nullptr},
  };
  for (const auto& c : cases) {
    // The first and last arguments label the trace, such as "split -yq".
    const std::string line = c.args.front() + " " + c.args.back();
    SCOPED_TRACE(line);
    // Everything but f is removed before each case, so a piece found after a run was written by
    // that run.
    for (const auto& name : testing::ListFolder(dir.Path())) {
      if (name != "f") testing::RemoveFile(dir / name);
    }
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == kExitUsage) {
      // A usage error is exactly two lines, and nothing is written.
      EXPECT_EQ(run.err, "trelvo-cli: " + c.err + "\n请用 trelvo-cli --help 查看用法。\n");
      EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{"f"});
      continue;
    }
    EXPECT_EQ(run.out.empty(), c.quiet) << run.out;
    if (c.piece != nullptr) {
      EXPECT_EQ(testing::ReadBytes(dir / c.piece).size(), 1000u);
    }
  }
  // -t other received the third piece, 2500 - 2000 = 500 bytes.
  EXPECT_EQ(testing::ReadBytes(other / "f.003").size(), 500u);
}

// `verify` checks a series against its .crc and .sfv and writes nothing; a
// failure names each damaged or missing piece the .sfv tells of.
TEST(TrelvoCliVerify, ChecksASeriesWithoutWritingAndNamesTheBadPieces) {
  const auto data = testing::RandomBytes(5000, 12);
  const auto flipByte = [](const std::string& path) {
    // Bit 0x40 of byte 100 flips and the length stays, so only a checksum can tell.
    auto bytes = testing::ReadBytes(path);
    bytes[100] ^= 0x40;
    testing::WriteBytes(path, bytes);
  };
  // Five 1000-byte pieces, 5000 bytes in all, and the whole CRC as zlib computes it.
  const std::string good = "校验通过：5 个分割文件，共 5000 字节，CRC32 " + ZlibCrcText(data) + "\n";
  const struct {
    const char* what;
    std::function<void(const testing::TempFolder&)> change;
    int status;
    std::string text;  // the standard output when it passes, else in the error stream
    const char* first = "d.001";
  } cases[] = {
      {"as split", [](auto&) {}, kExitOk, good},
      {"a damaged piece", [&](auto& dir) { flipByte(dir / "d.003"); }, kExitFailed,
       "有问题的分割文件：\n  d.003：已损坏（CRC32 为 "},
      {"two damaged pieces, whole sizes",
       [&](auto& dir) {
         // Both pieces keep their sizes, and each is named damaged by its .sfv line.
         flipByte(dir / "d.002");
         flipByte(dir / "d.005");
       },
       kExitFailed, "\n  d.002：已损坏（CRC32 为 "},
      {"a missing last piece", [](auto& dir) { testing::RemoveFile(dir / "d.005"); }, kExitFailed,
       "缺少 d.005"},
      {"a missing last piece, named by the .sfv",
       [](auto& dir) { testing::RemoveFile(dir / "d.005"); }, kExitFailed, "  d.005：缺失"},
      {"a damaged piece, no .sfv: checked whole",
       [&](auto& dir) {
         // No .sfv: a damaged piece is found only through the whole CRC, which the message gives.
         flipByte(dir / "d.001");
         testing::RemoveFile(dir / "d.sfv");
       },
       kExitFailed, "分割文件合起来的 CRC32："},
      {"no .sfv", [](auto& dir) { testing::RemoveFile(dir / "d.sfv"); }, kExitOk, good},
      {"no .crc", [](auto& dir) { testing::RemoveFile(dir / "d.crc"); }, kExitOk,
       "校验通过：5 个分割文件，共 5000 字节\n"},
      {"no .crc, a damaged piece",
       [&](auto& dir) {
         // No .crc: each piece is checked against its .sfv line, and the passing text carries no
         // CRC.
         testing::RemoveFile(dir / "d.crc");
         flipByte(dir / "d.004");
       },
       kExitFailed, "d.004：已损坏"},
      {"neither", [](auto& dir) {
         // With neither companion verify has nothing to check against and fails.
         testing::RemoveFile(dir / "d.crc");
         testing::RemoveFile(dir / "d.sfv");
       },
       kExitFailed, "没有找到校验文件 d.crc 或 d.sfv"},
      {"a .sfv that is no .sfv", [](auto& dir) { WriteText(dir / "d.sfv", "d.001 nothex\n"); },
       kExitOk, good},
      // A piece passes only when a checksum covers it: the .crc all of
      // them, a line of the .sfv its own.
      {"no .crc, a .sfv of comments only",
       [&](auto& dir) {
         // A .sfv of comments covers no piece, so with no .crc nothing passes.
         testing::RemoveFile(dir / "d.crc");
         WriteText(dir / "d.sfv", "; nothing here\r\n");
         flipByte(dir / "d.003");
       },
       kExitFailed, "d.sfv 中没有 d 的任何分割文件"},
      {"no .crc, a .sfv without the damaged piece's line",
       [&](auto& dir) {
         // Without its .sfv line and without a .crc, the damaged d.003 is named as absent from
         // d.sfv.
         testing::RemoveFile(dir / "d.crc");
         DropSfvLine(dir / "d.sfv", "d.003");
         flipByte(dir / "d.003");
       },
       kExitFailed, "有问题的分割文件：\n  d.003：不在 d.sfv 中"},
      {"no .crc, the .sfv of another series",
       [&](auto& dir) {
         // Lines for e.001 and e.002 cover nothing of d, so every piece of d is named absent.
         testing::RemoveFile(dir / "d.crc");
         WriteText(dir / "d.sfv", "e.001 D44CCF34\r\ne.002 8C7D94B2\r\n");
       },
       kExitFailed, "\n  d.001：不在 d.sfv 中\n  d.002：不在 d.sfv 中"},
      {"no .crc, a piece more than the .sfv lists",
       [&](auto& dir) {
         // d.006 follows d.005 without a gap and so joins the series, but the .sfv has no line for
         // it and no .crc covers it.
         testing::RemoveFile(dir / "d.crc");
         testing::WriteBytes(dir / "d.006", testing::RandomBytes(10, 3));
       },
       kExitFailed, "有问题的分割文件：\n  d.006：不在 d.sfv 中"},
      {"a .crc that matches, a .sfv that lacks a piece",
       [&](auto& dir) { DropSfvLine(dir / "d.sfv", "d.002"); }, kExitFailed,
       "有问题的分割文件：\n  d.002：不在 d.sfv 中"},
      {"a listed piece past those the .crc counts",
       [&](auto& dir) {
         // d.006 is listed in the .sfv, but the .crc's size counts only five pieces, so the line
         // names a piece outside this series.
         testing::WriteBytes(dir / "d.006", testing::RandomBytes(10, 3));
         auto sfv = testing::ReadBytes(dir / "d.sfv");
         const std::string line = "d.006 12345678\r\n";
         sfv.insert(sfv.end(), line.begin(), line.end());
         testing::WriteBytes(dir / "d.sfv", sfv);
       },
       kExitFailed, "d.006：列在 d.sfv 中，却不属于这组分割文件"},
      {"from the second piece", [](auto&) {}, kExitFailed, "请从 ", "d.002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder dir;
    testing::WriteBytes(dir / "d", data);
    ASSERT_EQ(RunCli({"split", dir / "d", "--size", "1000"}).status, kExitOk);
    testing::RemoveFile(dir / "d");
    c.change(dir);
    const auto before = Snapshot(dir.Path());
    const CliRun run = RunCli({"verify", dir / c.first});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == kExitOk) {
      EXPECT_EQ(run.out, c.text);
    } else {
      EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
    // In every case, pass or fail, verify leaves the folder as it found it.
    EXPECT_EQ(Snapshot(dir.Path()), before) << "verify must write nothing";
  }
}

#ifndef _WIN32
// While a split in another process writes a series, a join or verify of it
// fails at once and touches nothing, whatever its options; once the split
// is done they go ahead, beside another reader too, and the lock file
// neither shows as part of the series nor stays behind.
TEST(TrelvoCliVerify, ASeriesBeingWrittenIsNeitherJoinedNorVerified) {
  const auto data = testing::RandomBytes(5000, 31);
  testing::TempFolder dir;
  testing::WriteBytes(dir / "v.bin", data);
  ASSERT_EQ(RunCli({"split", dir / "v.bin", "--size", "2K"}).status, kExitOk);
  testing::RemoveFile(dir / "v.bin");
  const std::string first = dir / "v.bin.001";
  {
    // The holder takes the exclusive lock of v.bin's series in dir, as a split at work would;
    // every run below must be refused while it is held.
    testing::LockHolder split(dir.Path(), "v.bin", platform::LockMode::Exclusive);
    ASSERT_TRUE(split.Holds());
    const auto before = Snapshot(dir.Path());
    const std::vector<std::string> runs[] = {
        {"join", first},
        {"join", first, "--delete-sources", "--no-verify", "--yes", "--name", "out"},
        {"join", first, "--to", "-"},
        {"verify", first},
    };
    for (const auto& args : runs) {
      SCOPED_TRACE(args[0] + " " + args.back());
      const CliRun run = RunCli(args);
      EXPECT_EQ(run.status, kExitFailed);
      // Join and verify refuse in the same words, as the program's.
      EXPECT_EQ(run.err, "trelvo-cli: " + lock_text::SeriesBeingWritten("v.bin") + "\n");
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(Snapshot(dir.Path()), before);
    }
    // A separate process meets the lock in the same way, not only RunCommand inside this one.
    EXPECT_EQ(RunCliProcess({"join", first}, std::chrono::seconds(60)), kExitFailed);
    EXPECT_EQ(Snapshot(dir.Path()), before);
    // Released before the holder's scope ends, so the shared lock below is the only lock.
    split.LetGo();
  }
  // A shared lock as another reader holds it; verify and join must both go ahead beside it.
  testing::LockHolder reader(dir.Path(), "v.bin", platform::LockMode::Shared);
  ASSERT_TRUE(reader.Holds());
  // 5000 bytes at 2K: three pieces.
  EXPECT_EQ(RunCli({"verify", first}).out,
            "校验通过：3 个分割文件，共 5000 字节，CRC32 " + ZlibCrcText(data) + "\n");
  const CliRun joined = RunCli({"join", first, "--delete-sources"});
  EXPECT_EQ(joined.status, kExitOk) << joined.err;
  EXPECT_EQ(testing::ReadBytes(dir / "v.bin"), data);
  reader.LetGo();
  // After the deleting join only the output is left: no pieces, no companions, no lock file.
  EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{"v.bin"});
}
#endif

#ifndef _WIN32
// One writer per series: a split of a series that another split is writing,
// or that a join or verify is reading, fails at once and touches nothing;
// two real splits to one name at once leave the first one's series whole.
TEST(TrelvoCliSplit, ASeriesInUseIsNotSplitOver) {
  testing::TempFolder src;
  testing::TempFolder dir;
  const auto ours = testing::RandomBytes(5000, 41);
  testing::WriteBytes(src / "v.bin", ours);
  const std::vector<std::string> split = {"split", src / "v.bin", "--size", "2K", "--to",
                                          dir.Path(), "--yes"};
  // Exclusive stands for a split at work, shared for a join or verify; a new split must refuse
  // either.
  for (const auto mode : {platform::LockMode::Exclusive, platform::LockMode::Shared}) {
    SCOPED_TRACE(mode == platform::LockMode::Exclusive ? "split at work" : "join at work");
    // An old v.bin.001 is there to show that a refused split does not touch it.
    testing::WriteBytes(dir / "v.bin.001", {'o', 'l', 'd'});
    testing::LockHolder other(dir.Path(), "v.bin", mode);
    ASSERT_TRUE(other.Holds());
    const auto before = Snapshot(dir.Path());
    const CliRun run = RunCli(split);
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find("v.bin 的分割文件正在被另一个分割、合并或校验使用"), std::string::npos)
        << run.err;
    EXPECT_EQ(Snapshot(dir.Path()), before);
  }

  // The real thing: a long split, and another of the same name beside it.
  testing::RemoveFile(dir / "v.bin.001");
  // 256 MiB at 4K makes 65536 pieces, long enough for the second split to start in the meantime.
  const off_t size = 256LL << 20;
  MakeSparseFile(src / "big", size);
  const pid_t first = StartCli({"split", src / "big", "--size", "4K", "--to", dir.Path()});
  ASSERT_GT(first, 0);
  // The third piece in the staging folder shows the first split is under way.
  const std::string staged = Series(dir.Path(), "big").StagingFolder() + "big.003";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!testing::Exists(staged) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool caught = testing::Exists(staged);
  testing::TempFolder elsewhere;
  testing::WriteBytes(elsewhere / "big", ours);
  // The same name, big, from another folder with other bytes: refused while the first split holds
  // the series.
  const CliRun second =
      RunCli({"split", elsewhere / "big", "--size", "2K", "--to", dir.Path(), "--yes"});
  int status = 0;
  ::waitpid(first, &status, 0);
  ASSERT_TRUE(caught) << "the first split was not seen at work";
  EXPECT_EQ(second.status, kExitFailed) << second.err;
  // The first split, undisturbed, ends with kExitOk.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitOk);
  // The series is the first split's whole: its 65536th piece is a full 4096 bytes, there is none
  // after it, and verify passes.
  EXPECT_EQ(platform::FileLength(dir / "big.65536"), 4096);
  EXPECT_FALSE(testing::Exists(dir / "big.65537"));
  EXPECT_EQ(RunCli({"verify", dir / "big.001"}).status, kExitOk);
}
#endif

TEST(TrelvoCliVerify, ASeriesJoinsPastNineThousandNineHundredNinetyNinePieces) {
  testing::TempFolder dir;
  const auto data = testing::RandomBytes(10050, 4);
  testing::WriteBytes(dir / "tiny", data);
  // 10050 bytes at one byte each make tiny.001 to tiny.10050, names growing to four and then five
  // digits.
  ASSERT_EQ(RunCli({"split", dir / "tiny", "--size", "1", "--batch"}).status, kExitOk);
  ASSERT_TRUE(testing::Exists(dir / "tiny.10050"));
  testing::RemoveFile(dir / "tiny");

  // Unverified, so that only the series' own length is at stake.
  const CliRun run = RunCli({"join", dir / "tiny.001", "--no-verify", "--delete-sources"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(testing::ReadBytes(dir / "tiny"), data);
  // --no-verify keeps the .crc and .sfv; only the pieces go.
  EXPECT_EQ(testing::ListFolder(dir.Path()),
            (std::vector<std::string>{"tiny", "tiny.crc", "tiny.sfv"}));
}

#ifndef _WIN32
// Peak resident memory (KiB) of trelvo-cli run with `args`, or -1.
long PeakMemoryOfCli(const std::vector<std::string>& args) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv{const_cast<char*>(TRELVO_CLI_PATH)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // freopen sends the child's standard output and error to /dev/null before the exec; argv is
    // built in the child, after the fork.
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execv(TRELVO_CLI_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 reaps the child and fills usage with its resource use; ru_maxrss is its peak resident
  // size, in KiB on Linux.
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return -1;
  // A run that did not exit with kExitOk gives -1, which the callers' ASSERT_GT catches.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kExitOk) return -1;
  return usage.ru_maxrss;
}

// Memory must not grow with the number of pieces: a tiny piece size on a
// big file would otherwise exhaust it before the first byte is written.
#endif

TEST(TrelvoCliSplit, MemoryStaysFlatAsThePieceCountGrowsTenfold) {
#ifdef _WIN32
  // Wine tells no peak memory of another program (GetProcessMemoryInfo
  // answers nothing), and makes 50,000 files far too slowly.
  GTEST_SKIP() << "measures the program's peak memory through fork and wait4";
#else
  long peak[2] = {};
  // Ten times the bytes at one byte per piece: 5000 pieces, then 50000.
  const std::size_t lengths[2] = {5000, 50000};
  for (int i = 0; i < 2; ++i) {
    testing::TempFolder dir;
    testing::WriteBytes(dir / "f", testing::RandomBytes(lengths[i]));
    peak[i] = PeakMemoryOfCli({"split", dir / "f", "--size", "1", "--batch"});
    ASSERT_GT(peak[i], 0);
    // The last piece exists and holds one byte, so each split ran to its end.
    EXPECT_EQ(testing::ReadBytes(dir / ("f." + std::to_string(lengths[i]))).size(), 1u);
  }
  // The tenfold run may peak at most 2 MiB (2048 KiB) higher.
  EXPECT_LT(peak[1] - peak[0], 2048) << peak[0] << " KiB for 5,000 pieces, " << peak[1]
                                     << " KiB for 50,000";
#endif
}

TEST(TrelvoCliJoin, ASeriesIsFoundOnlyFromItsFirstPiece) {
  // x.0002, x.0001 and x.1 are no first pieces, even though x.0001 and x.1 carry the number one:
  // only .001 starts a series; x.crc is no piece at all and the message points to join --files.
  const struct {
    const char* named;
    const char* message;
  } cases[] = {
      {"x.002", "x.001' 开始合并"},
      {"x.0002", "x.001' 开始合并"},
      {"x.0001", "x.001' 开始合并"},
      {"x.1", "x.001' 开始合并"},
      {"x.crc", "join --files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    testing::TempFolder dir;
    // Each file holds one byte, the third character of its name.
    for (const char* name : {"x.001", "x.002", "x.0001", "x.0002", "x.1", "x.crc"}) {
      testing::WriteBytes(dir / name, {static_cast<std::uint8_t>(name[2])});
    }
    const auto before = Snapshot(dir.Path());
    // --delete-sources on a refused join must delete nothing.
    const CliRun run = RunCli({"join", dir / c.named, "--no-verify", "--delete-sources"});
    EXPECT_EQ(run.status, kExitFailed) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(dir.Path()), before);
  }
}

TEST(TrelvoCliJoin, MemoryStaysFlatWhateverThePieceCount) {
#ifdef _WIN32
  GTEST_SKIP() << "measures the program's peak memory through fork and wait4";
#else
  testing::TempFolder dir;
  // 500000 one-byte pieces, with no companions.
  const std::size_t pieces = 500000;
  const auto data = testing::RandomBytes(pieces, 6);
  testing::WriteBytes(dir / "f", data);
  ASSERT_EQ(RunCli({"split", dir / "f", "--size", "1", "--no-verify"}).status, kExitOk);
  testing::RemoveFile(dir / "f");
  const long peak = PeakMemoryOfCli({"join", dir / "f.001", "--no-verify"});
  ASSERT_GT(peak, 0);
  EXPECT_EQ(testing::ReadBytes(dir / "f"), data);
  // The peak must stay under 16 MiB (16 × 1024 KiB) for 500000 pieces.
  EXPECT_LT(peak, 16 * 1024) << peak << " KiB to join " << pieces << " pieces";
#endif
}

// A .sfv of one endless line is no .sfv: it is read no further than a line
// may reach, and the .crc still checks the series.
TEST(TrelvoCliVerify, MemoryStaysFlatOnAnSfvOfOneEndlessLine) {
#ifdef _WIN32
  GTEST_SKIP() << "measures the program's peak memory through fork and wait4";
#else
  testing::TempFolder dir;
  testing::WriteBytes(dir / "d", testing::RandomBytes(5000, 8));
  ASSERT_EQ(RunCli({"split", dir / "d", "--size", "1000"}).status, kExitOk);
  const long asSplit = PeakMemoryOfCli({"verify", dir / "d.001"});
  // Sparse: quick to make, and zeros hold no line break.
  WriteText(dir / "d.sfv", "d.001 ");
  // After "d.001 " the file grows to 256 MiB of zeros, which hold no line break.
  testing::ResizeFile(dir / "d.sfv", std::int64_t{256} << 20);
  const long endless = PeakMemoryOfCli({"verify", dir / "d.001"});
  ASSERT_GT(asSplit, 0);
  ASSERT_GT(endless, 0);
  // At most 8 MiB (8 × 1024 KiB) more than verifying the series as split.
  EXPECT_LT(endless - asSplit, 8 * 1024) << asSplit << " KiB as split, " << endless
                                         << " KiB with a .sfv of 256 MiB in one line";
#endif
}

TEST(TrelvoCli, WorkThatIsDoneButCannotDeleteItsSourcesEndsNonZeroNamingThem) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "f.bin", testing::RandomBytes(3000));
  // ImmutableFile makes f.bin undeletable while it is held; where that cannot be done, the test is
  // skipped.
  const testing::ImmutableFile held(dir / "f.bin");
  if (!held.Made()) GTEST_SKIP() << "this file system or user cannot make a file undeletable";

  CliRun run = RunCli({"split", dir / "f.bin", "--size", "1K", "--delete-source"});
  EXPECT_EQ(run.status, kExitFailed);
  // The split succeeded and says so, then names the file it could not delete and why, and the
  // status is a failure.
  EXPECT_NE(run.err.find("分割完毕！\n但是按要求删除时"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("文件：" + (dir / "f.bin") + "\n原因："), std::string::npos) << run.err;
  EXPECT_TRUE(testing::Exists(dir / "f.bin.003"));

  // This join deletes only the pieces and companions, which can go, so it ends OK although f.bin
  // stays.
  run = RunCli({"join", dir / "f.bin.001", "--name", "joined", "--delete-sources"});
  EXPECT_EQ(run.status, kExitOk) << run.err;  // the pieces could go

  testing::WriteBytes(dir / "g", {1});
  const testing::ImmutableFile heldToo(dir / "g");
  // g (1 byte) and joined (3000 bytes) make h of 3001 bytes; joined can be deleted, g cannot, so
  // the status is a failure that names g.
  run = RunCli({"join", "--files", dir / "g", dir / "joined", "--to", dir.Path(), "--name", "h",
                "--delete-sources"});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find("合并成功！\n但是按要求删除时"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("文件：" + (dir / "g") + "\n原因："), std::string::npos) << run.err;
  EXPECT_EQ(testing::ReadBytes(dir / "h").size(), 3001u);
}

}  // namespace
}  // namespace trelvo::cli
