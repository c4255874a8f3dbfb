#include "app/cli_commands.h"

int main(int argc, char** argv) {
  return trelvo::cli::RunCommand(std::vector<std::string>(argv + 1, argv + argc));
}
