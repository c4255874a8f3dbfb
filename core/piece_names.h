#pragma once
// Piece names, the name part of a path, and the batch file that joins the
// pieces with `copy /b`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

// Shown in the batch file's second line.
inline constexpr const char* kContactEmail = "trelvo@example.com";

// The text behind the last separator, blanks at both ends removed; empty
// when the path ends in a separator.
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

// A name as `cmd` must see it: quoted when it holds a blank or one of cmd's
// special characters, with `%` doubled.
std::string BatchQuoted(const std::string& name);

// "copy /b base.001 + base.002 base" for n pieces.
std::string BatchCommandLine(const std::string& base, std::int64_t n);

// The batch file's three lines, without line ends.
std::vector<std::string> JoinBatchLines(const std::string& base, std::int64_t n);

// The path of the batch file for `base` in `folder`.
std::string JoinBatchPath(const std::string& folder, const std::string& base);

// Writes folder + base + ".bat". With `durable` it is on the disk on return.
void WriteJoinBatch(const std::string& folder, const std::string& base, std::int64_t n,
                    bool durable = false);

}  // namespace trelvo
