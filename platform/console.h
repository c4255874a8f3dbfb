#pragma once
// What a command-line program needs from the system around it.

#include <cstdio>
#include <string>
#include <vector>

namespace trelvo::platform {

// True when `stream` is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// The program's arguments (without its own name) in UTF-8. Windows hands
// `main` its arguments in the ANSI code page, which cannot hold every name;
// there they come from the wide command line instead.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Lets the terminal show UTF-8 text and the escapes that rewrite a
// progress line. Nothing to do where that is the default. The terminal is
// shared with the shell that started the program and with what runs there
// after it, so what is changed here is given back on every way out: a
// return from main (PreparedConsole), std::exit (std::atexit) and an
// exception nobody caught (std::terminate).
void PrepareConsole();

// Opens /dev/null on whichever of the standard input, output and error is
// closed, as coreutils does: the input is empty, and writes to the outputs
// fail as they would have. Called first thing: a file the program opened
// while one of them is closed would take its number, and what is printed
// to the stream would go into that file (a message into a piece). False
// when one stays closed. Windows opens files as handles, which never stand
// in for a standard stream: nothing to do there.
bool OpenStandardStreams();

// From here on an interrupt does not end the program at once but is
// recorded, so that the work stops at its next step and cleans up: Ctrl-C
// and SIGTERM; on Windows Ctrl-C and Ctrl-Break. A read of the standard
// input that an interrupt meets, or that comes after it, ends without data
// rather than waiting on; that is no end of the input, so whoever reads it
// asks StopRequestStatus (the work: ProcessEvents) after every read.
void CatchStopRequests();

// The exit status the interrupt received calls for, as a shell reports a
// program it ended: 130 for Ctrl-C (and Ctrl-Break), 143 for SIGTERM; 0
// while there has been none.
int StopRequestStatus();

// Gives the terminal back the settings PrepareConsole found. Only the first
// call after PrepareConsole acts; safe from a Ctrl-C handler's thread.
void RestoreConsole();

// The terminal prepared for as long as this lives.
class PreparedConsole {
 public:
  PreparedConsole() { PrepareConsole(); }
  ~PreparedConsole() { RestoreConsole(); }
  PreparedConsole(const PreparedConsole&) = delete;
  PreparedConsole& operator=(const PreparedConsole&) = delete;
};

}  // namespace trelvo::platform
