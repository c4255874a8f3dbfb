#pragma once
// Checking a loaded series against its checksum companions: the sizes and
// CRC-32 its NAME.crc records, and each piece's CRC-32 in NAME.sfv.

#include <cstdint>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/checksum.h"
#include "core/join_list.h"
#include "core/window_ops.h"
#include "platform/files.h"

namespace trelvo {

// Which files a join reads, each with its length and times, folded into one
// value: a list of millions of pieces then costs no memory per piece, and a
// file swapped for another, resized or written in place between measuring
// and copying still shows.
class Identities {
 public:
  void Add(const platform::FileStamp& stamp);
  std::int64_t Total() const { return total_; }
  bool operator==(const Identities&) const = default;

 private:
  std::uint64_t value_ = 0;
  std::int64_t total_ = 0;
};

// The files of a join as the length pass found them.
struct Measured {
  std::size_t count = 0;  // the sources joined: pieces behind them are leftovers
  Identities identities;  // of those
};

// The checksum companion a series join verifies against; nullopt when
// there is nothing to verify. Refuses (JoinRefused) a companion that cannot
// be read as one.
std::optional<ChecksumRecord> ChecksumToVerify(WindowOps& window, const std::string& crcPath);

// The length pass. With `record`, only the pieces that make up its size
// count; pieces behind them are another split's leftovers, and pieces that
// do not add up to it are refused (JoinRefused, naming the wrong or missing
// piece where the sizes or the series' .sfv tell it).
Measured MeasureSources(WindowOps& window, const JoinList& sources,
                        const std::optional<ChecksumRecord>& record);

// For a message on a series that failed its check: which pieces the
// series' .sfv shows to be damaged or missing, or does not list at all,
// reading each listed piece again; empty when the list is no loaded series
// or it has no .sfv.
std::string DamagedPiecesText(WindowOps& window, const JoinList& list);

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
