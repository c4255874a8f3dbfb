#pragma once

#include <string>
#include <vector>

#include "app/cli_window.h"
#include "platform/removable_volume.h"

namespace trelvo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// The pieces were written, but the batch file asked for was left out because
// `cmd` cannot use the file's name.
inline constexpr int kExitNoBatch = 3;

std::string Usage();

// Runs one command (argv without the program name); returns the exit status.
// `holdsAVolume` tells whether a folder named with --volume holds a disk.
int RunCommand(const std::vector<std::string>& args, std::FILE* out = stdout,
               std::FILE* err = stderr, std::FILE* in = stdin,
               const platform::VolumeCheck& holdsAVolume = platform::HoldsAVolume);

}  // namespace trelvo::cli
