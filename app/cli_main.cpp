#include "app/cli_commands.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  const trelvo::platform::PreparedConsole console;
  trelvo::platform::CatchStopRequests();
  return trelvo::cli::RunCommand(trelvo::platform::ProgramArguments(argc, argv));
}
