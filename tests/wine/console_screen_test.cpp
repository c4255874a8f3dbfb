// The real trelvo-cli.exe in a console of its own, as a user sees it: what
// the console's screen shows afterwards is read back cell by cell and must
// be, line for line, what the same command writes into a pipe (UTF-8), with
// no escape showing and the console's code pages as they were.
//
// The console is made by starting this program again with CREATE_NO_WINDOW:
// Wine then makes it without a window, so no display is needed. That copy
// runs the command in the console and hands what it found back through a
// pipe.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace trelvo::cli {
namespace {

using testing::Wide;

constexpr const char* kInConsole = "--in-console";
constexpr const wchar_t* kCommandVariable = L"TRELVO_CONSOLE_COMMAND";
// A simplified Chinese Windows' code page, which the program must not leave
// changed.
constexpr UINT kCodePage = 936;
// Wide enough that no line of the help wraps onto a second row.
constexpr SHORT kColumns = 250;
constexpr SHORT kRows = 300;
constexpr DWORD kWaitMs = 120000;

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n,
                        nullptr, nullptr);
  return narrow;
}

std::string CliPath() { return platform::ExecutableFolder() + "\\..\\app\\trelvo-cli.exe"; }

std::wstring CommandLine(const std::vector<std::string>& args) {
  std::wstring line = L"\"" + Wide(CliPath()) + L"\"";
  for (const auto& arg : args) line += L" \"" + Wide(arg) + L"\"";
  return line;
}

HANDLE OpenInheritable(const wchar_t* name, DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                       0, nullptr);
}

// Starts `line` in `folder` with the given standard handles and returns its
// exit code (1000 + the error when it could not start, 999 when it hung).
DWORD RunWith(std::wstring line, const wchar_t* folder, HANDLE in, HANDLE out, HANDLE err,
              DWORD flags = 0, const std::function<void()>& whileRunning = {}) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, folder,
                        &startup, &process)) {
    return 1000 + ::GetLastError();
  }
  if (whileRunning) whileRunning();
  DWORD code = 999;
  if (::WaitForSingleObject(process.hProcess, kWaitMs) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(process.hProcess, &code);
  } else {
    ::TerminateProcess(process.hProcess, 999);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

// Runs `line` with its output and error into one pipe; returns its exit
// code and what it wrote.
std::pair<DWORD, std::string> RunIntoPipe(const std::wstring& line, const std::wstring& folder,
                                          HANDLE in) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {1000 + ::GetLastError(), {}};
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::string output;
  const DWORD code = RunWith(line, folder.c_str(), in, writeEnd, writeEnd, 0, [&] {
    ::CloseHandle(writeEnd);
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) output.append(buffer, n);
  });
  ::CloseHandle(readEnd);
  return {code, output};
}

// The copy of this program in a console of its own: sets the console up,
// runs the command in it and reports on its standard output (a pipe)
//   pages IN OUT        the code pages before the command
//   status N            its exit code
//   pages IN OUT        the code pages after it
//   row TEXT            each row of the screen, in UTF-8, blanks at the end cut
int InConsole() {
  const HANDLE report = ::GetStdHandle(STD_OUTPUT_HANDLE);
  std::ostringstream text;
  const HANDLE screen = OpenInheritable(L"CONOUT$", GENERIC_READ | GENERIC_WRITE);
  const HANDLE keyboard = OpenInheritable(L"CONIN$", GENERIC_READ | GENERIC_WRITE);
  if (screen == INVALID_HANDLE_VALUE || keyboard == INVALID_HANDLE_VALUE) {
    text << "error no console: " << ::GetLastError() << "\n";
  } else {
    ::SetConsoleCP(kCodePage);
    ::SetConsoleOutputCP(kCodePage);
    ::SetConsoleScreenBufferSize(screen, COORD{kColumns, kRows});
    text << "pages " << ::GetConsoleCP() << " " << ::GetConsoleOutputCP() << "\n";
    wchar_t command[4096];
    const DWORD length = ::GetEnvironmentVariableW(kCommandVariable, command, 4096);
    const DWORD status = RunWith(std::wstring(command, length), nullptr, keyboard, screen, screen);
    text << "status " << status << "\n";
    text << "pages " << ::GetConsoleCP() << " " << ::GetConsoleOutputCP() << "\n";
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(screen, &info);
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
      std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
      DWORD n = 0;
      ::ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y},
                                    &n);
      row.resize(n);
      row.erase(row.find_last_not_of(L' ') + 1);
      text << "row " << Narrow(row) << "\n";
    }
  }
  const std::string out = text.str();
  DWORD written = 0;
  ::WriteFile(report, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  return 0;
}

