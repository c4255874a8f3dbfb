#include "core/sfv_file.h"

#include <algorithm>
#include <cctype>

#include "core/checksum.h"
#include "core/series.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/version.h"

namespace trelvo {
namespace {

// The program's version and what the lines hold, for whoever opens the file.
std::string Header(const std::string& base) {
  return "; trelvo " TRELVO_VERSION ": CRC-32 of each piece of " + base + "\r\n";
}

std::string Line(const std::string& base, std::int64_t k, std::uint32_t crc) {
  return Series({}, base).PieceName(k) + " " + Crc32Text(crc) + "\r\n";
}

std::optional<std::uint32_t> EightHexDigits(const std::string& text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u)) return std::nullopt;
    const int digit = std::isdigit(u) ? c - '0' : std::tolower(u) - 'a' + 10;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

std::string SfvRefusal(const std::string& base) {
  // Readers take a line that starts with ';' as a comment, and most of them
  // end a line at a CR as well as at an LF.
  // No file has an empty name, so no piece is ever read as one of its.
  if (base.empty()) return "文件名为空";
  if (base.front() == ';') {
    return "文件名以分号（;）开头，SFV 文件会把以它开头的每一行都当作注释";
  }
  if (base.find_first_of("\r\n") != std::string::npos) {
    return "文件名中含有换行符，SFV 文件的一行容不下它";
  }
  if (base.size() > kSfvLineLimit / 2) return "文件名太长，SFV 文件的一行容不下它";
  return {};
}

void WriteSfvFile(const std::string& path, const std::string& base,
                  const std::vector<std::uint32_t>& crcs, bool durable) {
  const std::string refusal = SfvRefusal(base);
  if (!refusal.empty()) throw Failure(FailureKind::Refused, path, refusal);
  // Written in slices: a series of millions of pieces makes a file of tens
  // of megabytes, which is never held whole.
  constexpr std::size_t kSlice = 64 << 10;
  platform::WriteReplacing(
      path,
      [&](platform::OutputFile& out) {
        std::string text = Header(base);
        for (std::size_t i = 0; i < crcs.size(); ++i) {
          text += Line(base, static_cast<std::int64_t>(i) + 1, crcs[i]);
          if (text.size() >= kSlice) {
            out.Write(text.data(), text.size());
            text.clear();
          }
        }
        out.Write(text.data(), text.size());
      },
      durable);
}

bool WriteSfvFileOrExplain(WindowOps& window, const std::string& path, const std::string& base,
                           const std::vector<std::uint32_t>& crcs, bool durable) {
  const std::string refusal = SfvRefusal(base);
  if (refusal.empty()) {
    WriteSfvFile(path, base, crcs, durable);
    return true;
  }
  window.MessageBox("分割完毕，但没有生成逐个校验分割文件的 .sfv 文件：" + refusal +
                        "。\r\n整组分割文件仍可按 .crc 文件校验。",
                    Buttons::Ok, Icon::Exclamation);
  return false;
}

std::int64_t SfvFileBytes(const std::string& base, std::size_t pieces) {
  auto bytes = static_cast<std::int64_t>(Header(base).size());
  for (std::size_t k = 1; k <= pieces; ++k) {
    bytes += static_cast<std::int64_t>(Line(base, static_cast<std::int64_t>(k), 0).size());
  }
  return bytes;
}

std::optional<PieceCrcs> PieceCrcs::From(std::vector<Entry> listed) {
  std::sort(listed.begin(), listed.end());
  const auto sameNumber = [](const Entry& a, const Entry& b) { return a.first == b.first; };
  if (std::adjacent_find(listed.begin(), listed.end(), sameNumber) != listed.end()) {
    return std::nullopt;
  }
  PieceCrcs crcs;
  crcs.listed_ = std::move(listed);
  return crcs;
}

std::optional<std::uint32_t> PieceCrcs::Of(std::int64_t number) const {
  const auto it = std::lower_bound(listed_.begin(), listed_.end(), Entry{number, 0});
  if (it == listed_.end() || it->first != number) return std::nullopt;
  return it->second;
}

namespace {

// One line of an .sfv, a CR at its end already gone: adds a piece of `base`
// it lists to `listed`; false when it is no comment, blank or entry line.
bool TakeLine(std::string line, const std::string& base, std::vector<PieceCrcs::Entry>& listed) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.pop_back();
  }
  if (line.empty() || line.front() == ';') return true;
  // The name may hold blanks: the CRC is what follows the last one.
  const auto blank = line.find_last_of(" \t");
  if (blank == std::string::npos) return false;
  const auto crc = EightHexDigits(line.substr(blank + 1));
  const auto nameEnd = line.find_last_not_of(" \t", blank);
  if (!crc || nameEnd == std::string::npos) return false;
  std::string name = line.substr(0, nameEnd + 1);
  std::int64_t k = Series::PieceNumber(name, base);
  // cksfv and rhash write names as they were given, "./NAME.001" among them.
  while (k == 0 && name.compare(0, 2, "./") == 0) {
    name.erase(0, 2);
    k = Series::PieceNumber(name, base);
  }
  if (k != 0) listed.emplace_back(k, *crc);
  return true;
}

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::optional<PieceCrcs> ReadSfvFile(const std::string& path, const std::string& base) {
  // Line by line as it is read: the .sfv of millions of pieces is never
  // held whole.
  platform::InputFile in(path);
  std::vector<PieceCrcs::Entry> listed;
  std::string chunk(64 << 10, '\0');
  std::string line;
  bool first = true;
  for (std::int64_t at = 0;;) {
    const std::size_t got = platform::ReadAt(in, at, chunk.data(), chunk.size());
    at += static_cast<std::int64_t>(got);
    for (std::size_t i = 0; i < got; ++i) {
      if (chunk[i] != '\n') {
        if (line.size() == kSfvLineLimit) return std::nullopt;
        line += chunk[i];
        continue;
      }
      if (first && line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
      first = false;
      if (!TakeLine(std::move(line), base, listed)) return std::nullopt;
      line.clear();
    }
    if (got == 0) break;
  }
  if (first && line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
  if (!TakeLine(std::move(line), base, listed)) return std::nullopt;
  return PieceCrcs::From(std::move(listed));
}

}  // namespace trelvo
