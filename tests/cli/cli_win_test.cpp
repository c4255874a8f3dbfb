// The real trelvo-cli.exe, started as Windows starts it: its arguments come
// from the wide command line, so names outside the ANSI code page arrive
// whole, and paths may be written with '/'.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include "app/cli_commands.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace trelvo::cli {
namespace {

using testing::Wide;

// Beside the test programs' folder, as the build lays them out.
std::string CliPath() { return platform::ExecutableFolder() + "\\..\\app\\trelvo-cli.exe"; }

// Runs trelvo-cli.exe with `args` (each quoted) and returns its exit code.
DWORD RunExe(const std::vector<std::string>& args) {
  std::wstring line = L"\"" + Wide(CliPath()) + L"\"";
  for (const auto& arg : args) line += L" \"" + Wide(arg) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
    return 1000 + ::GetLastError();
  }
  ::WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 999;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

std::string WithSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

TEST(TrelvoCliExe, SplitsAndJoinsAFileWithAChineseNameByteForByte) {
  ASSERT_GT(platform::FileLength(CliPath()), 0);
  testing::TempFolder dir;
  const auto data = testing::RandomBytes(5000, 12);
  const std::string name = "测试 文件（第一版）.bin";
  testing::WriteBytes(dir / name, data);

  ASSERT_EQ(RunExe({"split", dir / name, "--size", "2K", "--batch"}), DWORD{kExitOk});
  EXPECT_EQ(testing::ReadBytes(dir / (name + ".003")).size(), 5000u - 4096u);
  testing::RemoveFile(dir / name);

  // Written with '/', as users also type them.
  ASSERT_EQ(RunExe({"join", WithSlashes(dir / (name + ".001")), "--delete-sources"}),
            DWORD{kExitOk});
  EXPECT_EQ(testing::ReadBytes(dir / name), data);
  EXPECT_EQ(testing::ListFolder(dir.Path()), std::vector<std::string>{name});

  EXPECT_EQ(RunExe({"join", dir / (name + ".001")}), DWORD{kExitFailed});
}

}  // namespace
}  // namespace trelvo::cli
