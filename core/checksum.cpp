#include "core/checksum.h"

#include "platform/files.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <limits>

namespace trelvo {
namespace {

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::int64_t> Decimal(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::uint32_t> Hex(const std::string& text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const int digit = c <= '9' ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::int64_t secondLength) {
  // zlib takes the length as a long, 32 bits on Windows: a longer run shifts
  // the first CRC in parts (a run of zeros' CRC is 0, so it adds nothing).
  constexpr std::int64_t kPart = 1 << 30;
  uLong crc = first;
  for (; secondLength > kPart; secondLength -= kPart) crc = crc32_combine(crc, 0, kPart);
  return static_cast<std::uint32_t>(crc32_combine(crc, second, static_cast<z_off_t>(secondLength)));
}

std::string Crc32Text(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

std::vector<std::string> ChecksumLines(const ChecksumRecord& record) {
  return {"filename=" + record.fileName, "size=" + std::to_string(record.size),
          "crc32=" + Crc32Text(record.crc)};
}

std::optional<ChecksumRecord> ParseChecksumText(const std::string& text) {
  ChecksumRecord record;
  std::optional<std::int64_t> size;
  std::optional<std::uint32_t> crc;
  bool named = false;
  // Editors on Windows put a byte-order mark in front of UTF-8 text.
  std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Lowered(Trimmed(line.substr(0, equals)));
    const std::string value = Trimmed(line.substr(equals + 1));
    // A key given twice leaves no way to tell which value is meant.
    if (key == "filename") {
      if (named) return std::nullopt;
      named = true;
      record.fileName = value;
    } else if (key == "size") {
      if (size) return std::nullopt;
      size = Decimal(value);
      if (!size) return std::nullopt;
    } else if (key == "crc32") {
      if (crc) return std::nullopt;
      crc = Hex(value);
      if (!crc) return std::nullopt;
    }
  }
  if (!size || !crc) return std::nullopt;
  record.size = *size;
  record.crc = *crc;
  return record;
}

std::optional<ChecksumRecord> ReadChecksumFile(const std::string& path) {
  // Real companions are a few dozen bytes; a big file is not one.
  constexpr std::size_t kLargest = 64 * 1024;
  const auto bytes = platform::ReadFirstBytes(path, kLargest + 1);
  if (bytes.size() > kLargest) return std::nullopt;
  return ParseChecksumText(std::string(bytes.begin(), bytes.end()));
}

}  // namespace trelvo
