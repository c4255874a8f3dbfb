// The .crc companion: a record written as ChecksumLines writes it reads back
// the same, and any text read as a record reads back the same once written.

#include <cstdint>
#include <optional>
#include <string>

#include "core/checksum.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using trelvo::ChecksumRecord;

std::string Written(const ChecksumRecord& record) {
  std::string text;
  for (const auto& line : trelvo::ChecksumLines(record)) text += line + "\r\n";
  return text;
}

bool Same(const ChecksumRecord& a, const ChecksumRecord& b) {
  return a.fileName == b.fileName && a.size == b.size && a.crc == b.crc;
}

// A name as a companion can hold it: one line, no blanks at its ends.
bool Writable(const std::string& name) {
  return name.find_first_of("\r\n") == std::string::npos &&
         (name.empty() || (name.find_first_of(" \t", 0) != 0 &&
                           name.find_last_not_of(" \t") == name.size() - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto read = trelvo::ParseChecksumText(text)) {
    FUZZ_CHECK(read->size >= 0, text);
    if (Writable(read->fileName)) {
      const auto again = trelvo::ParseChecksumText(Written(*read));
      FUZZ_CHECK(again && Same(*again, *read), text);
    }
  }

  trelvo::fuzz::Bytes bytes(data, size);
  ChecksumRecord record;
  record.size = static_cast<std::int64_t>(bytes.Number() % 1000000000000000000ULL);
  record.crc = static_cast<std::uint32_t>(bytes.Number());
  record.fileName = bytes.Text('\n');
  if (!Writable(record.fileName)) return 0;
  const auto read = trelvo::ParseChecksumText(Written(record));
  FUZZ_CHECK(read && Same(*read, record), Written(record));
  return 0;
}
