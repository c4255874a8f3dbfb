#include "core/size_choice.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "core/piece_names.h"
#include "platform/failure.h"

namespace trelvo {
namespace {

std::size_t SkipDigits(const std::string& text, std::size_t i) {
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

}  // namespace

double ReadLeadingNumber(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t intStart = i;
  i = SkipDigits(text, i);
  bool digits = i > intStart;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fracStart = i + 1;
    const std::size_t fracEnd = SkipDigits(text, fracStart);
    digits = digits || fracEnd > fracStart;
    i = fracEnd;
  }
  if (!digits) return 0.0;
  bool tinyIfOutOfRange = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    tinyIfOutOfRange = j < text.size() && text[j] == '-';
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t expEnd = SkipDigits(text, j);
    if (expEnd > j) i = expEnd;
  }
  // from_chars reads exactly the part checked above, correctly rounded, and
  // always with a point: the window runs under the user's locale, in which
  // strtod may want a comma.
  const bool negative = text[0] == '-';
  const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
  double value = 0.0;
  if (std::from_chars(begin, text.data() + i, value).ec == std::errc::result_out_of_range) {
    value = tinyIfOutOfRange ? 0.0 : negative ? -HUGE_VAL : HUGE_VAL;
  }
  return value;
}

std::int32_t RoundToInt32(double value) {
  const double rounded = std::nearbyint(value);  // the default mode: ties to even
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) throw Failure(FailureKind::Overflow);
  return static_cast<std::int32_t>(rounded);
}

std::int32_t TypedPieceSize(const std::string& text) {
  return RoundToInt32(ReadLeadingNumber(TrimBlanks(text)) * 1024.0);
}

}  // namespace trelvo
