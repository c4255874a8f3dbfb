// The .sfv: pieces written as WriteSfvFile writes them read back with the
// same CRC-32s, and what is read from any text names pieces that exist in
// the series, each once, with the CRC its line gives.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/series.h"
#include "core/sfv_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

using trelvo::fuzz::Folder;
using trelvo::fuzz::Put;

std::string Get(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) trelvo::fuzz::Fail("cannot read", path);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  trelvo::fuzz::Bytes bytes(data, size);
  const std::string base = bytes.Text('\n');
  const std::size_t count = bytes.Byte() % 16;
  std::vector<std::uint32_t> crcs;
  for (std::size_t i = 0; i < count; ++i) crcs.push_back(static_cast<std::uint32_t>(bytes.Number()));
  const std::string rest = bytes.Text('\xff');
  const std::string path = Folder() / "s.sfv";

  // Any text: what is listed is a piece of `base` named on some line.
  Put(path, rest);
  if (const auto listed = trelvo::ReadSfvFile(path, base)) {
    for (const auto& [k, crc] : listed->Listed()) {
      const std::string name = trelvo::Series({}, base).PieceName(k);
      FUZZ_CHECK(k >= 1 && rest.find(name) != std::string::npos, base + "\n" + rest);
      FUZZ_CHECK(listed->Of(k) == crc, base + "\n" + rest);
    }
  }

  if (!trelvo::SfvRefusal(base).empty()) return 0;
  trelvo::WriteSfvFile(path, base, crcs, false);
  FUZZ_CHECK(static_cast<std::int64_t>(Get(path).size()) == trelvo::SfvFileBytes(base, count), base);
  const auto listed = trelvo::ReadSfvFile(path, base);
  FUZZ_CHECK(listed && listed->Listed().size() == count, base);
  for (std::size_t k = 1; k <= count; ++k) {
    FUZZ_CHECK(listed->Of(static_cast<std::int64_t>(k)) == crcs[k - 1], base);
  }
  return 0;
}
