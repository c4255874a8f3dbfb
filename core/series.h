#pragma once
// A series of pieces: a folder and a base name. It alone knows what the
// pieces and companions are called and which files belong to the series,
// so that nothing merely named like a piece is ever taken for one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

enum class Companion { Batch, Checksum, Sfv };
inline constexpr Companion kCompanions[] = {Companion::Batch, Companion::Checksum, Companion::Sfv};

// What a split of the series has left in its folder, as far as it can be
// proven: the pieces from .001 on up to the first missing number, and the
// companions that are there.
struct SeriesOnDisk {
  std::int64_t pieces = 0;
  std::vector<Companion> companions;
  bool Empty() const { return pieces == 0 && companions.empty(); }
  bool operator==(const SeriesOnDisk&) const = default;
};

class Series {
 public:
  // `folder` ends in a separator, or is empty for the current folder.
  Series(std::string folder, std::string base);

  // The series whose piece `path` names (PieceName(k) for some k >= 1);
  // nullopt for any other name.
  static std::optional<Series> OfPiece(const std::string& path);
  // The number of the piece `name` is in the series `base`, 0 when it is none.
  static std::int64_t PieceNumber(const std::string& name, const std::string& base);

  // Whether `name` (no folder) is the first piece of a series.
  static bool IsFirstPiece(const std::string& name);
  // For a name that only looks like a piece ("x.0002", "s.1"), the first
  // piece of the series it was probably meant for ("x.001", "s.001"); empty
  // when it ends in no point and digits. Only to point the user there.
  static std::string FirstPieceNameLike(const std::string& name);

  // 1 → "001", 1000 → "1000".
  static std::string Suffix(std::int64_t k);

  const std::string& Folder() const { return folder_; }
  // The folder as a path of its own, for calls on the folder itself: no
  // trailing separator (but at the root), "." for the current folder.
  std::string FolderItself() const;
  const std::string& Base() const { return base_; }

  std::string PieceName(std::int64_t k) const;
  std::string PiecePath(std::int64_t k) const { return folder_ + PieceName(k); }
  std::string CompanionName(Companion companion) const;
  std::string CompanionPath(Companion companion) const { return folder_ + CompanionName(companion); }

  // Whether `name` (no folder) is one of this series' names: a piece of any
  // number or a companion. Only for telling the user what is there; what
  // may go is what OnDisk proves.
  bool Names(const std::string& name) const;

  // Its pieces and companions in the folder now (none when the folder is
  // missing). Entries that are no file nor link count too: a split must
  // refuse them rather than pass them by.
  SeriesOnDisk OnDisk() const;
  // Their names, pieces in order, then companions.
  std::vector<std::string> NamesOf(const SeriesOnDisk& members) const;

  // Where a split stages this series before it takes its place: a hidden
  // folder beside it, named after it, which only a split holding the
  // series' lock writes or clears.
  std::string StagingFolder() const;

  bool operator==(const Series&) const = default;

 private:
  std::string folder_;
  std::string base_;
};

}  // namespace trelvo
