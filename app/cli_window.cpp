/*
 * Puts the window operations on a terminal. Messages and failures go to the error stream. Yes/No
 * questions are answered by the --yes flag, and OK/Retry-or-Cancel questions by a line read from
 * input. Progress is one line on the error stream, rewritten in place. Everything that prints
 * another line calls FinishProgress first, so no text lands on top of the progress line. Stop
 * requests caught by the platform layer come out as OperationStopped, both from ProcessEvents and
 * from the prompt. The free helpers measure and cut UTF-8 text by terminal columns, and they
 * format byte counts, speeds and failures for these lines.
 */
#include "app/cli_window.h"

#include <algorithm>
#include <cstdarg>

#include "platform/console.h"

namespace trelvo::cli {

// A lone CR becomes LF, and a CR LF pair becomes one LF by skipping its LF. For example,
// "a\r\nb\rc" gives "a\nb\nc". A lone LF passes through unchanged.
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
    : answerYes_(answerYes),
      out_(out),
      err_(err),
      in_(in),
      rewriting_(platform::LineRewritingOn(err)) {}

Answer TerminalWindow::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                                  const std::string& title) {
  FinishProgress();
  // A warning that ends no question reads as the program's, like a failure.
  const bool warning = buttons == Buttons::Ok && (icon == Icon::Exclamation || icon == Icon::Critical);
  // A non-empty title leads the message as "title: ".
  platform::WriteText(err_, (warning ? kLinePrefix : "") +
                                (title.empty() ? std::string() : title + ": ") + TerminalText(text) +
                                "\n");
  switch (buttons) {
    case Buttons::Ok:
      return Answer::Ok;
    case Buttons::YesNo:
      if (answerYes_) {
        // The answer is echoed so that the output shows which way the question went.
        platform::WriteText(err_, "→ 是 (--yes)\n");
        return Answer::Yes;
      }
      // Records that the No came only for want of --yes, so the caller can tell it from a real
      // result.
      refused_ = true;
      platform::WriteText(err_, "→ 否（要回答“是”，请加 --yes）\n");
      return Answer::No;
    case Buttons::OkCancel:
    case Buttons::RetryCancel: {
      platform::WriteText(err_, "按回车键继续，输入 q 取消：");
      const std::optional<std::string> line = platform::ReadLine(in_);
      // End of input (no line at all) cancels, and so does a line starting with q or Q. An empty
      // line or any other text goes on.
      const bool cancel = !line || (!line->empty() && (line->front() == 'q' || line->front() == 'Q'));
      // An interrupt ends the wait for the line: it stops the work.
      if (platform::StopRequestStatus() != 0) platform::WriteText(err_, "\n");
      // This runs after the read, so an interrupt during the wait throws rather than passing for a
      // cancel.
      ThrowIfStopped();
      if (cancel) {
        refused_ = true;
        platform::WriteText(err_, "\n→ 取消\n");
        return Answer::Cancel;
      }
      return buttons == Buttons::OkCancel ? Answer::Ok : Answer::Retry;
    }
  }
  // Reached only for a Buttons value none of the cases handle, and it counts as Cancel.
  return Answer::Cancel;
}

// The message and the icon go unused: the line is built from the failure alone.
void TerminalWindow::ShowFailure(const Failure& failure, const std::string&, Icon) {
  FinishProgress();
  // A refusal's text may run over several lines.
  platform::WriteText(err_, TerminalText(FailureLine(failure)) + "\n");
}

void TerminalWindow::ShowSplitStatus(const std::string& text) {
  // Kept so that piece counts can be appended to it and PrintSplitStatus can print it later.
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
  // The first report, with bytesDone_ still at -1, starts the clock that speed and time left are
  // measured from.
  if (bytesDone_ < 0) started_ = Clock::now();
  bytesDone_ = done;
  bytesTotal_ = total;
  // Byte reports never force a draw, so they show at most once every kRedrawEvery.
  Redraw(false);
}

void TerminalWindow::Redraw(bool now) {
  // Nothing is drawn when the platform says err_ cannot rewrite a line, or when quiet.
  // progressShown_ then stays false and FinishProgress writes nothing.
  if (!rewriting_.possible || quiet_) return;
  const auto time = Clock::now();
  // With kRedrawEvery at 200 ms, a call 150 ms after the last draw is dropped. drawn_ starts at
  // the clock's epoch, so the first call passes.
  if (!now && time - drawn_ < kRedrawEvery) return;
  drawn_ = time;
  std::string line = stepText_;
  if (bytesDone_ >= 0) {
    const double seconds = std::chrono::duration<double>(time - started_).count();
    line += "  " + BytesProgressText(bytesDone_, bytesTotal_, seconds);
  }
  // A line longer than the terminal is wide would wrap, and the carriage
  // return then goes back to the start of its last row only. The width is
  // asked again each time: the terminal may have been resized.
  rewriting_.columns = platform::LineRewritingOn(err_).columns;
  line = FitColumns(line, rewriting_.columns);
  const int columns = TerminalColumns(line);
  // Without escapes, blanks cover what a longer line before left (no
  // further than the terminal is wide now).
  const int covered = rewriting_.escapes ? 0 : std::min(drawnColumns_, rewriting_.columns);
  // Without escapes, a 30-column line drawn after a 50-column one gets 20 blanks. drawnColumns_
  // then stays 50, because the blanks take those columns too.
  const std::string blanks(static_cast<std::size_t>(std::max(0, covered - columns)), ' ');
  // With escapes, CR and then ESC [K erase to the end of the row, so no blanks are needed.
  platform::WriteText(err_, (rewriting_.escapes ? "\r\033[K" : "\r") + line + blanks);
  drawnColumns_ = std::max(columns, covered);
  progressShown_ = true;
}

