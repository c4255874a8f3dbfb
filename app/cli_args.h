#pragma once
// Command-line parsing for trelvo-cli.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace trelvo::cli {

struct ParsedArgs {
  std::string verb;
  std::vector<std::string> positional;
  std::set<std::string> flags;                 // --batch, --yes, …
  std::map<std::string, std::string> values;   // --size 4M, --to DIR, …
};

// Splits argv into verb, positional arguments, flags and valued options as
// getopt_long does: options anywhere, "--opt=value" or "--opt value",
// short forms (-s -t -n -y -q -h) that may be bundled, "--" ending the
// options, "-" as an argument. Options are keyed by their long name
// ("--size"); of a repeated option the last value counts, and of
// --verify and --no-verify the later. Throws std::invalid_argument with a
// message for the user for an unknown option or a missing or unwanted value.
ParsedArgs ParseArgs(const std::vector<std::string>& args);

// A size as GNU split reads one: "1457664"; "64K", "64KiB" (powers of
// 1024, up to T); "64KB" (powers of 1000); with decimals ("1.5M"), the
// fraction of a byte dropped; or a named size ("fat32"). nullopt when the
// text is no such size or does not fit 63 bits.
std::optional<std::int64_t> ParseSize(const std::string& text);

// A plain decimal number that fits 63 bits, or nullopt.
std::optional<std::int64_t> ParseCount(const std::string& text);

}  // namespace trelvo::cli
