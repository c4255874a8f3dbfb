// Piece names: a piece's name reads back as its number in its series, and a
// name taken for a piece is exactly the name that number is written as.

#include <cstdint>
#include <string>

#include "core/piece_names.h"
#include "core/series.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using trelvo::Series;
  trelvo::fuzz::Bytes bytes(data, size);
  const std::int64_t k = static_cast<std::int64_t>(bytes.Number() % 1000000000000000000ULL);
  const std::string base = bytes.Text('\n');
  const std::string name = bytes.Text('\n');

  if (!base.empty() && k >= 1) {
    const std::string piece = Series({}, base).PieceName(k);
    FUZZ_CHECK(Series::PieceNumber(piece, base) == k, piece);
    FUZZ_CHECK(Series::IsFirstPiece(piece) == (k == 1 && base.find('/') == std::string::npos), piece);
  }

  const std::int64_t number = Series::PieceNumber(name, base);
  FUZZ_CHECK(number >= 0, name);
  if (number > 0) FUZZ_CHECK(Series({}, base).PieceName(number) == name, base + "\n" + name);
  if (const auto series = Series::OfPiece(name)) {
    const std::string own = trelvo::FileNameOf(name);
    const std::int64_t n = Series::PieceNumber(own, series->Base());
    FUZZ_CHECK(n >= 1 && series->PiecePath(n) == name, name);
  }
  FUZZ_CHECK(trelvo::FolderOf(name) + trelvo::FileNameOf(name) == name, name);
  const std::string trimmed = trelvo::TrimBlanks(name);
  FUZZ_CHECK(trimmed.empty() || (trimmed.front() != ' ' && trimmed.back() != ' '), name);
  FUZZ_CHECK(name.find(trimmed) != std::string::npos, name);
  return 0;
}
