// The options file: its first 12 bytes are the record, whatever follows or
// however short it is, and a record written reads back the same.

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/options_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/support/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using trelvo::OptionsRecord;
  const std::string path = trelvo::OptionsFilePath(trelvo::fuzz::Folder().Path());
  trelvo::fuzz::Put(path, std::string(reinterpret_cast<const char*>(data), size));
  const auto read = trelvo::ReadOptionsFile(path);
  FUZZ_CHECK(read.has_value(), path);
  // Little-endian 16-bit fields; bytes past the end read as 0.
  for (int i = 0; i < trelvo::kOptionCount; ++i) {
    const auto byte = [&](std::size_t at) -> unsigned { return at < size ? data[at] : 0; };
    const auto field = static_cast<std::int16_t>(byte(2 * i) | byte(2 * i + 1) << 8);
    FUZZ_CHECK(read->fields[i] == field, "field " + std::to_string(i));
  }
  const auto bytes = read->ToBytes();
  FUZZ_CHECK(OptionsRecord::FromBytes(bytes.data(), bytes.size()) == *read, path);

  // Written over the file, the record takes its first 12 bytes; the rest stays.
  OptionsRecord changed = *read;
  for (auto& field : changed.fields) field = static_cast<std::int16_t>(~field);
  trelvo::WriteOptionsFile(path, changed);
  FUZZ_CHECK(trelvo::ReadOptionsFile(path) == changed, path);
  const auto kept = trelvo::testing::ReadBytes(path);
  FUZZ_CHECK(kept.size() == std::max(size, trelvo::kOptionsRecordSize), path);
  for (std::size_t at = trelvo::kOptionsRecordSize; at < size; ++at) {
    FUZZ_CHECK(kept[at] == data[at], "byte " + std::to_string(at));
  }
  return 0;
}
