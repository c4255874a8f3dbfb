/*
 * Builds the message for pieces whose lengths miss the size the checksum file records: both
 * totals, then the piece to blame where Culprit can single one out from the lengths.
 */
#include "core/series_check.h"

namespace trelvo {

namespace {

// A fixed-size split gives pieces of one size but the last; a spanned one
// gives any sizes, and then no piece can be singled out.
std::optional<std::string> Culprit(const std::vector<std::string>& names,
                                   const std::vector<std::int64_t>& lengths,
                                   std::int64_t expected, const std::string& nextName) {
  const std::size_t n = lengths.size();
  std::int64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    total += lengths[i];
    if (total > expected) return names[i] + " 的大小不对（合并到它时已超过应有的大小）";
  }
  if (n < 2) return std::nullopt;
  std::vector<std::size_t> odd;
  // The last piece is left out, since in a fixed-size split only it may be shorter: with 300 bytes
  // expected, {100, 100, 60} names the last piece as short, and {100, 100, 100} names the next
  // piece as missing.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (lengths[i] != lengths[0]) odd.push_back(i);
  }
  if (odd.empty()) {
    if (lengths[n - 1] < lengths[0]) return names[n - 1] + " 不完整（比应有的短）";
    return "缺少 " + nextName;
  }
  // Only a lone short middle piece is blamed; more than one odd size reads as a spanned split.
  if (odd.size() == 1 && lengths[odd[0]] < lengths[0]) {
    return names[odd[0]] + " 不完整（比其他分割文件短）";
  }
  return std::nullopt;
}

}  // namespace

std::string SizeMismatchText(const std::vector<std::string>& names,
                             const std::vector<std::int64_t>& lengths, std::int64_t expected,
                             const std::string& checksumName, const std::string& nextName) {
  std::int64_t total = 0;
  for (auto length : lengths) total += length;
  std::string text = "分割文件与校验文件 " + checksumName + " 不符：应共有 " +
                     std::to_string(expected) + " 字节，实际有 " + std::to_string(total) + " 字节。";
  if (auto culprit = Culprit(names, lengths, expected, nextName)) text += "\r\n" + *culprit + "。";
  return text + "\r\n没有写入任何文件。";
}

}  // namespace trelvo
