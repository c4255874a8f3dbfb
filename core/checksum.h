#pragma once
// The CRC-32 of a split's source and the checksum companion NAME.crc that
// records it beside the pieces, in the form other split tools read and
// write:  filename=NAME / size=BYTES / crc32=HEX, one per CR LF line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

// The CRC-32 of two byte runs one after the other, from the CRC-32 of each
// and the length of the second: ranges checksummed apart join in order.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::int64_t secondLength);

// The standard (zlib, gzip, PNG) CRC-32, fed as the bytes pass.
class Crc32 {
 public:
  void Update(const std::uint8_t* data, std::size_t size);
  // Feeds a run of `length` bytes whose CRC-32 was taken apart.
  void Append(std::uint32_t crc, std::int64_t length) {
    value_ = Crc32Combine(value_, crc, length);
  }
  std::uint32_t Value() const { return value_; }

 private:
  std::uint32_t value_ = 0;
};

// Eight uppercase hex digits.
std::string Crc32Text(std::uint32_t crc);

struct ChecksumRecord {
  std::string fileName;
  std::int64_t size = 0;
  std::uint32_t crc = 0;
};

std::vector<std::string> ChecksumLines(const ChecksumRecord& record);

// Reads a companion written by us or another tool: keys in any case, LF or
// CR LF, hex in any case, a leading UTF-8 byte-order mark, unknown lines
// ignored. nullopt when `size` or `crc32` is missing or not a number, or a
// key is given twice.
std::optional<ChecksumRecord> ParseChecksumText(const std::string& text);

// The companion at `path`: nullopt when it is not in that form (or too
// large to be one). Fails like any file that cannot be read.
std::optional<ChecksumRecord> ReadChecksumFile(const std::string& path);

}  // namespace trelvo
