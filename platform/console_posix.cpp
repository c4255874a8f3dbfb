#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace trelvo::platform {
namespace {

volatile sig_atomic_t stopSignal = 0;
// Opened before the handler is set: it cannot run out of descriptors.
int devNull = -1;

void RecordStop(int signal) {
  const int interrupted = errno;  // of the call the signal came in
  stopSignal = signal;
  // A read of the standard input that is about to begin would wait on past
  // the interrupt (only one already waiting is cut short): from now on it
  // meets nothing at once, and its reader sees the stop. (Async-signal-safe
  // calls only.)
  if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
  errno = interrupted;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrepareConsole() {}

bool OpenStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Read-only: a closed input has nothing in it, and a write to a closed
    // output fails as it would have. The ones before it are open by now:
    // open takes this number.
    if (::open("/dev/null", O_RDONLY) != fd) return false;
  }
  return true;
}

void CatchStopRequests() {
  if (devNull < 0) devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  struct sigaction action {};
  action.sa_handler = RecordStop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a question waiting for a line must see the interrupt.
  // Every read and write of the file services retries EINTR.
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

int StopRequestStatus() {
  const int signal = stopSignal;
  return signal == 0 ? 0 : 128 + signal;
}

void RestoreConsole() {}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

bool WriteText(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

std::optional<std::string> ReadLine(std::FILE* stream) {
  // Straight from the descriptor, a byte at a time, so that nothing typed
  // after the line is taken from the next question, and an interrupted read
  // is tried again: by then the interrupt's handler has pointed the input
  // at /dev/null and said why.
  const int fd = ::fileno(stream);
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (line.empty() || StopRequestStatus() != 0) return std::nullopt;
      return line;
    }
    if (c == '\n') return line;
    line += c;
  }
}

LineRewriting LineRewritingOn(std::FILE* stream) {
  LineRewriting rewriting;
  const char* term = std::getenv("TERM");
  if (!IsTerminal(stream) || (term != nullptr && std::strcmp(term, "dumb") == 0)) return rewriting;
  rewriting.possible = true;
  rewriting.escapes = true;
  winsize size{};
  int columns = 0;
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0) columns = size.ws_col;
  if (columns <= 0) {
    // A pseudo-terminal nobody sized; a shell may still know.
    const char* set = std::getenv("COLUMNS");
    columns = set != nullptr ? std::atoi(set) : 0;
  }
  // The last column is left alone: a character there wraps on some terminals.
  if (columns > 1) rewriting.columns = columns - 1;
  return rewriting;
}

}  // namespace trelvo::platform
