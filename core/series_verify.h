#pragma once
// Checking a loaded series against its checksum companions: the sizes and
// CRC-32 its NAME.crc records, and each piece's CRC-32 in NAME.sfv.

#include <cstdint>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/checksum.h"
#include "core/join_lengths.h"
#include "core/join_list.h"
#include "core/window_ops.h"

namespace trelvo {

// For a message on a series that failed its check: which pieces the
// series' .sfv shows to be damaged or missing, or does not list at all,
// reading each listed piece again; empty when the list is no loaded series
// or it has no .sfv.
std::string DamagedPiecesText(WindowOps& window, const JoinList& list);

// The whole message for a list the length pass refused: its reason, and
// where the sizes are wrong, the pieces the .sfv finds damaged.
std::string RefusalText(WindowOps& window, const JoinList& list, const Lengths& lengths);

struct SeriesVerdict {
  bool good = false;
  std::size_t pieces = 0;         // checked
  std::int64_t bytes = 0;         // in those
  std::optional<std::uint32_t> crc;  // of those, where NAME.crc gave one to match
};

// Checks the loaded series in `state`'s join list without writing
// anything: with NAME.crc, that its pieces make up the recorded size and
// have the recorded CRC-32; with NAME.sfv, that it lists every piece, and
// every piece it lists is there and has its CRC-32. A piece passes only
// when one of them covers it. A failed check has been shown to the user,
// naming the bad pieces where the .sfv tells them; a series without either
// companion fails too, as does one whose pieces cannot be read.
SeriesVerdict VerifySeries(WindowOps& window, const AppState& state);

}  // namespace trelvo
