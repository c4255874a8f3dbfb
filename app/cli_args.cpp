#include "app/cli_args.h"

#include <cctype>
#include <limits>
#include <stdexcept>

namespace trelvo::cli {

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::set<std::string>& valued) {
  ParsedArgs parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i] == "-h" ? std::string("--help") : args[i];
    if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
      // A second value would silently replace the first: refuse it.
      if (parsed.flags.count(arg) || parsed.values.count(arg)) {
        throw std::invalid_argument("选项重复：" + arg);
      }
      if (valued.count(arg)) {
        if (i + 1 >= args.size()) throw std::invalid_argument(arg + " 需要一个值");
        parsed.values[arg] = args[++i];
      } else {
        parsed.flags.insert(arg);
      }
    } else if (parsed.verb.empty()) {
      parsed.verb = arg;
    } else {
      parsed.positional.push_back(arg);
    }
  }
  return parsed;
}

namespace {

struct Unit {
  const char* suffix;
  std::int64_t bytes;
};

constexpr std::int64_t kKi = 1024;
constexpr std::int64_t kK = 1000;

// As GNU split reads them: a bare letter and "iB" count in powers of 1024,
// "B" in powers of 1000. The letter may be lowercase: GNU takes "k" and "m",
// and this program has always taken "g" as well.
constexpr Unit kUnits[] = {
    {"", 1},
    {"K", kKi},  {"KiB", kKi},  {"KB", kK},
    {"M", kKi * kKi},  {"MiB", kKi * kKi},  {"MB", kK * kK},
    {"G", kKi * kKi * kKi},  {"GiB", kKi * kKi * kKi},  {"GB", kK * kK * kK},
    {"T", kKi * kKi * kKi * kKi},  {"TiB", kKi * kKi * kKi * kKi},  {"TB", kK * kK * kK * kK},
};

// Sizes known by what they are for.
constexpr Unit kNamedSizes[] = {
    {"fat32", 4294967295LL},  // the largest file FAT32 holds
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::int64_t> UnitBytes(std::string suffix) {
  if (!suffix.empty()) {
    suffix.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(suffix.front())));
  }
  for (const auto& unit : kUnits) {
    if (suffix == unit.suffix) return unit.bytes;
  }
  return std::nullopt;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::int64_t> ParseCount(const std::string& text) {
  if (text.empty()) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    const int digit = c - '0';
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::int64_t> ParseSize(const std::string& text) {
  for (const auto& named : kNamedSizes) {
    if (Lower(text) == named.suffix) return named.bytes;
  }
  std::size_t at = 0;
  const auto digitsFrom = [&](std::size_t from) {
    while (at < text.size() && IsDigit(text[at])) ++at;
    return text.substr(from, at - from);
  };
  const std::string whole = digitsFrom(0);
  std::string fraction;
  if (at < text.size() && text[at] == '.') fraction = digitsFrom(++at);
  // "5.", ".5" and "." are no sizes; 18 decimals are more than a byte needs.
  if (whole.empty() || (at > whole.size() && fraction.empty()) || fraction.size() > 18) {
    return std::nullopt;
  }
  const auto unit = UnitBytes(text.substr(at));
  const auto count = ParseCount(whole);
  if (!unit || !count) return std::nullopt;

  // Exact in 128 bits: a count below 2^63 times a unit below 2^41 stays far
  // below 2^127.
  using Wide = unsigned __int128;
  constexpr Wide kMax = std::numeric_limits<std::int64_t>::max();
  Wide value = static_cast<Wide>(*count) * static_cast<Wide>(*unit);
  // A fraction of a byte is dropped: a piece is never larger than asked.
  Wide numerator = 0;
  Wide denominator = 1;
  for (const char c : fraction) {
    numerator = numerator * 10 + static_cast<unsigned>(c - '0');
    denominator *= 10;
  }
  value += numerator * static_cast<Wide>(*unit) / denominator;
  if (value > kMax) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace trelvo::cli
