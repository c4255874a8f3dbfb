#pragma once
// The window operations on a terminal: messages are printed, questions are
// answered by a flag, progress is one line that rewrites itself.

#include <array>
#include <cstdio>
#include <map>

#include "core/window_ops.h"

namespace trelvo::cli {

class TerminalWindow : public WindowOps {
 public:
  TerminalWindow(bool answerYes, std::FILE* out = stdout, std::FILE* err = stderr);

  Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                    const std::string& title = {}) override;
  void SetCaption(StatusLabel label, const std::string& text) override;
  std::string Caption(StatusLabel label) const override;
  void SetVisible(StatusLabel label, bool visible) override;
  int OptionValue(Option option) const override;
  void SetOptionValue(Option option, int value) override;
  void ListAppend(const std::string&) override {}
  std::string ListText(int) const override { return {}; }
  void ListReplace(int, const std::string&) override {}
  void ListRemove(int) override {}
  void ListClear() override {}
  void ListSelect(int) override {}
  int ListSelectedIndex() const override { return -1; }
  int ListCount() const override { return 0; }
  void SetBusyPointer(bool) override {}
  void ProcessEvents() override;
  void UnloadMainWindow() override {}

  // True once a question was answered No or Cancel for want of --yes.
  bool Refused() const { return refused_; }

  // Prints the last status caption on its own line.
  void PrintStatus();

 private:
  void FinishProgress();

  bool answerYes_;
  std::FILE* out_;
  std::FILE* err_;
  bool progressShown_ = false;
  bool refused_ = false;
  std::array<int, kOptionCount> options_{};
  std::map<StatusLabel, std::string> captions_;
};

// Message texts use CR or CR LF between lines; a terminal wants LF.
std::string TerminalText(const std::string& text);

}  // namespace trelvo::cli
