#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// Where the pieces of a source of `length` bytes lie: piece k (1…count)
// starts (k - 1) * step bytes in, up to the end; the last runs to the end.
// Pieces past the end are empty.
struct PieceLayout {
  std::int64_t length = 0;
  std::int64_t count = 0;
  std::int64_t step = 0;

  std::int64_t Start(std::int64_t k) const;  // k in 1…count + 1
  std::int64_t SizeOf(std::int64_t k) const { return Start(k + 1) - Start(k); }
};

// `parts` pieces (positive), cut as GNU `split -n N` (coreutils 9.1) cuts
// them: length / parts bytes each and the remainder in the last; a source
// shorter than `parts` gets one byte in each of its first pieces and empty
// ones after.
PieceLayout PartsLayout(std::int64_t length, std::int64_t parts);

// Asked, with their paths, before a split replaces or removes files of its
// series that are there already; false ends the split (Declined) before
// anything is written. An empty check lets it replace them.
using ReplaceCheck = std::function<bool(const std::vector<std::string>& existing)>;

// Where a split's pieces go: the folder (ending in a separator) and who
// agrees before an older series of their name there is replaced.
struct SplitDestination {
  SplitDestination(std::string folderPath, ReplaceCheck replaceCheck = {})
      : folder(std::move(folderPath)), mayReplace(std::move(replaceCheck)) {}

  std::string folder;
  ReplaceCheck mayReplace;  // empty: replace without asking
};

// Cuts `sourcePath` into pieces of `pieceSize` bytes in `to`. The series replaces any older one of its name as a
// whole: the old first piece goes before anything is written, the new one
// appears last, once the other pieces and the companions are complete and
// what is left of the old series is gone; a failure removes what the split
// wrote. Every outcome has been shown to the user on return. A stop
// (OperationStopped from ProcessEvents) removes what was written as a
// failure does and passes on; a stop once the series is complete leaves it.
SplitOutcome SplitFixed(WindowOps& window, AppState& state, const std::string& sourcePath,
                        const SplitDestination& to, std::int64_t pieceSize);

// The same, but into `parts` pieces laid out by PartsLayout.
SplitOutcome SplitIntoParts(WindowOps& window, AppState& state, const std::string& sourcePath,
                            const SplitDestination& to, std::int64_t parts);

// Cuts what arrives on the standard input into pieces of `pieceSize` bytes
// named after `name` in `to`, as SplitFixed does, reading it once
// with bounded memory; the checksum companions come from the same pass.
SplitOutcome SplitStandardInput(WindowOps& window, AppState& state, const std::string& name,
                                const SplitDestination& to, std::int64_t pieceSize);

}  // namespace trelvo
