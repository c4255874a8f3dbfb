#pragma once
// The join's length pass: which files a join reads and how long each is,
// taken before a byte is copied, and whether they make up the series its
// checksum companion records. A verify of the series takes the same pass.

#include <cstdint>
#include <optional>
#include <string>

#include "core/checksum.h"
#include "core/join_list.h"
#include "core/window_ops.h"
#include "platform/files.h"

namespace trelvo {

namespace join_text {
inline constexpr const char* kMeasuring = "正在计算文件的长度，请稍等。。。";
// `howToSkip`: how this user turns verification off.
std::string MalformedChecksum(const std::string& path, const std::string& howToSkip);
}  // namespace join_text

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

struct Lengths {
  // What the joined bytes must match; none when there is nothing to verify.
  std::optional<ChecksumRecord> record;
  Measured measured;
  // Why the list cannot be joined or checked as the series, the whole
  // message for the user; empty when it can.
  std::string refusal;
  // The pieces do not make up the recorded size: the series' .sfv may tell
  // which piece is to blame (DamagedPiecesText, core/series_verify.h).
  bool sizeWrong = false;
};

// The length pass of `sources` against the checksum companion `crcPath`
// (empty for none; unused with verification off). With a record, only the
// pieces that make up its size count; pieces behind them are another
// split's leftovers, and pieces that do not add up to it are refused,
// naming the wrong or missing piece where the sizes tell it, as is a
// companion that cannot be read as one. Throws Failure for a source that
// cannot be measured or a companion that cannot be read.
Lengths MeasureJoin(WindowOps& window, const JoinList& sources, const std::string& crcPath);

}  // namespace trelvo
