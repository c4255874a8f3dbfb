#include "core/piece_names.h"

#include "platform/files.h"

namespace trelvo {

std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string FileNameOf(const std::string& path) {
  const auto cut = path.find_last_of(platform::kSeparator);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  return path.substr(0, path.size() - name.size());
}

std::string PieceSuffix(std::int64_t k) {
  std::string digits = std::to_string(k);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

std::string PieceName(const std::string& base, std::int64_t k) {
  return base + "." + PieceSuffix(k);
}

std::optional<PieceNameParts> SplitPieceName(const std::string& name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string digits = name.substr(dot + 1);
  if (digits.size() < 3 || digits.size() > 18) return std::nullopt;
  std::int64_t k = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    k = k * 10 + (c - '0');
  }
  // Only the spelling PieceSuffix gives: "0100" is nobody's piece.
  if (k < 1 || PieceSuffix(k) != digits) return std::nullopt;
  return PieceNameParts{name.substr(0, dot), k};
}

bool IsFirstPieceName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".001") == 0;
}

std::string FirstPieceNameFor(const std::string& name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return {};
  }
  return PieceName(name.substr(0, dot), 1);
}

}  // namespace trelvo