struct ConsoleRun {
  std::vector<UINT> pages;  // input and output before, then after
  DWORD status = 999;
  std::vector<std::string> rows;  // up to the last that shows anything
  std::string problem;
};

ConsoleRun RunInConsole(const std::vector<std::string>& args, const std::string& folder) {
  ::SetEnvironmentVariableW(kCommandVariable, CommandLine(args).c_str());
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring line = L"\"" + std::wstring(self) + L"\" " + Wide(kInConsole);
  // CREATE_NO_WINDOW: a console of its own, without a window.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ConsoleRun run;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::string output;
  RunWith(line, Wide(folder).c_str(), nullptr, writeEnd, writeEnd, CREATE_NO_WINDOW, [&] {
    ::CloseHandle(writeEnd);
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) output.append(buffer, n);
  });
  ::CloseHandle(readEnd);
  std::istringstream lines(output);
  for (std::string item; std::getline(lines, item);) {
    if (item.rfind("row ", 0) == 0) {
      run.rows.push_back(item.substr(4));
    } else if (item.rfind("pages ", 0) == 0) {
      std::istringstream pages(item.substr(6));
      UINT in = 0, out = 0;
      pages >> in >> out;
      run.pages.insert(run.pages.end(), {in, out});
    } else if (item.rfind("status ", 0) == 0) {
      run.status = static_cast<DWORD>(std::stoul(item.substr(7)));
    } else {
      run.problem += item;
    }
  }
  while (!run.rows.empty() && run.rows.back().empty()) run.rows.pop_back();
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct Case {
  const char* label;
  std::vector<std::string> args;
  DWORD status;
  // Prepares the folder the command runs in.
  std::function<void(const testing::TempFolder&)> setUp;
};

void WriteSource(const testing::TempFolder& dir) {
  testing::WriteBytes(dir / "f.bin", testing::RandomBytes(5000, 3));
}

TEST(CliInAConsole, ShowsWhatItWritesToAPipeWithoutEscapesAndKeepsTheCodePage) {
  ASSERT_GT(platform::FileLength(CliPath()), 0);
  const HANDLE nothing = OpenInheritable(L"NUL", GENERIC_READ);
  const std::vector<Case> cases = {
      {"help", {"--help"}, kExitOk, [](const testing::TempFolder&) {}},
      // Its progress line comes and goes on the console.
      {"split", {"split", "f.bin", "--size", "1K"}, kExitOk, WriteSource},
      {"usage error", {"split", "f.bin", "--size", "0"}, kExitUsage, WriteSource},
      {"verify of a series with a piece missing",
       {"verify", "f.bin.001"},
       kExitFailed,
       [&](const testing::TempFolder& dir) {
         WriteSource(dir);
         ASSERT_EQ(RunIntoPipe(CommandLine({"split", "f.bin", "--size", "2K"}), Wide(dir.Path()),
                               nothing)
                       .first,
                   DWORD{kExitOk});
         testing::RemoveFile(dir / "f.bin.002");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The same files in two folders: one run into a pipe, one in a console.
    testing::TempFolder piped;
    testing::TempFolder shown;
    c.setUp(piped);
    c.setUp(shown);
    const auto [pipedStatus, output] = RunIntoPipe(CommandLine(c.args), Wide(piped.Path()), nothing);
    EXPECT_EQ(pipedStatus, c.status);
    const std::vector<std::string> expected = Lines(output);
    // Chinese is what this is about: a case without it would show nothing.
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const std::string& line) {
      return std::any_of(line.begin(), line.end(), [](char b) { return (b & 0x80) != 0; });
    })) << output;

    const ConsoleRun run = RunInConsole(c.args, shown.Path());
    ASSERT_TRUE(run.problem.empty()) << run.problem;
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.pages, (std::vector<UINT>{kCodePage, kCodePage, kCodePage, kCodePage}));
    for (const std::string& row : run.rows) EXPECT_EQ(row.find('\x1b'), std::string::npos) << row;
    EXPECT_EQ(run.rows, expected);
  }
  ::CloseHandle(nothing);
}

}  // namespace
}  // namespace trelvo::cli

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == trelvo::cli::kInConsole) {
    return trelvo::cli::InConsole();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
