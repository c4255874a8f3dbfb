#pragma once
// The piece sizes offered in the size box, and reading a typed size.

#include <array>
#include <cstdint>
#include <string>

namespace trelvo {

struct SizeEntry {
  const char* text;
  std::int64_t bytes;  // 0 for the entry that spreads the pieces over removable disks
};

inline constexpr std::array<SizeEntry, 7> kSizeEntries{{
    {"1.44M软盘(1,457,664)", 1457664},
    {"1.2M软盘 (1,213,952)", 1213952},
    {"360K软盘   (362,496)", 362496},
    {"720K软盘   (730,112)", 730112},
    {"2.88M软盘(2,915,328)", 2915328},
    {"记事本64K   (64,000)", 64000},
    {"智能侦测 A;\\", 0},
}};
inline constexpr int kSpanDisksEntry = 6;

// The decimal number at the start of `text` (sign, digits with at most one
// point, an exponent); 0 when the text does not start with one.
double ReadLeadingNumber(const std::string& text);

// Rounds to the nearest integer, a tie to the even one; Failure 6 when the
// result does not fit 32 bits.
std::int32_t RoundToInt32(double value);

// A typed size: the leading number of the trimmed text, in KiB. Fails
// (Overflow) only when it does not fit 32 bits.
std::int32_t TypedPieceSize(const std::string& text);

}  // namespace trelvo
