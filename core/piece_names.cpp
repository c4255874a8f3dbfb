/*
 * Splits paths at the last platform separator and trims spaces. FolderOf is the path minus
 * FileNameOf, so joining the two gives back the path.
 */
#include "core/piece_names.h"

#include "platform/files.h"

namespace trelvo {

std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  // For "  ab " first is 2 and last is 3, giving "ab".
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

}  // namespace trelvo
