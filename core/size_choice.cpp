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
  const std::size_t intEnd = SkipDigits(text, intStart);
  std::size_t fracStart = intEnd;
  std::size_t fracEnd = intEnd;
  if (intEnd < text.size() && text[intEnd] == '.') {
    fracStart = intEnd + 1;
    fracEnd = SkipDigits(text, fracStart);
  }
  if (intEnd == intStart && fracEnd == fracStart) return 0.0;
  i = fracEnd;
  std::size_t expStart = i;
  std::size_t expEnd = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    expStart = i + 1;
    if (expStart < text.size() && (text[expStart] == '+' || text[expStart] == '-')) ++expStart;
    expEnd = SkipDigits(text, expStart);
    if (expEnd > expStart) i = expEnd;
  }
  // from_chars reads exactly the part checked above, correctly rounded, and
  // always with a point: the window runs under the user's locale, in which
  // strtod may want a comma.
  const bool negative = text[0] == '-';
  const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
  double value = 0.0;
  if (std::from_chars(begin, text.data() + i, value).ec != std::errc::result_out_of_range) {
    return value;
  }
  // Out of range either way: the number's order of magnitude says which,
  // whatever the count of digits in front of the point or in the exponent.
  std::int64_t magnitude = 0;
  const std::size_t firstInt = text.find_first_not_of('0', intStart);
  if (firstInt < intEnd) {
    magnitude = static_cast<std::int64_t>(intEnd - firstInt) - 1;
  } else {
    const std::size_t firstFrac = text.find_first_not_of('0', fracStart);
    if (firstFrac >= fracEnd) return 0.0;
    magnitude = -static_cast<std::int64_t>(firstFrac - fracStart) - 1;
  }
  if (expEnd > expStart && i == expEnd) {
    // Far past any double's range: more digits change nothing.
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    std::int64_t exponent = 0;
    for (std::size_t j = expStart; j < expEnd && exponent < kFar; ++j) {
      exponent = exponent * 10 + (text[j] - '0');
    }
    magnitude += text[expStart - 1] == '-' ? -exponent : exponent;
  }
  if (magnitude < 0) return negative ? -0.0 : 0.0;
  return negative ? -HUGE_VAL : HUGE_VAL;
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
