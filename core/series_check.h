#pragma once
// Whether the pieces of a series make up the size its checksum companion
// records, and, when they do not, which piece is to blame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

// How many pieces, from the first, hold exactly `expected` bytes; nullopt
// when no run of them does. Pieces behind that run belong to another split.
std::optional<std::size_t> PiecesMakingUp(const std::vector<std::int64_t>& lengths,
                                          std::int64_t expected);

// Why the pieces `names` (with `lengths`) do not make up `expected` bytes,
// naming the wrong or missing piece where the sizes tell it. `nextName` is
// the name of the piece that would follow the last one.
std::string SizeMismatchText(const std::vector<std::string>& names,
                             const std::vector<std::int64_t>& lengths, std::int64_t expected,
                             const std::string& checksumName, const std::string& nextName);

}  // namespace trelvo
