// --size and --parts against arithmetic of their own: a size read is the
// number times its unit, the fraction of a byte dropped, and reads back the
// same when written out in bytes; what fits 63 bits is never refused.

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "app/cli_args.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Only the letter may be lowercase: "kB" is a unit, "kb" and "KIB" are not.
std::optional<long double> UnitOf(const std::string& suffix) {
  if (suffix.empty()) return 1.0L;
  const auto power = std::string("KMGT").find(
      static_cast<char>(std::toupper(static_cast<unsigned char>(suffix[0]))));
  const std::string rest = suffix.substr(1);
  if (power == std::string::npos || (rest != "" && rest != "iB" && rest != "B")) return std::nullopt;
  long double unit = 1;
  for (std::size_t i = 0; i <= power; ++i) unit *= rest == "B" ? 1000 : 1024;
  return unit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using trelvo::cli::ParseCount;
  using trelvo::cli::ParseSize;
  const std::string text = trelvo::fuzz::Bytes(data, size).Text();
  const auto parsed = ParseSize(text);

  // The grammar, read here apart: digits, a point and digits, a unit.
  std::size_t at = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  const std::string whole = text.substr(0, at);
  std::string fraction;
  bool point = false;
  if (at < text.size() && text[at] == '.') {
    point = true;
    const std::size_t from = ++at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    fraction = text.substr(from, at - from);
  }
  const std::string suffix = text.substr(at);
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "fat32") {
    FUZZ_CHECK(parsed == 4294967295LL, text);
    return 0;
  }
  const auto unit = UnitOf(suffix);
  const bool wellFormed = !whole.empty() && (!point || !fraction.empty()) &&
                          fraction.size() <= 18 && unit;
  if (!wellFormed) {
    FUZZ_CHECK(!parsed, text + "\nread " + std::to_string(parsed.value_or(-1)));
    return 0;
  }
  long double number = 0;
  for (const char c : whole) number = number * 10 + (c - '0');
  long double scale = 1;
  long double part = 0;
  for (const char c : fraction) {
    scale /= 10;
    part += (c - '0') * scale;
  }
  const long double bytes = (number + part) * *unit;
  // long double carries 64 bits: near the edges the reference cannot tell.
  const long double slack = bytes * 1e-15L + 1;
  if (bytes < kMax - slack) {
    FUZZ_CHECK(parsed, text);
  } else if (bytes > kMax + slack) {
    FUZZ_CHECK(!parsed, text);
  }
  if (!parsed) return 0;
  FUZZ_CHECK(*parsed >= bytes - slack && *parsed <= bytes + slack,
             text + "\nread " + std::to_string(*parsed));
  FUZZ_CHECK(ParseSize(std::to_string(*parsed)) == parsed, text);
  FUZZ_CHECK(ParseCount(std::to_string(*parsed)) == parsed, text);
  if (fraction.empty() && suffix.empty()) FUZZ_CHECK(ParseCount(whole) == parsed, text);
  return 0;
}
