/*
 * Makes sure the standard streams are open, prepares the console and catches stop requests, then
 * runs the one command the arguments name and returns its status.
 */
#include <cstdio>

#include "app/cli_commands.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  if (!trelvo::platform::OpenStandardStreams()) {
    trelvo::platform::WriteText(stderr,
                                "trelvo-cli: 无法打开 /dev/null 来代替关闭了的标准输入、输出或错误。\n");
    return trelvo::cli::kExitFailed;
  }
  const trelvo::platform::PreparedConsole console;
  trelvo::platform::CatchStopRequests();
  return trelvo::cli::RunCommand(trelvo::platform::ProgramArguments(argc, argv));
}
