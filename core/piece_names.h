#pragma once
// Piece names and the name part of a path.

#include <cstdint>
#include <optional>
#include <string>

namespace trelvo {

// The text behind the last separator, exactly as it stands (blanks are part
// of a name); empty when the path ends in a separator.
std::string FileNameOf(const std::string& path);

// The folder part of a path: the path without its FileNameOf, so a folder
// keeps its trailing separator.
std::string FolderOf(const std::string& path);

// Removes blanks (spaces only) at both ends.
std::string TrimBlanks(const std::string& text);

// 1 → "001", 1000 → "1000".
std::string PieceSuffix(std::int64_t k);

// base.001, base.002, …
std::string PieceName(const std::string& base, std::int64_t k);

// The base and number of a piece name (PieceName(base, k) for some k >= 1);
// nullopt for any other name.
struct PieceNameParts {
  std::string base;
  std::int64_t number = 0;
};
std::optional<PieceNameParts> SplitPieceName(const std::string& name);

// Whether a series can be found from `name`: it ends in ".001".
bool IsFirstPieceName(const std::string& name);

// The first piece's name for any piece-like name ("x.0002", "s.1" → "x.001",
// "s.001"); empty when the name ends in no point and digits.
std::string FirstPieceNameFor(const std::string& name);

}  // namespace trelvo
