#pragma once

#include <cstdint>
#include <string>

#include "core/app_state.h"
#include "core/window_ops.h"

namespace trelvo {

// DoneWithoutBatch: the pieces were written but the batch file that was
// asked for was left out (its name cannot be used by `cmd`), as the user was
// told. DoneSourceKept: every piece is written, but the source was to be
// deleted and was kept, as the user was told: it changed during the split,
// or it could not be deleted.
enum class SplitOutcome { Done, DoneWithoutBatch, DoneSourceKept, Declined, Failed };

// Number of pieces of `pieceSize` bytes that hold `length` bytes (the last
// one may be shorter). pieceSize must be positive.
std::int64_t PieceCount(std::int64_t length, std::int64_t pieceSize);

// Cuts `sourcePath` into pieces of `pieceSize` bytes in `destFolder` (which
// ends in a separator). Every outcome has been shown to the user on return.
SplitOutcome SplitFixed(WindowOps& window, AppState& state, const std::string& sourcePath,
                        const std::string& destFolder, std::int64_t pieceSize);

}  // namespace trelvo
