#include "app/cli_window.h"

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
    : answerYes_(answerYes), out_(out), err_(err), in_(in), onTerminal_(platform::IsTerminal(err)) {}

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

void TerminalWindow::ShowFailure(const Failure& failure, const std::string&, Icon) {
  FinishProgress();
  std::fprintf(err_, "%s\n", FailureLine(failure).c_str());
}

void TerminalWindow::ShowSplitStatus(const std::string& text) {
  splitStatus_ = text;
  ShowStep(text);
}

void TerminalWindow::ShowPieceCount(std::int64_t pieces) {
  ShowStep(splitStatus_ + "  已完成第 " + std::to_string(pieces) + " 个");
}

void TerminalWindow::ShowJoinStatus(const std::string& text) {
  joinStatus_ = text;
  ShowStep(text);
}

void TerminalWindow::ShowStep(std::string text) {
  stepText_ = std::move(text);
  // The first step of a phase shows at once, the rest as time allows.
  Redraw(!progressShown_);
}

void TerminalWindow::ShowBytesDone(std::int64_t done, std::int64_t total) {
  if (bytesDone_ < 0) started_ = Clock::now();
  bytesDone_ = done;
  bytesTotal_ = total;
  Redraw(false);
}

void TerminalWindow::Redraw(bool now) {
  if (!onTerminal_ || quiet_) return;
  const auto time = Clock::now();
  if (!now && time - drawn_ < kRedrawEvery) return;
  drawn_ = time;
  std::string line = stepText_;
  if (bytesDone_ >= 0) {
    const double seconds = std::chrono::duration<double>(time - started_).count();
    line += "  " + BytesProgressText(bytesDone_, bytesTotal_, seconds);
  }
  std::fprintf(err_, "\r\033[K%s", line.c_str());
  std::fflush(err_);
  progressShown_ = true;
}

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

void TerminalWindow::PrintLine(const std::string& text) {
  FinishProgress();
  if (!quiet_) std::fprintf(out_, "%s\n", text.c_str());
}

void TerminalWindow::FinishProgress() {
  if (!progressShown_) return;
  std::fprintf(err_, "\r\033[K");
  progressShown_ = false;
}

std::string FailureLine(const Failure& failure) {
  std::string line = "trelvo-cli: ";
  if (!failure.Path().empty()) line += "'" + failure.Path() + "': ";
  const bool systemSaid = !failure.SystemText().empty();
  line += systemSaid ? failure.SystemText() : failure.Description();
  std::string context;
  if (!failure.Doing().empty()) context = failure.Doing() + "失败";
  if (systemSaid) context += (context.empty() ? "" : "：") + failure.Description();
  if (!context.empty()) line += "（" + context + "）";
  return line;
}

namespace {

std::string Bytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 5) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string Duration(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

std::string BytesProgressText(std::int64_t done, std::int64_t total, double seconds) {
  std::string text = Bytes(static_cast<double>(done));
  if (total > 0) {
    text += " / " + Bytes(static_cast<double>(total)) + "  " +
            std::to_string(done * 100 / total) + "%";
  }
  // A speed taken over a blink says nothing.
  if (seconds >= 0.5 && done > 0) {
    const double speed = static_cast<double>(done) / seconds;
    text += "  " + Bytes(speed) + "/s";
    if (total > done) text += "  剩余 " + Duration(static_cast<double>(total - done) / speed);
  }
  return text;
}

}  // namespace trelvo::cli
