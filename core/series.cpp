#include "core/series.h"

#include <cstdio>

#include "core/checksum.h"
#include "core/piece_names.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/series_lock.h"

namespace trelvo {
namespace {

bool Present(const std::string& path) {
  return platform::KindOf(path) != platform::EntryKind::Missing;
}

// The record of the series' .crc when it is one; a .crc that cannot be
// read proves nothing about the pieces' lengths.
std::optional<ChecksumRecord> RecordIfReadable(const std::string& path) {
  try {
    if (platform::KindOf(path) != platform::EntryKind::File) return std::nullopt;
    return ReadChecksumFile(path);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace

Series::Series(std::string folder, std::string base)
    : folder_(std::move(folder)), base_(std::move(base)) {}

std::string Series::Suffix(std::int64_t k) {
  std::string digits = std::to_string(k);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

std::int64_t Series::PieceNumber(const std::string& name, const std::string& base) {
  // A series is named after a file, and no file has an empty name.
  if (base.empty() || name.size() < base.size() + 4 || name.compare(0, base.size(), base) != 0 ||
      name[base.size()] != '.') {
    return 0;
  }
  const std::string digits = name.substr(base.size() + 1);
  if (digits.size() > 18) return 0;
  std::int64_t k = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    k = k * 10 + (c - '0');
  }
  // Only the spelling Suffix gives: "0100" is nobody's piece.
  return k >= 1 && Suffix(k) == digits ? k : 0;
}

std::optional<Series> Series::OfPiece(const std::string& path) {
  const std::string name = FileNameOf(path);
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string base = name.substr(0, dot);
  if (PieceNumber(name, base) == 0) return std::nullopt;
  return Series(FolderOf(path), base);
}

bool Series::IsFirstPiece(const std::string& name) {
  const auto series = OfPiece(name);
  return series && PieceNumber(name, series->Base()) == 1;
}

std::string Series::FirstPieceNameLike(const std::string& name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return {};
  }
  return Series({}, name.substr(0, dot)).PieceName(1);
}

std::string Series::FolderItself() const {
  std::string folder = folder_;
  const bool driveRoot = folder.size() == 3 && folder[1] == ':';  // "C:\" is not "C:"
  if (folder.size() > 1 && folder.back() == platform::kSeparator && !driveRoot) folder.pop_back();
  return folder.empty() ? std::string(".") : folder;
}

std::string Series::PieceName(std::int64_t k) const { return base_ + "." + Suffix(k); }

std::string Series::CompanionName(Companion companion) const {
  switch (companion) {
    case Companion::Batch:
      return base_ + ".bat";
    case Companion::Checksum:
      return base_ + ".crc";
    case Companion::Sfv:
      return base_ + ".sfv";
  }
  return {};
}

bool Series::Names(const std::string& name) const {
  if (PieceNumber(name, base_) != 0) return true;
  for (Companion companion : kCompanions) {
    if (name == CompanionName(companion)) return true;
  }
  return false;
}

SeriesOnDisk Series::OnDisk() const {
  SeriesOnDisk members;
  for (Companion companion : kCompanions) {
    if (Present(CompanionPath(companion))) members.companions.push_back(companion);
  }
  // Where the .crc gives the series' size, a piece that would carry the
  // series past it was never part of it.
  const auto record = RecordIfReadable(CompanionPath(Companion::Checksum));
  std::int64_t total = 0;
  for (std::int64_t k = 1;; ++k) {
    const std::string path = PiecePath(k);
    const platform::EntryKind kind = platform::KindOf(path);
    if (kind == platform::EntryKind::Missing) break;
    if (record) {
      if (total >= record->size) break;
      if (kind == platform::EntryKind::File) {
        try {
          total += platform::StampOf(path).length;
        } catch (const Failure&) {
          break;
        }
        if (total > record->size) break;
      }
    }
    members.pieces = k;
  }
  return members;
}

std::vector<std::string> Series::NamesOf(const SeriesOnDisk& members) const {
  std::vector<std::string> names;
  for (std::int64_t k = 1; k <= members.pieces; ++k) names.push_back(PieceName(k));
  for (Companion companion : members.companions) names.push_back(CompanionName(companion));
  return names;
}

std::string Series::StagingFolder() const {
  char key[17];
  // A base name may be as long as a name can be: the folder is named by its hash.
  std::snprintf(key, sizeof key, "%016llx",
                static_cast<unsigned long long>(platform::SeriesNameHash(base_)));
  return folder_ + ".trelvo-split-" + key + platform::kSeparator;
}

}  // namespace trelvo
