#pragma once
// The window operations on a terminal: messages are printed, questions are
// answered by a flag, progress is one line that rewrites itself.

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/window_ops.h"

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
  void SetCaption(StatusLabel label, const std::string& text) override;
  std::string Caption(StatusLabel label) const override;
  void SetVisible(StatusLabel label, bool visible) override;
  int OptionValue(Option option) const override;
  void SetOptionValue(Option option, int value) override;
  std::string HowToSkipVerification() const override { return "请加 --no-verify"; }
  void SetBusyPointer(bool) override {}
  // Throws OperationStopped once the program has been interrupted
  // (platform::CatchStopRequests).
  void ProcessEvents() override;
  void UnloadMainWindow() override {}

  // True once a question was answered No or Cancel for want of --yes.
  bool Refused() const { return refused_; }

  // Prints a label's caption on its own line.
  void PrintStatus(StatusLabel label);

 private:
  void FinishProgress();
  void ThrowIfStopped();

  bool answerYes_;
  std::FILE* out_;
  std::FILE* err_;
  std::FILE* in_;
  bool onTerminal_;
  bool progressShown_ = false;
  bool refused_ = false;
  std::array<int, kOptionCount> options_{};
  std::map<StatusLabel, std::string> captions_;
};

// Message texts use CR or CR LF between lines; a terminal wants LF.
std::string TerminalText(const std::string& text);

}  // namespace trelvo::cli
