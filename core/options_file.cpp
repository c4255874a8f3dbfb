/*
 * Reads and writes the options record as twelve little-endian bytes and decides which of two files
 * holds it. ChosenOptionsFile picks the program's folder or the user's folder. ReadOptions falls
 * back to the other place when the chosen file is missing, and WriteOptions makes the user's
 * settings folder before writing there.
 */
#include "core/options_file.h"

#include <vector>

#include "platform/failure.h"
#include "platform/files.h"

namespace trelvo {

OptionsRecord OptionsRecord::Designed() {
  OptionsRecord record;
  record[Option::ShowCount] = kChecked;
  record[Option::Verify] = kChecked;
  return record;
}

// Longer input is cut at 12 bytes. Each field is low byte then high byte, so bytes 0x34 0x12 read
// as 0x1234, and 0xFF 0xFF read as -1 through the int16 cast.
OptionsRecord OptionsRecord::FromBytes(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, kOptionsRecordSize> bytes{};
  for (std::size_t i = 0; i < size && i < bytes.size(); ++i) bytes[i] = data[i];
  OptionsRecord record;
  for (int i = 0; i < kOptionCount; ++i) {
    record.fields[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return record;
}

std::array<std::uint8_t, kOptionsRecordSize> OptionsRecord::ToBytes() const {
  std::array<std::uint8_t, kOptionsRecordSize> bytes{};
  for (int i = 0; i < kOptionCount; ++i) {
    // Going through uint16 splits negative values cleanly: -1 becomes 0xFFFF and is written as two
    // 0xFF bytes.
    const auto value = static_cast<std::uint16_t>(fields[i]);
    bytes[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  return bytes;
}

std::string OptionsFilePath(const std::string& appFolder) { return appFolder + kOptionsFileName; }

std::optional<OptionsRecord> ReadOptionsFile(const std::string& path) {
  // An empty lookup counts as no file and gives nullopt rather than a record of zeros.
  if (platform::LookUpFile(path).empty()) return std::nullopt;
  const auto bytes = platform::ReadFirstBytes(path, kOptionsRecordSize);
  return OptionsRecord::FromBytes(bytes.data(), bytes.size());
}

void WriteOptionsFile(const std::string& path, const OptionsRecord& record) {
  const auto bytes = record.ToBytes();
  platform::WriteAtStart(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

namespace {

bool Exists(const std::string& path) { return !platform::LookUpFile(path).empty(); }

// The folder and, for ~/.config/trelvo on a fresh account, its parent.
void MakeSettingsFolder(const std::string& folder) {
  // Drops the trailing separator so that FolderOfFile yields the parent, which is made first; a
  // level that already exists is not an error.
  const std::string bare = folder.substr(0, folder.size() - 1);
  for (const std::string& level : {platform::FolderOfFile(bare), bare}) {
    try {
      platform::MakeFolder(level);
    } catch (const Failure& failure) {
      if (failure.Kind() != FailureKind::Exists) throw;
    }
  }
}

// Beside the program where this user may write it, else in the user's
// folder; empty for an installed program when there is no user's folder.
std::string ChosenOptionsFile(const OptionsPlace& place) {
  if (place.installed) return place.userFolder.empty() ? std::string() : OptionsFilePath(place.userFolder);
  const std::string beside = OptionsFilePath(place.programFolder);
  // With no user's folder the program's folder is chosen even when it cannot be written, as there
  // is no other place.
  if (place.userFolder.empty() || platform::MayWriteFile(beside)) return beside;
  return OptionsFilePath(place.userFolder);
}

}  // namespace

std::optional<OptionsRecord> ReadOptions(const OptionsPlace& place) {
  const std::string beside = OptionsFilePath(place.programFolder);
  const std::string chosen = ChosenOptionsFile(place);
  if (chosen.empty()) return ReadOptionsFile(beside);
  // Without a user's folder there is no other place to fall back to, so only the chosen file is
  // read.
  if (Exists(chosen) || place.userFolder.empty()) return ReadOptionsFile(chosen);
  // Nothing there yet: start from the other place's choices, if it has any.
  return ReadOptionsFile(chosen == beside ? OptionsFilePath(place.userFolder) : beside);
}

void WriteOptions(const OptionsPlace& place, const OptionsRecord& record) {
  const std::string chosen = ChosenOptionsFile(place);
  if (chosen.empty()) {
    throw Failure(FailureKind::FolderNotFound, {},
                  "系统没有为这个用户指定设置文件夹（HOME 或 APPDATA 未设置）；"
                  "安装的程序不把选项写进它自己的文件夹");
  }
  // Folders are made only for a write to the user's folder; a write beside the program goes
  // straight to the file.
  if (chosen != OptionsFilePath(place.programFolder)) MakeSettingsFolder(place.userFolder);
  WriteOptionsFile(chosen, record);
}

}  // namespace trelvo
