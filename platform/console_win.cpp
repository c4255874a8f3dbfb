#include "platform/win32.h"

#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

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

// What PrepareConsole found. A code page of 0 means there was no console.
struct FoundConsole {
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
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

}  // namespace

void PrepareConsole() {
  if (prepared.load()) return;
  found.inputCodePage = ::GetConsoleCP();
  found.outputCodePage = ::GetConsoleOutputCP();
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

  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCP(CP_UTF8);
  if (found.errModeFound) {
    ::SetConsoleMode(found.err, found.errMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

bool OpenStandardStreams() { return true; }

void CatchStopRequests() { ::SetConsoleCtrlHandler(RecordStop, TRUE); }

int StopRequestStatus() { return stopStatus; }

void RestoreConsole() {
  if (!prepared.exchange(false)) return;
  // Text still buffered was meant for the code page it was written in.
  std::fflush(stdout);
  std::fflush(stderr);
  if (found.outputCodePage != 0) ::SetConsoleOutputCP(found.outputCodePage);
  if (found.inputCodePage != 0) ::SetConsoleCP(found.inputCodePage);
  if (found.errModeFound) ::SetConsoleMode(found.err, found.errMode);
}

bool IsTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

}  // namespace trelvo::platform
