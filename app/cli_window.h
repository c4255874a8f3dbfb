#pragma once
// The window operations on a terminal: messages are printed, questions are
// answered by a flag, progress is one line that rewrites itself.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/window_ops.h"
#include "platform/console.h"

namespace trelvo::cli {

class TerminalWindow : public WindowOps {
 public:
  // Yes/No questions take Yes only with `answerYes`; OK/Retry-or-Cancel
  // questions (insert the next disk) wait for a line on `in`: an empty one
  // goes on, "q" or the end of input cancels.
  TerminalWindow(bool answerYes, std::FILE* out = stdout, std::FILE* err = stderr,
                 std::FILE* in = stdin);

  Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                    const std::string& title = {}) override;
  // The split's and the join's status become the progress line; the
  // prompt and the destination have no line of their own.
  void ShowSizePrompt() override {}
  void ShowSplitStatus(const std::string& text) override;
  void HideSplitStatus() override {}
  void ShowPieceCount(std::int64_t pieces) override;
  void ShowSplitDestination() override {}
  void ShowJoinStatus(const std::string& text) override;
  int OptionValue(Option option) const override;
  void SetOptionValue(Option option, int value);
  // One line: the program, the path, the system's reason and what failed.
  void ShowFailure(const Failure& failure, const std::string& message, Icon icon) override;
  std::string HowToSkipVerification() const override { return "请加 --no-verify"; }
  void SetBusyPointer(bool) override {}
  // Throws OperationStopped once the program has been interrupted
  // (platform::CatchStopRequests).
  void ProcessEvents() override;
  void UnloadMainWindow() override {}
  // On a terminal: bytes done, percent, speed and time left, a few times a
  // second.
  void ShowBytesDone(std::int64_t done, std::int64_t total) override;

  // No progress line and no success lines; warnings and failures still show.
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  // True once a question was answered No or Cancel for want of --yes.
  bool Refused() const { return refused_; }

  // Prints the split's or the join's last status on its own line.
  void PrintSplitStatus() { PrintLine(splitStatus_); }
  void PrintJoinStatus() { PrintLine(joinStatus_); }

 private:
  void FinishProgress();
  void PrintLine(const std::string& text);
  void ShowStep(std::string text);
  void ThrowIfStopped();
  // Rewrites the progress line, at most every kRedrawEvery unless `now`.
  void Redraw(bool now);

  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRedrawEvery{200};

  bool answerYes_;
  std::FILE* out_;
  std::FILE* err_;
  std::FILE* in_;
  platform::LineRewriting rewriting_;
  int drawnColumns_ = 0;  // of the progress line on the screen
  bool progressShown_ = false;
  bool refused_ = false;
  bool quiet_ = false;
  std::string stepText_;  // what the work is at: its pieces
  std::int64_t bytesDone_ = -1;  // none told yet
  std::int64_t bytesTotal_ = 0;
  Clock::time_point started_{};
  Clock::time_point drawn_{};
  std::array<int, kOptionCount> options_{};
  std::string splitStatus_;
  std::string joinStatus_;
};

// "1.5 GiB / 4.0 GiB  37%  210 MiB/s  剩余 0:12" for `done` of `total` bytes
// (0: not known) after `seconds`; speed and time left once they mean something.
std::string BytesProgressText(std::int64_t done, std::int64_t total, double seconds);

// "trelvo-cli: 'PATH': reason（分割失败：磁盘已满）": the system's own words
// where it gave some, with the kind's in Chinese and what was being done.
std::string FailureLine(const Failure& failure);

// A failure, a refusal or a warning on the standard error begins with the
// program's name, as GNU tools' lines do, and quotes the names it gives.
inline constexpr const char* kLinePrefix = "trelvo-cli: ";
std::string Quoted(const std::string& path);
// Writes kLinePrefix + `text` (with a line end when it has none) to `err`.
bool Complain(std::FILE* err, const std::string& text);

// Message texts use CR or CR LF between lines; a terminal wants LF.
std::string TerminalText(const std::string& text);

// printf to `stream` through the terminal's own text path
// (platform::WriteText); false when it could not be written. (MinGW's
// formatting is GNU's, %zu included.)
#ifdef __MINGW32__
bool Printf(std::FILE* stream, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
#else
bool Printf(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
#endif

// The columns `text` (UTF-8) takes on a terminal: two for a wide
// (Chinese) character, one for the rest.
int TerminalColumns(const std::string& text);

// `text` cut at a character's end to take at most `columns` columns.
std::string FitColumns(const std::string& text, int columns);

}  // namespace trelvo::cli
