#include "app/cli_args.h"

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

std::optional<std::int64_t> ParseSize(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  int shift = 0;
  if (digits < text.size()) {
    if (digits + 1 != text.size()) return std::nullopt;
    switch (text.back()) {
      case 'K': case 'k': shift = 10; break;
      case 'M': case 'm': shift = 20; break;
      case 'G': case 'g': shift = 30; break;
      default: return std::nullopt;
    }
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int digit = text[i] - '0';
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value > (kMax >> shift)) return std::nullopt;
  return value << shift;
}

}  // namespace trelvo::cli
