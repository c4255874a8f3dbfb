#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <algorithm>
#include <cctype>

#include "app/cli_args.h"
#include "app/cli_commands.h"
#include "app/cli_window.h"
#include "tests/support/temp_folder.h"

namespace trelvo::cli {
namespace {

TEST(ParseSize, AcceptsBytesAndBinarySuffixes) {
  const struct {
    const char* text;
    std::optional<std::int64_t> size;
  } cases[] = {
      {"1457664", 1457664},
      {"64K", 65536},
      {"64k", 65536},
      {"700M", 700LL << 20},
      {"5G", 5LL << 30},
      {"0", 0},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"-5", std::nullopt},
      {"1.5M", std::nullopt},
      {"10MB", std::nullopt},
      {"9223372036854775807", 9223372036854775807LL},
      {"9223372036854775808", std::nullopt},
      {"8589934592G", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSize(c.text), c.size) << c.text;
}

TEST(TerminalText, TurnsMessageLineBreaksIntoNewlines) {
  EXPECT_EQ(TerminalText("a\rb\r\nc"), "a\nb\nc");
}

// The CRC-32 as zlib, not our code, computes it.
std::string ZlibCrcText(const std::vector<std::uint8_t>& data) {
  char text[9];
  std::snprintf(text, sizeof text, "%08lX", crc32(0, data.data(), static_cast<uInt>(data.size())));
  return text;
}

// Runs trelvo-cli with its output captured.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

std::string Slurp(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  std::fclose(file);
  return text;
}

CliRun RunCli(const std::vector<std::string>& args, const std::string& input = {}) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::FILE* in = std::tmpfile();
  std::fputs(input.c_str(), in);
  std::rewind(in);
  const int status = RunCommand(args, out, err, in);
  std::fclose(in);
  return {status, Slurp(out), Slurp(err)};
}

TEST(TrelvoCliSplit, SplitsIntoTheSourceFolderOrTheChosenOne) {
  testing::TempFolder dir;
  const auto data = testing::RandomBytes(5000);
  testing::WriteBytes(dir / "f.bin", data);

  CliRun run = RunCli({"split", dir / "f.bin", "--size", "2K", "--batch"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "分割完毕！\n");
  EXPECT_EQ(testing::ReadBytes(dir / "f.bin.003").size(), 5000u - 4096u);
  EXPECT_TRUE(testing::Exists(dir / "f.bin.bat"));

  testing::TempFolder to;
  run = RunCli({"split", dir / "f.bin", "--size", "4000", "--to", to / "new", "--delete-source"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(testing::ListFolder(to / "new"),
            (std::vector<std::string>{"f.bin.001", "f.bin.002", "f.bin.crc"}));
  EXPECT_FALSE(testing::Exists(dir / "f.bin"));
}

TEST(TrelvoCliSplit, FailuresAndMisuseEndWithANonZeroStatus) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "f.bin", testing::RandomBytes(10));
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"split", dir / "missing", "--size", "1K"}, kExitFailed, "你还未选择文件呢!"},
      {{"split", dir / "f.bin", "--size", "0"}, kExitFailed, "请输入正确的分割值!"},
      {{"split", dir / "f.bin", "--size", "1K", "--to", dir / "no/where"}, kExitFailed,
       "路径不正确。"},
      {{"split", dir / "f.bin", "--size", "lots"}, kExitUsage, "无效的分割大小"},
      {{"split", dir / "f.bin"}, kExitUsage, "--size"},
      {{"split", dir / "f.bin", "--size", "1K", "--span"}, kExitUsage, "--span"},
      {{"split", dir / "f.bin", "--size", "1K", "--frobnicate"}, kExitUsage, "--frobnicate"},
      {{"explode"}, kExitUsage, "explode"},
      {{}, kExitUsage, ""},
  };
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

  CliRun run = RunCli({"split", dir / "f.bin", "--span", "--volume", stick.Path(), "--batch"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "分割完成！\n");
  EXPECT_EQ(testing::ReadBytes(stick / "f.bin.001"), data);
  EXPECT_TRUE(testing::Exists(stick / "f.bin.bat"));

  // No disk: each Enter asks again, q gives up.
  run = RunCli({"split", dir / "f.bin", "--span", "--volume", dir / "no-such-stick"}, "\n\nq\n");
  EXPECT_EQ(run.status, kExitFailed);
  std::size_t asked = 0;
  for (std::size_t at = 0; (at = run.err.find("请插入一张空盘(或者未满的盘)", at)) != std::string::npos; ++at) {
    ++asked;
  }
  EXPECT_EQ(asked, 3u);
  EXPECT_NE(run.err.find("→ 取消"), std::string::npos);
}

