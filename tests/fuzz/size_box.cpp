// The typed size box against the C library's strtod: the same number of KiB,
// or both too large for 32 bits.

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/piece_names.h"
#include "core/size_choice.h"
#include "platform/failure.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// What the box should read, or nullopt for a size beyond 32 bits.
std::optional<std::int32_t> Reference(const std::string& trimmed) {
  const double value = std::strtod(trimmed.c_str(), nullptr);
  const double rounded = std::nearbyint(value * 1024.0);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

// strtod reads more than the box: blanks other than spaces, "inf", "nan"
// and hex numbers. Those are left to the box alone.
bool ReferenceApplies(const std::string& trimmed) {
  std::size_t i = trimmed[0] == '+' || trimmed[0] == '-' ? 1 : 0;
  if (i >= trimmed.size()) return false;
  const char c = trimmed[i];
  if (c != '.' && !std::isdigit(static_cast<unsigned char>(c))) return false;
  return !(c == '0' && i + 1 < trimmed.size() && (trimmed[i + 1] == 'x' || trimmed[i + 1] == 'X'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The box holds text: no NUL comes from it.
  const std::string text = trelvo::fuzz::Bytes(data, size).Text();
  std::optional<std::int32_t> read;
  try {
    read = trelvo::TypedPieceSize(text);
  } catch (const trelvo::Failure& failure) {
    FUZZ_CHECK(failure.Kind() == trelvo::FailureKind::Overflow, text);
  }
  const std::string trimmed = trelvo::TrimBlanks(text);
  if (trimmed.empty() || !ReferenceApplies(trimmed)) return 0;
  FUZZ_CHECK(read == Reference(trimmed),
             text + "\nread " + (read ? std::to_string(*read) : "overflow"));
  return 0;
}
