#include "platform/win32.h"

#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/console.h"

namespace trelvo::platform {
namespace {

// The handler runs on a thread of its own.
std::atomic<int> stopStatus{0};

BOOL WINAPI RecordStop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  stopStatus = 130;
  return TRUE;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(win32::Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

namespace {

// What PrepareConsole found: the standard error's console mode, which
// virtual-terminal mode is added to. (The code pages are left alone: text
// for a console goes to it in UTF-16, whatever they are.)
struct FoundConsole {
  HANDLE err = INVALID_HANDLE_VALUE;
  DWORD errMode = 0;
  bool errModeFound = false;
};

FoundConsole found;
std::atomic<bool> prepared{false};
std::terminate_handler earlierTerminate = nullptr;

[[noreturn]] void RestoreAndTerminate() {
  RestoreConsole();
  if (earlierTerminate != nullptr) earlierTerminate();
  std::abort();
}

// The console behind `stream`; nullptr for anything else.
HANDLE ConsoleOf(std::FILE* stream) {
  const int fd = ::_fileno(stream);
  if (fd < 0) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

// Whether `console` acts on escapes rather than showing them. A console
// may take virtual-terminal mode and still show "\033[K" as it is (Wine's
// does). Saving the cursor's place changes nothing where escapes work;
// elsewhere it shows as two characters, which are put back as they were.
bool ActsOnEscapes(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (!::GetConsoleScreenBufferInfo(console, &before)) return false;
  const COORD at = before.dwCursorPosition;
  // Two characters at the line's end would wrap, maybe scroll: not put back.
  if (at.X + 2 >= before.dwSize.X) return false;
  wchar_t chars[2] = {};
  WORD attributes[2] = {};
  DWORD n = 0;
  if (!::ReadConsoleOutputCharacterW(console, chars, 2, at, &n) ||
      !::ReadConsoleOutputAttribute(console, attributes, 2, at, &n)) {
    return false;
  }
  if (!::WriteConsoleW(console, L"\0337", 2, &n, nullptr)) return false;
  CONSOLE_SCREEN_BUFFER_INFO after{};
  const bool acted = ::GetConsoleScreenBufferInfo(console, &after) &&
                     after.dwCursorPosition.X == at.X && after.dwCursorPosition.Y == at.Y;
  if (!acted) {
    ::WriteConsoleOutputCharacterW(console, chars, 2, at, &n);
    ::WriteConsoleOutputAttribute(console, attributes, 2, at, &n);
    ::SetConsoleCursorPosition(console, at);
  }
  return acted;
}

std::wstring WideText(std::string_view text) {
  if (text.empty()) return {};
  // Bytes that are no UTF-8 show as U+FFFD rather than losing the line.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace

void PrepareConsole() {
  if (prepared.load()) return;
  found.err = ::GetStdHandle(STD_ERROR_HANDLE);
  found.errModeFound =
      found.err != INVALID_HANDLE_VALUE && ::GetConsoleMode(found.err, &found.errMode);
  prepared.store(true);
  static const bool hooked = [] {
    std::atexit(RestoreConsole);
    earlierTerminate = std::set_terminate(RestoreAndTerminate);
    return true;
  }();
  (void)hooked;

  if (found.errModeFound) {
    ::SetConsoleMode(found.err, found.errMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

bool OpenStandardStreams() { return true; }

void CatchStopRequests() { ::SetConsoleCtrlHandler(RecordStop, TRUE); }

int StopRequestStatus() { return stopStatus; }

void RestoreConsole() {
  if (!prepared.exchange(false)) return;
  std::fflush(stdout);
  std::fflush(stderr);
  if (found.errModeFound) ::SetConsoleMode(found.err, found.errMode);
}

bool WriteText(std::FILE* stream, std::string_view text) {
  const HANDLE console = ConsoleOf(stream);
  if (console == nullptr) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
  }
  // What went through the C library first shows first.
  if (std::fflush(stream) != 0) return false;
  const std::wstring wide = WideText(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD n = 0;
    if (!::WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &n,
                         nullptr) ||
        n == 0) {
      return false;
    }
    done += n;
  }
  return true;
}

std::optional<std::string> ReadLine(std::FILE* stream) {
  const HANDLE console = ConsoleOf(stream);
  if (console == nullptr) {
    std::string line;
    for (;;) {
      const int c = std::fgetc(stream);
      if (c == EOF) {
        if (line.empty() || StopRequestStatus() != 0) return std::nullopt;
        break;
      }
      if (c == '\n') break;
      line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  std::wstring line;
  for (;;) {
    wchar_t c = 0;
    DWORD n = 0;
    // Ctrl-C ends the read with nothing (or an error).
    if (!::ReadConsoleW(console, &c, 1, &n, nullptr) || n == 0 || StopRequestStatus() != 0) {
      return std::nullopt;
    }
    if (c == L'\n') break;
    // Ctrl-Z at a line's start is the end of the input, as the C library has it.
    if (c == L'\x1a' && line.empty()) return std::nullopt;
    line += c;
  }
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  return win32::Narrow(line);
}

LineRewriting LineRewritingOn(std::FILE* stream) {
  LineRewriting rewriting;
  const HANDLE console = ConsoleOf(stream);
  if (console == nullptr) return rewriting;
  rewriting.possible = true;
  DWORD mode = 0;
  if (::GetConsoleMode(console, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    // Asked once per console: the answer does not change while it runs.
    static HANDLE asked = nullptr;
    static bool acts = false;
    if (asked != console) {
      asked = console;
      acts = ActsOnEscapes(console);
    }
    rewriting.escapes = acts;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(console, &info)) {
    // The last column is left alone: a character there moves the cursor on.
    const int columns = info.srWindow.Right - info.srWindow.Left;
    if (columns > 0) rewriting.columns = columns;
  }
  return rewriting;
}

bool IsTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

}  // namespace trelvo::platform
