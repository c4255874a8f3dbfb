// The mount table: fields escaped as the kernel escapes them read back as
// they were, and any text reads without throwing, one entry per line with
// two fields, each no longer than it was written.

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/volumes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// As the kernel's mangle() writes a field: a blank, tab, line break or
// backslash as a backslash and three octal digits.
std::string Escaped(const std::string& field) {
  std::string text;
  for (const char c : field) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(static_cast<unsigned char>(c)));
      text += escape;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using trelvo::platform::MountEntry;
  using trelvo::platform::ParseMountTable;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) ++lines;
  const auto read = ParseMountTable(text);
  FUZZ_CHECK(read.size() <= lines, text);
  for (const auto& entry : read) {
    FUZZ_CHECK(!entry.device.empty() && !entry.mountPoint.empty() && entry.device.size() <= size &&
                   entry.mountPoint.size() <= size,
               text);
  }

  // Fields of any bytes but the ones that end a line's fields for good.
  trelvo::fuzz::Bytes bytes(data, size);
  std::vector<MountEntry> written;
  std::string table;
  while (!bytes.Empty() && written.size() < 16) {
    MountEntry entry{bytes.Text('\x01'), bytes.Text('\x01')};
    if (entry.device.empty() || entry.mountPoint.empty() ||
        entry.device.find_first_of("\v\f\r") != std::string::npos ||
        entry.mountPoint.find_first_of("\v\f\r") != std::string::npos) {
      continue;
    }
    table += Escaped(entry.device) + " " + Escaped(entry.mountPoint) + " ext4 rw 0 0\n";
    written.push_back(entry);
  }
  const auto back = ParseMountTable(table);
  FUZZ_CHECK(back.size() == written.size(), table);
  for (std::size_t i = 0; i < back.size(); ++i) {
    FUZZ_CHECK(back[i].device == written[i].device && back[i].mountPoint == written[i].mountPoint,
               table);
  }
  return 0;
}
