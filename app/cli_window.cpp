#include "app/cli_window.h"

#include <unistd.h>

#include "platform/console.h"

namespace trelvo::cli {

std::string TerminalText(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      result += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

TerminalWindow::TerminalWindow(bool answerYes, std::FILE* out, std::FILE* err, std::FILE* in)
    : answerYes_(answerYes), out_(out), err_(err), in_(in), onTerminal_(isatty(fileno(err)) != 0) {}

Answer TerminalWindow::MessageBox(const std::string& text, Buttons buttons, Icon,
                                  const std::string& title) {
  FinishProgress();
  if (!title.empty()) std::fprintf(err_, "%s: ", title.c_str());
  std::fprintf(err_, "%s\n", TerminalText(text).c_str());
  switch (buttons) {
    case Buttons::Ok:
      return Answer::Ok;
    case Buttons::YesNo:
      if (answerYes_) {
        std::fprintf(err_, "→ 是 (--yes)\n");
        return Answer::Yes;
      }
      refused_ = true;
      std::fprintf(err_, "→ 否（要回答“是”，请加 --yes）\n");
      return Answer::No;
    case Buttons::OkCancel:
    case Buttons::RetryCancel: {
      std::fprintf(err_, "按回车键继续，输入 q 取消：");
      std::fflush(err_);
      char line[64];
      const bool cancel = std::fgets(line, sizeof line, in_) == nullptr || line[0] == 'q' ||
                          line[0] == 'Q';
      // An interrupt ends the wait for the line: it stops the work.
      if (platform::StopRequestStatus() != 0) std::fputc('\n', err_);
      ThrowIfStopped();
      if (cancel) {
        refused_ = true;
        std::fprintf(err_, "\n→ 取消\n");
        return Answer::Cancel;
      }
      return buttons == Buttons::OkCancel ? Answer::Ok : Answer::Retry;
    }
  }
  return Answer::Cancel;
}

void TerminalWindow::SetCaption(StatusLabel label, const std::string& text) {
  captions_[label] = text;
  const bool progress = label == StatusLabel::Percent2 || label == StatusLabel::Percent3 ||
                        label == StatusLabel::Label6;
  if (!progress) return;
  if (onTerminal_) {
    std::string line = label == StatusLabel::Label6 ? text : captions_[StatusLabel::Percent2];
    if (label == StatusLabel::Percent3) line += "  已完成第 " + text + " 个";
    std::fprintf(err_, "\r\033[K%s", line.c_str());
    std::fflush(err_);
    progressShown_ = true;
  }
}

std::string TerminalWindow::Caption(StatusLabel label) const {
  const auto it = captions_.find(label);
  return it == captions_.end() ? std::string() : it->second;
}

void TerminalWindow::SetVisible(StatusLabel, bool) {}

int TerminalWindow::OptionValue(Option option) const { return options_[static_cast<int>(option)]; }

void TerminalWindow::SetOptionValue(Option option, int value) {
  options_[static_cast<int>(option)] = value;
}

void TerminalWindow::ProcessEvents() { ThrowIfStopped(); }

void TerminalWindow::ThrowIfStopped() {
  if (platform::StopRequestStatus() == 0) return;
  FinishProgress();
  throw OperationStopped();
}

void TerminalWindow::PrintStatus(StatusLabel label) {
  FinishProgress();
  std::fprintf(out_, "%s\n", Caption(label).c_str());
}

void TerminalWindow::FinishProgress() {
  if (!progressShown_) return;
  std::fprintf(err_, "\r\033[K");
  progressShown_ = false;
}

}  // namespace trelvo::cli
