#pragma once
// What a command-line program needs from the system around it.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo::platform {

// True when `stream` is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// The program's arguments (without its own name) in UTF-8. Windows hands
// `main` its arguments in the ANSI code page, which cannot hold every name;
// there they come from the wide command line instead.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes `text` (UTF-8) to `stream` in one go, after what the stream holds
// already; false when not all of it could be written. A Windows console
// takes it whole through its wide-character interface: the C library would
// hand it over in pieces it decodes in its own locale's code page, which
// cuts every Chinese character apart. Anything else (a pipe, a file, a
// POSIX terminal) gets the UTF-8 bytes as they are.
bool WriteText(std::FILE* stream, std::string_view text);

// A line typed on `stream` (UTF-8, without its end); nullopt at the end of
// the input or when an interrupt cut the wait short. A Windows console
// hands it over in UTF-16 (the C library would read it in its locale's code
// page).
std::optional<std::string> ReadLine(std::FILE* stream);

// How a line that rewrites itself (a progress line) can be drawn on a
// stream.
struct LineRewriting {
  // A terminal whose cursor a carriage return takes back to the line's
  // start; false for a pipe, a file and a terminal that says it cannot
  // move its cursor (TERM=dumb), which get plain lines only.
  bool possible = false;
  // "\033[K" clears what an earlier, longer line left: the terminal
  // processes escapes (on Windows: it took virtual-terminal mode and showed
  // that it acts on it). Otherwise blanks overwrite it.
  bool escapes = false;
  // Columns a line may take without wrapping onto the next.
  int columns = 79;
};
LineRewriting LineRewritingOn(std::FILE* stream);

// Lets the terminal process the escapes that rewrite a progress line
// where it can be asked to (a Windows console's virtual-terminal mode).
// Nothing to do where that is the default. The terminal is shared with the
// shell that started the program and with what runs there after it, so
// what is changed here is given back on every way out: a return from main
// (PreparedConsole), std::exit (std::atexit) and an exception nobody
// caught (std::terminate).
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
