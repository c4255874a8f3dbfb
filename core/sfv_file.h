#pragma once
// NAME.sfv: the CRC-32 of each piece of a series, in the simple file
// verification format other tools (cksfv, QuickSFV, 7-Zip…) read: comment
// lines begin with ';', every other line is a file name, a blank and the
// file's CRC-32 in eight hex digits.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/window_ops.h"

namespace trelvo {

// Why no .sfv can be written for the pieces of `base`: a name that its
// lines cannot hold so that they read back as written (a leading ';' makes
// them comments, a line break cuts them); empty when one can.
std::string SfvRefusal(const std::string& base);

// Replaces `path` (as platform::WriteReplacing does) with the lines for
// pieces 1…crcs.size() of `base`. Fails (75) for a name that SfvRefusal
// refuses.
void WriteSfvFile(const std::string& path, const std::string& base,
                  const std::vector<std::uint32_t>& crcs, bool durable);

// For the splitters: writes the .sfv, or tells the user why it was left out
// and returns false.
bool WriteSfvFileOrExplain(WindowOps& window, const std::string& path, const std::string& base,
                           const std::vector<std::uint32_t>& crcs, bool durable);

// The bytes WriteSfvFile writes.
std::int64_t SfvFileBytes(const std::string& base, std::size_t pieces);

// What an .sfv records for the pieces of one series.
class PieceCrcs {
 public:
  using Entry = std::pair<std::int64_t, std::uint32_t>;  // piece number, CRC-32
  // nullopt when a piece is listed twice: which CRC holds is then unknown.
  static std::optional<PieceCrcs> From(std::vector<Entry> listed);
  // The recorded CRC-32 of piece `number`, if it is listed.
  std::optional<std::uint32_t> Of(std::int64_t number) const;
  // The pieces listed, by number.
  const std::vector<Entry>& Listed() const { return listed_; }

 private:
  std::vector<Entry> listed_;
};

// No line of a real .sfv comes near this; a longer one is no .sfv, and is
// not held whole.
inline constexpr std::size_t kSfvLineLimit = 64 << 10;

// The entries of the .sfv at `path` that name pieces of `base`; other names
// are left out. LF or CR LF, hex in any case, a leading UTF-8 byte-order
// mark, names as "./NAME.001". nullopt when a line is not in that form, is longer than
// kSfvLineLimit, or a piece is listed twice.
// Fails like any file that cannot be read.
std::optional<PieceCrcs> ReadSfvFile(const std::string& path, const std::string& base);

}  // namespace trelvo
