#include "app/cli_args.h"

#include <getopt.h>

#include <cctype>
#include <limits>
#include <stdexcept>
#include <utility>

namespace trelvo::cli {

namespace {

struct OptionSpec {
  const char* name;  // without the dashes
  char shortName;    // 0: long form only
  bool takesValue;
};

// Every option of every command; which of them a command takes is checked
// by the command itself, so that a misplaced one gets its own message.
constexpr OptionSpec kOptions[] = {
    {"size", 's', true},         {"parts", 0, true},          {"span", 0, false},
    {"volume", 0, true},         {"to", 't', true},           {"name", 'n', true},
    {"files", 0, false},         {"batch", 0, false},         {"delete-source", 0, false},
    {"delete-sources", 0, false}, {"verify", 0, false},       {"no-verify", 0, false},
    {"yes", 'y', false},         {"quiet", 'q', false},       {"help", 'h', false},
    {"version", 0, false},
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);

// Options that undo each other: the later one stands.
constexpr std::pair<const char*, const char*> kContraryOptions[] = {
    {"--verify", "--no-verify"},
};

const char* ContraryOf(const std::string& name) {
  for (const auto& [one, other] : kContraryOptions) {
    if (name == one) return other;
    if (name == other) return one;
  }
  return nullptr;
}

// getopt_long reports an option by its `val`: the short letter where there
// is one, else a number past every character.
int ValueOf(int index) {
  return kOptions[index].shortName != 0 ? kOptions[index].shortName : 256 + index;
}

std::optional<int> IndexOfValue(int val) {
  for (int i = 0; i < kOptionCount; ++i) {
    if (ValueOf(i) == val) return i;
  }
  return std::nullopt;
}

}  // namespace

ParsedArgs ParseArgs(const std::vector<std::string>& args) {
  std::vector<option> longOptions;
  // A leading ':' tells a missing value apart from an unknown option.
  std::string shortOptions = ":";
  for (int i = 0; i < kOptionCount; ++i) {
    longOptions.push_back({kOptions[i].name, kOptions[i].takesValue ? required_argument : no_argument,
                           nullptr, ValueOf(i)});
    if (kOptions[i].shortName != 0) {
      shortOptions += kOptions[i].shortName;
      if (kOptions[i].takesValue) shortOptions += ':';
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // getopt_long permutes the array it is given: it gets copies.
  std::vector<std::string> words{"trelvo-cli"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  ParsedArgs parsed;
  opterr = 0;
  optind = 0;  // starts over: a process may parse more than one command line
  for (;;) {
    const int found = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (found == -1) break;
    // What was written, for messages: the word getopt_long just passed.
    const std::string written = argv[optind - 1];
    if (found == '?' || found == ':') {
      const auto index = optopt != 0 ? IndexOfValue(optopt) : std::nullopt;
      if (!index) {
        throw std::invalid_argument("未知的选项：" +
                                    (optopt != 0 && written.rfind("--", 0) != 0
                                         ? "-" + std::string(1, static_cast<char>(optopt))
                                         : written.substr(0, written.find('='))));
      }
      // A known option is wrong only by its value: missing where one is
      // needed, given where none is (the libraries differ in which code
      // they return for the latter).
      const std::string name = std::string("--") + kOptions[*index].name;
      throw std::invalid_argument(kOptions[*index].takesValue ? name + " 需要一个值"
                                                              : name + " 不带值");
    }
    const auto index = IndexOfValue(found);
    const std::string name = std::string("--") + kOptions[*index].name;
    // As with GNU tools, the last of a repeated option wins, so that an
    // alias or a script can be overridden by what follows it.
    if (kOptions[*index].takesValue) {
      parsed.values[name] = optarg;
    } else {
      parsed.flags.insert(name);
      if (const char* contrary = ContraryOf(name)) parsed.flags.erase(contrary);
    }
  }
  for (int i = optind; i < argc; ++i) {
    if (parsed.verb.empty()) {
      parsed.verb = argv[i];
    } else {
      parsed.positional.push_back(argv[i]);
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
