// The batch files that splits write, run by `cmd` under Wine: each name of
// the table is split, the source taken away, and the batch file must give it
// back byte for byte.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <gtest/gtest.h>

#include "core/batch_file.h"
#include "core/split_fixed.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What `cmd /c` under Wine did: how it ended and what it printed (in code
// page 936), told together in every failure.
struct CmdRun {
  int status = 0;
  std::string output;

  bool EndedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool TimedOut() const { return WIFEXITED(status) && WEXITSTATUS(status) == 124; }
  std::string Told() const {
    const std::string ended = WIFEXITED(status)     ? "exit status " + std::to_string(WEXITSTATUS(status))
                              : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                    : "status " + std::to_string(status);
    return "cmd under Wine ended with " + ended + (TimedOut() ? " (timed out)" : "") +
           ", its output: " + (output.empty() ? "(nothing)" : "\n" + output);
  }
};

// Runs `command` with `cmd /c` under Wine in `folder`, bounded in time.
CmdRun RunInCmd(const std::string& folder, const std::string& command) {
  const std::string log = folder + "../cmd-output.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    const std::string script = std::string("source '") + TRELVO_WINE_ENVIRONMENT + "' '" +
                               TRELVO_WINE_STATE + "' && exec timeout -k 10 120 '" + TRELVO_WINE + "' cmd /c " + command;
    ::execlp("bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  CmdRun run;
  ::waitpid(child, &run.status, 0);
  const Bytes output = testing::ReadBytes(log);
  run.output.assign(output.begin(), output.end());
  return run;
}

struct NameCase {
  const char* label;  // the test's name
  std::string name;
  std::size_t length;
  std::int64_t pieceSize;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

// A folder with the case's source in src/ split into pieces/ with the batch
// option set; what the split said is in `window`.
struct SplitCase {
  testing::TempFolder top;
  std::string src = top / "src/";
  std::string dst = top / "pieces/";
  Bytes data;
  testing::RecordingWindow window;
  SplitOutcome outcome;

  explicit SplitCase(const NameCase& c)
      : data(testing::RandomBytes(c.length, static_cast<unsigned>(c.length))) {
    ::mkdir(src.c_str(), 0777);
    ::mkdir(dst.c_str(), 0777);
    testing::WriteBytes(src + c.name, data);
    AppState state;
    window.SetOption(Option::MakeBatch, kChecked);
    outcome = SplitFixed(window, state, src + c.name, {dst}, c.pieceSize);
  }
};

class BatchFileInCmd : public ::testing::TestWithParam<NameCase> {};

TEST_P(BatchFileInCmd, JoinsThePiecesByteForByte) {
  const NameCase& c = GetParam();
  SplitCase split(c);
  const std::string& dst = split.dst;
  ASSERT_EQ(split.outcome, SplitOutcome::Done);
  ASSERT_TRUE(split.window.Messages().empty()) << split.window.Messages()[0].text;

  // The batch file runs under a plain name: what is tested is its content.
  ASSERT_EQ(::link((dst + c.name + ".bat").c_str(), (dst + "join.bat").c_str()), 0);
  const CmdRun run = RunInCmd(dst, "join.bat");
  ASSERT_FALSE(run.TimedOut()) << run.Told();
  ASSERT_TRUE(testing::Exists(dst + c.name)) << run.Told();
  EXPECT_EQ(testing::ReadBytes(dst + c.name), split.data) << run.Told();
  // Its greeting is shown as written: its < and > redirect nothing.
  EXPECT_NE(run.output.find("Created by Trelvo.  E-mail:Trelvo Developers <trelvo@example.com>"),
            std::string::npos)
      << run.Told();
}

INSTANTIATE_TEST_SUITE_P(
    Names, BatchFileInCmd,
    ::testing::Values(NameCase{"Plain", "clip.avi", 2500, 1000},
                      NameCase{"Blank", "my file.txt", 2500, 1000},
                      NameCase{"LeadingBlank", " leading.txt", 2500, 1000},
                      NameCase{"Ampersand", "Tom & Jerry", 2500, 1000},
                      NameCase{"Percent", "100% sure %PATH%", 2500, 1000},
                      NameCase{"Caret", "x^2", 2500, 1000},
                      NameCase{"Exclamation", "wow!.bin", 2500, 1000},
                      NameCase{"Punctuation", "f(1),g;h=2+3", 2500, 1000},
                      NameCase{"Chinese", "报告 第1版.doc", 2500, 1000},
                      NameCase{"TwoThousandPieces", "分卷 big.bin", 14000, 7}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// Names that would break out of their quotes get no batch file at all, so
// there is nothing for cmd to run; the pieces are there all the same.
class UnsafeNameInCmd : public ::testing::TestWithParam<NameCase> {};

TEST_P(UnsafeNameInCmd, GetsPiecesButNoBatchFile) {
  const NameCase& c = GetParam();
  SplitCase split(c);
  const std::string& dst = split.dst;
  ASSERT_EQ(split.outcome, SplitOutcome::DoneWithoutBatch);
  ASSERT_EQ(split.window.Messages().size(), 1u);
  EXPECT_NE(split.window.Messages()[0].text.find(BatchRefusal(c.name)), std::string::npos);
  EXPECT_EQ(testing::ListFolder(dst),
            (std::vector<std::string>{c.name + ".001", c.name + ".002", c.name + ".003"}));

  // cmd itself runs in that folder, and nothing it could find there runs a
  // command: no batch file, no file made by one.
  const CmdRun run = RunInCmd(dst, "dir /b");
  EXPECT_TRUE(run.EndedWith(0)) << run.Told();
  EXPECT_EQ(run.output.find(".bat"), std::string::npos) << run.Told();
  EXPECT_FALSE(testing::Exists(dst + "pwned1.txt"));
  EXPECT_FALSE(testing::Exists(split.top / "pwned1.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnsafeNameInCmd,
    ::testing::Values(NameCase{"Quote", "x\"&echo PWNED>pwned1.txt&\"y", 2500, 1000},
                      NameCase{"Newline", "x\r\necho PWNED>pwned1.txt\r\ny", 2500, 1000},
                      NameCase{"Tab", "a\tb.txt", 2500, 1000}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace trelvo