TEST(TrelvoCliJoin, JoinsASeriesBesideItsPiecesUnderItsOwnName) {
  testing::TempFolder dir;
  const auto data = testing::RandomBytes(5000);
  testing::WriteBytes(dir / "clip.avi", data);
  ASSERT_EQ(RunCli({"split", dir / "clip.avi", "--size", "2K", "--batch"}).status, kExitOk);
  testing::RemoveFile(dir / "clip.avi");

  const CliRun run = RunCli({"join", dir / "clip.avi.001", "--delete-sources"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "合并成功！\nCRC32 校验通过：" + ZlibCrcText(data) + "\n");
  EXPECT_EQ(testing::ReadBytes(dir / "clip.avi"), data);
  EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{"clip.avi"});
}

TEST(TrelvoCliJoin, JoinsFreeFilesInTheGivenOrderAndReplacesOnlyWithYes) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "a", {'a'});
  testing::WriteBytes(dir / "b", {'b', 'b'});
  testing::WriteBytes(dir / "out", {'o', 'l', 'd'});
  const std::vector<std::string> join = {"join", "--files", dir / "b", dir / "a",
                                         "--to", dir.Path(), "--name", "out"};

  CliRun run = RunCli(join);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find("已经存在，要覆盖它吗？"), std::string::npos);
  EXPECT_EQ(testing::ReadBytes(dir / "out"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

  std::vector<std::string> withYes = join;
  withYes.push_back("--yes");
  run = RunCli(withYes);
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(testing::ReadBytes(dir / "out"), (std::vector<std::uint8_t>{'b', 'b', 'a'}));
}

TEST(TrelvoCliJoin, FailuresAndMisuseEndWithANonZeroStatus) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "a", {'a'});
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"join", dir / "none.001"}, kExitFailed, "none.001"},
      {{"join", "--files", dir / "a", dir / "gone", "--to", dir.Path(), "--name", "x"},
       kExitFailed, "gone"},
      {{"join", "--files", dir / "a", "--name", "x"}, kExitUsage, "--to"},
      {{"join"}, kExitUsage, "name.001"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(testing::Exists(dir / "x"));
}

// Every file of a folder with its bytes, to show that a refused join
// changed nothing.
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const testing::TempFolder& dir) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& name : testing::ListFolder(dir.Path())) files[name] = testing::ReadBytes(dir / name);
  return files;
}

void Truncate(const std::string& path, std::int64_t length) { testing::ResizeFile(path, length); }

