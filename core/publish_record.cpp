/*
 * Stores a publish plan as a four-line text record: a header, a "new" line and an "old" line each
 * giving a piece count and companion words, then an end line. Reading accepts only that exact
 * shape, ignores carriage returns, and rejects unknown words, negative counts or a new series with
 * no pieces.
 */
#include "core/publish_record.h"

#include <sstream>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"

namespace trelvo {
namespace {

constexpr const char* kHeader = "trelvo publish 1";
constexpr const char* kEnd = "end";
// Far more than the record of any series ever needs.
constexpr std::size_t kLongestRecord = 4096;

const char* CompanionWord(Companion companion) {
  switch (companion) {
    case Companion::Batch:
      return "bat";
    case Companion::Checksum:
      return "crc";
    case Companion::Sfv:
      return "sfv";
  }
  return "";
}

std::string MembersLine(const char* what, const SeriesOnDisk& members) {
  std::string line = std::string(what) + " " + std::to_string(members.pieces);
  // A member set with 3 pieces and the checksum and sfv companions gives "new 3 crc sfv".
  for (Companion companion : members.companions) line += std::string(" ") + CompanionWord(companion);
  return line;
}

std::optional<SeriesOnDisk> ParseMembers(const std::string& line, const std::string& what) {
  std::istringstream words(line);
  std::string word;
  SeriesOnDisk members;
  // The leading word must match and a count must parse; a count with no companions is a valid
  // line.
  if (!(words >> word) || word != what || !(words >> members.pieces) || members.pieces < 0) {
    return std::nullopt;
  }
  while (words >> word) {
    bool known = false;
    // A repeated companion word is added each time; any word that matches none rejects the whole
    // line.
    for (Companion companion : kCompanions) {
      if (word == CompanionWord(companion)) {
        members.companions.push_back(companion);
        known = true;
      }
    }
    if (!known) return std::nullopt;
  }
  return members;
}

}  // namespace

void WritePublishRecord(const std::string& path, const PublishPlan& plan, bool durable) {
  platform::WriteTextLines(path, {kHeader, MembersLine("new", plan.fresh), MembersLine("old", plan.old), kEnd},
                           durable);
}

std::optional<PublishPlan> ReadPublishRecord(const std::string& path) {
  if (platform::KindOf(path) != platform::EntryKind::File) return std::nullopt;
  const std::vector<std::uint8_t> bytes = platform::ReadFirstBytes(path, kLongestRecord);
  std::vector<std::string> lines;
  std::string line;
  // Bytes after the last newline are dropped, so the end line counts only when a newline follows
  // it; at most 4096 bytes are read.
  for (const std::uint8_t byte : bytes) {
    if (byte == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (byte != '\r') {
      line += static_cast<char>(byte);
    }
  }
  if (lines.size() != 4 || lines[0] != kHeader || lines[3] != kEnd) return std::nullopt;
  const auto fresh = ParseMembers(lines[1], "new");
  const auto old = ParseMembers(lines[2], "old");
  if (!fresh || !old || fresh->pieces < 1) return std::nullopt;
  return PublishPlan{*fresh, *old};
}

}  // namespace trelvo
