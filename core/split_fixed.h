#pragma once

#include <cstdint>
#include <string>

#include "core/app_state.h"
#include "core/window_ops.h"

namespace trelvo {

// DoneSourceKept: every piece is written, but the source could not be
// deleted afterwards as asked.
enum class SplitOutcome { Done, DoneSourceKept, Declined, Failed };

// Number of pieces of `pieceSize` bytes that hold `length` bytes (the last
// one may be shorter). pieceSize must be positive.
std::int64_t PieceCount(std::int64_t length, std::int64_t pieceSize);

// Cuts `sourcePath` into pieces of `pieceSize` bytes in `destFolder` (which
// ends in a separator). Every outcome has been shown to the user on return.
SplitOutcome SplitFixed(WindowOps& window, AppState& state, const std::string& sourcePath,
                        const std::string& destFolder, std::int64_t pieceSize);

}  // namespace trelvo