void WriteText(const std::string& path, const std::string& text) {
  testing::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(TrelvoCliVerify, ASeriesJoinsOnlyWhenItsPiecesMatchTheChecksumCompanion) {
  using Files = std::vector<std::string>;
  const std::vector<std::uint8_t> data = testing::RandomBytes(5000, 9);
  const struct {
    const char* name;
    std::function<void(const testing::TempFolder&)> change;
    std::vector<std::string> extraArgs;
    bool joins;
    const char* message;  // in the error stream
    Files left;           // what stays of the series after a join that deletes
  } cases[] = {
      {"as split", [](auto&) {}, {}, true, "", {}},
      {"leftovers of a longer split",
       [](auto& dir) {
         testing::WriteBytes(dir / "d.006", testing::RandomBytes(1000, 2));
         testing::WriteBytes(dir / "d.007", testing::RandomBytes(1000, 3));
       },
       {}, true, "d.006 等 2 个文件不属于这次分割", {"d.006", "d.007"}},
      {"gap", [](auto& dir) { testing::RemoveFile(dir / "d.003"); }, {}, false,
       "应共有 5000 字节，实际有 2000 字节。\n缺少 d.003", {}},
      {"short middle piece", [](auto& dir) { Truncate(dir / "d.002", 600); }, {}, false,
       "d.002 不完整", {}},
      {"short last piece", [](auto& dir) { Truncate(dir / "d.005", 400); }, {}, false,
       "d.005 不完整", {}},
      {"one flipped byte",
       [](auto& dir) {
         auto piece = testing::ReadBytes(dir / "d.003");
         piece[500] ^= 0x10;
         testing::WriteBytes(dir / "d.003", piece);
       },
       {}, false, "校验失败", {}},
      {"wrong crc32 line",
       [](auto& dir) { WriteText(dir / "d.crc", "filename=d\r\nsize=5000\r\ncrc32=00000000\r\n"); },
       {}, false, "校验失败", {}},
      {"malformed companion", [](auto& dir) { WriteText(dir / "d.crc", "not a checksum\n"); }, {},
       false, "d.crc 的内容无法识别", {}},
      {"another tool's companion: LF lines, lowercase hex",
       [&data](auto& dir) {
         std::string hex = ZlibCrcText(data);
         for (char& c : hex) c = static_cast<char>(std::tolower(c));
         WriteText(dir / "d.crc", "filename=d\nsize=5000\ncrc32=" + hex + "\ntool=other\n");
       },
       {}, true, "", {}},
      {"no companion", [](auto& dir) { testing::RemoveFile(dir / "d.crc"); }, {}, true,
       "没有找到校验文件", {}},
      {"verification off keeps the companion",
       [](auto&) {}, {"--no-verify"}, true, "", {"d.crc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder dir;
    testing::WriteBytes(dir / "d", data);
    ASSERT_EQ(RunCli({"split", dir / "d", "--size", "1000", "--batch", "--to", dir.Path()}).status,
              kExitOk);
    testing::RemoveFile(dir / "d");
    WriteText(dir / "out", "old");
    c.change(dir);
    const auto before = Snapshot(dir);

    std::vector<std::string> args = {"join", dir / "d.001", "--to", dir.Path(), "--name", "out",
                                     "--yes", "--delete-sources"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    const CliRun run = RunCli(args);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.joins) {
      EXPECT_EQ(run.status, kExitOk) << run.err;
      EXPECT_EQ(testing::ReadBytes(dir / "out"), data);
      Files expected = c.left;
      expected.push_back("out");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(testing::ListFolder(dir.Path()), expected);
      const bool verified = c.extraArgs.empty() && std::string(c.name) != "no companion";
      EXPECT_EQ(run.out.find("CRC32 校验通过：" + ZlibCrcText(data)) != std::string::npos, verified)
          << run.out;
    } else {
      EXPECT_EQ(run.status, kExitFailed);
      EXPECT_EQ(Snapshot(dir), before) << "a refused join must leave everything as it was";
    }
  }
}

TEST(TrelvoCliVerify, AJoinStartsAtTheFirstPieceAndGoesPastNineThousandNineHundredNinetyNine) {
  testing::TempFolder dir;
  const auto data = testing::RandomBytes(10050, 4);
  testing::WriteBytes(dir / "tiny", data);
  ASSERT_EQ(RunCli({"split", dir / "tiny", "--size", "1", "--batch"}).status, kExitOk);
  ASSERT_TRUE(testing::Exists(dir / "tiny.10050"));
  testing::RemoveFile(dir / "tiny");

  const auto before = Snapshot(dir);
  CliRun run = RunCli({"join", dir / "tiny.002"});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find("请从 " + dir / "tiny.001" + " 开始合并"), std::string::npos) << run.err;
  EXPECT_EQ(Snapshot(dir), before);

  // Unverified, so that only the series' own length is at stake.
  run = RunCli({"join", dir / "tiny.001", "--no-verify", "--delete-sources"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(testing::ReadBytes(dir / "tiny"), data);
  EXPECT_EQ(testing::ListFolder(dir.Path()), (std::vector<std::string>{"tiny", "tiny.crc"}));
}

#ifndef _WIN32
// Peak resident memory (KiB) of trelvo-cli run with `args`, or -1.
long PeakMemoryOfCli(const std::vector<std::string>& args) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv{const_cast<char*>(TRELVO_CLI_PATH)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execv(TRELVO_CLI_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return -1;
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
  const std::size_t lengths[2] = {5000, 50000};
  for (int i = 0; i < 2; ++i) {
    testing::TempFolder dir;
    testing::WriteBytes(dir / "f", testing::RandomBytes(lengths[i]));
    peak[i] = PeakMemoryOfCli({"split", dir / "f", "--size", "1", "--batch"});
    ASSERT_GT(peak[i], 0);
    EXPECT_EQ(testing::ReadBytes(dir / ("f." + std::to_string(lengths[i]))).size(), 1u);
  }
  EXPECT_LT(peak[1] - peak[0], 2048) << peak[0] << " KiB for 5,000 pieces, " << peak[1]
                                     << " KiB for 50,000";
#endif
}

}  // namespace
}  // namespace trelvo::cli
