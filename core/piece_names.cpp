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
  const std::string trimmed = TrimBlanks(path);
  const auto cut = trimmed.find_last_of(platform::kSeparator);
  return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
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

std::string BatchQuoted(const std::string& name) {
  static constexpr const char* kNeedsQuotes = " &|<>^(),;=";
  std::string escaped;
  for (char c : name) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  if (name.find_first_of(kNeedsQuotes) == std::string::npos) return escaped;
  return "\"" + escaped + "\"";
}

std::string BatchCommandLine(const std::string& base, std::int64_t n) {
  std::string line = "copy /b " + BatchQuoted(PieceName(base, 1));
  for (std::int64_t k = 2; k <= n; ++k) line += " + " + BatchQuoted(PieceName(base, k));
  return line + " " + BatchQuoted(base);
}

std::vector<std::string> JoinBatchLines(const std::string& base, std::int64_t n) {
  return {"@echo off", std::string("echo Created by Trelvo.  E-mail:") + kContactEmail,
          BatchCommandLine(base, n)};
}

std::string JoinBatchPath(const std::string& folder, const std::string& base) {
  return folder + base + ".bat";
}

void WriteJoinBatch(const std::string& folder, const std::string& base, std::int64_t n,
                    bool durable) {
  platform::WriteTextLines(JoinBatchPath(folder, base), JoinBatchLines(base, n), durable);
}

}  // namespace trelvo