// Options are indexed by the enum's value, start at zero, and change only through SetOptionValue.
int TerminalWindow::OptionValue(Option option) const { return options_[static_cast<int>(option)]; }

void TerminalWindow::SetOptionValue(Option option, int value) {
  options_[static_cast<int>(option)] = value;
}

void TerminalWindow::ProcessEvents() { ThrowIfStopped(); }

void TerminalWindow::ThrowIfStopped() {
  if (platform::StopRequestStatus() == 0) return;
  FinishProgress();
  // The progress line is cleared before throwing, so whatever the handler prints starts on a fresh
  // line.
  throw OperationStopped();
}

void TerminalWindow::PrintLine(const std::string& text) {
  FinishProgress();
  // The progress line is cleared even when quiet, though the text itself is then not printed.
  if (!quiet_) platform::WriteText(out_, text + "\n");
}

void TerminalWindow::FinishProgress() {
  if (!progressShown_) return;
  std::string clear = "\r";
  if (rewriting_.escapes) {
    clear += "\033[K";
  } else {
    clear.append(static_cast<std::size_t>(drawnColumns_), ' ');
    clear += '\r';
  }
  platform::WriteText(err_, clear);
  progressShown_ = false;
  drawnColumns_ = 0;
}

// Formats twice. The first vsnprintf, given no buffer, only measures, which uses up `args`, so
// `again` is copied beforehand for the second call. A negative length (a format error) writes
// nothing and returns false.
bool Printf(std::FILE* stream, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  // The size passed counts the terminating NUL, which lands in the string's own trailing null
  // slot.
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return n >= 0 && platform::WriteText(stream, text);
}

namespace {

// The code point starting at text[i], and how many bytes it takes; a byte
// that starts none counts as one character of its own.
char32_t CodePointAt(const std::string& text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The lead byte alone sets the length: 0xE4 gives 3. A continuation byte (0x80–0xBF) counts as
  // one character.
  length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A sequence cut short by the end of the text counts its lead byte as one character.
  if (i + length > text.size()) length = 1;
  if (length == 1) return lead;
  // 0x7F >> length keeps the lead's payload bits. A 3-byte lead keeps 0x0F, so E4 B8 AD gives 4,
  // then 0x138, then 0x4E2D.
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
  return c;
}

// East Asian wide and full-width characters, as terminals draw them.
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

int TerminalColumns(const std::string& text) {
  int columns = 0;
  // CodePointAt sets `length` on each pass, so `i` steps over whole characters: "a中" takes 1 + 2 =
  // 3 columns.
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    columns += IsWide(CodePointAt(text, i, length)) ? 2 : 1;
  }
  return columns;
}

std::string FitColumns(const std::string& text, int columns) {
  int used = 0;
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    used += IsWide(CodePointAt(text, i, length)) ? 2 : 1;
    // The cut falls before the character that would pass the limit, so a wide character is never
    // split: "ab中" fitted to 3 columns gives "ab". A limit of zero or less gives an empty string.
    if (used > columns) return text.substr(0, i);
  }
  return text;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

bool Complain(std::FILE* err, const std::string& text) {
  // A text already ending in a newline gets no second one.
  const bool ended = !text.empty() && text.back() == '\n';
  return platform::WriteText(err, kLinePrefix + text + (ended ? "" : "\n"));
}

// When the system gave text, that text leads and the description moves into the parentheses: Doing
// X, system text S and description D give "prefix 'path': S（X失败：D）". Without system text, D leads
// and only "X失败" goes in the parentheses. With neither Doing nor system text, no parentheses
// appear.
std::string FailureLine(const Failure& failure) {
  std::string line = kLinePrefix;
  if (!failure.Path().empty()) line += Quoted(failure.Path()) + ": ";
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
  // Divides by 1024 until below 1024 or at PiB: 1536 gives "1.5 KiB". Plain bytes show with no
  // decimal.
  while (bytes >= 1024 && unit < 5) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string Duration(double seconds) {
  // Rounds to the nearest second: 59.6 s shows "1:00", and 3725 s shows "1:02:05".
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
  // The total and percent appear only when the total is known (above zero). The percent is
  // truncated, so 37.9% shows as 37.
  if (total > 0) {
    text += " / " + Bytes(static_cast<double>(total)) + "  " +
            std::to_string(done * 100 / total) + "%";
  }
  // A speed taken over a blink says nothing.
  if (seconds >= 0.5 && done > 0) {
    const double speed = static_cast<double>(done) / seconds;
    text += "  " + Bytes(speed) + "/s";
    // Time left is the remaining bytes divided by the average speed since the first report.
    if (total > done) text += "  剩余 " + Duration(static_cast<double>(total - done) / speed);
  }
  return text;
}

}  // namespace trelvo::cli
