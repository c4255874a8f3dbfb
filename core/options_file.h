#pragma once
// The options file: six little-endian 16-bit check box values, 12 bytes,
// nothing else. Other copies of the program read the same bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/window_ops.h"

namespace trelvo {

inline constexpr const char* kOptionsFileName = "Trelvo.Opx";
inline constexpr std::size_t kOptionsRecordSize = 12;

struct OptionsRecord {
  std::array<std::int16_t, kOptionCount> fields{};

  // The check boxes' values when the window is created.
  static OptionsRecord Designed();
  // Missing bytes of a short record read as 0.
  static OptionsRecord FromBytes(const std::uint8_t* data, std::size_t size);
  std::array<std::uint8_t, kOptionsRecordSize> ToBytes() const;

  std::int16_t& operator[](Option option) { return fields[static_cast<int>(option)]; }
  std::int16_t operator[](Option option) const { return fields[static_cast<int>(option)]; }
  bool operator==(const OptionsRecord&) const = default;
};

// appFolder ends in a separator.
std::string OptionsFilePath(const std::string& appFolder);

// The record in the file's first 12 bytes; nullopt when there is no file.
std::optional<OptionsRecord> ReadOptionsFile(const std::string& path);

// Puts the record in the first 12 bytes, creating the file when missing.
void WriteOptionsFile(const std::string& path, const OptionsRecord& record);

// Where the options are kept: beside the program, where every copy of it
// looks, as long as this user may write there; a program its user may not
// write beside (a read-only folder or file) keeps them in the user's own
// settings folder instead, and so does an installed program (a package's,
// or one in Program Files) always, even run by an administrator: its folder
// is the system's.
struct OptionsPlace {
  std::string programFolder;  // ends in a separator
  std::string userFolder;     // ends in a separator; empty when there is none
  bool installed = false;     // platform::InstalledProgram
};

// The record from the place chosen as above; when that place has no file
// yet, from the other one (an installed copy's defaults, or the choices a
// user made before); nullopt when neither has one.
std::optional<OptionsRecord> ReadOptions(const OptionsPlace& place);

// Writes to the place chosen as above, making the user's folder when needed;
// an installed program without a user's folder fails (76) and writes nothing.
void WriteOptions(const OptionsPlace& place, const OptionsRecord& record);

}  // namespace trelvo
