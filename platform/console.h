#pragma once
// What a command-line program needs from the system around it.

#include <string>
#include <vector>

namespace trelvo::platform {

// The program's arguments (without its own name) in UTF-8. Windows hands
// `main` its arguments in the ANSI code page, which cannot hold every name;
// there they come from the wide command line instead.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Lets the terminal show UTF-8 text and the escapes that rewrite a
// progress line. Nothing to do where that is the default.
void PrepareConsole();

}  // namespace trelvo::platform
