#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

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
  EXPECT_EQ(testing::ListFolder(to / "new"), (std::vector<std::string>{"f.bin.001", "f.bin.002"}));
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
  ::unlink((dir / "clip.avi").c_str());

  const CliRun run = RunCli({"join", dir / "clip.avi.001", "--delete-sources"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "合并成功！\n");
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

TEST(TrelvoCli, WorkThatIsDoneButCannotDeleteItsSourcesEndsNonZeroNamingThem) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "f.bin", testing::RandomBytes(3000));
  const testing::ImmutableFile held(dir / "f.bin");
  if (!held.Made()) GTEST_SKIP() << "this file system or user cannot make a file undeletable";

  CliRun run = RunCli({"split", dir / "f.bin", "--size", "1K", "--delete-source"});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find("分割完毕！\n但是按要求删除时"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("文件：" + (dir / "f.bin") + "\n原因："), std::string::npos) << run.err;
  EXPECT_TRUE(testing::Exists(dir / "f.bin.003"));

  run = RunCli({"join", dir / "f.bin.001", "--name", "joined", "--delete-sources"});
  EXPECT_EQ(run.status, kExitOk) << run.err;  // the pieces could go

  testing::WriteBytes(dir / "g", {1});
  const testing::ImmutableFile heldToo(dir / "g");
  run = RunCli({"join", "--files", dir / "g", dir / "joined", "--to", dir.Path(), "--name", "h",
                "--delete-sources"});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find("合并成功！\n但是按要求删除时"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("文件：" + (dir / "g") + "\n原因："), std::string::npos) << run.err;
  EXPECT_EQ(testing::ReadBytes(dir / "h").size(), 3001u);
}

}  // namespace
}  // namespace trelvo::cli
