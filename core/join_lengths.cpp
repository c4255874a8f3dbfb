/*
 * Runs the length pass before a join copies anything. With verification on, MeasureJoin first
 * reads the checksum companion and refuses one it cannot parse. It then stamps each source in
 * order, folding stamps into Identities until the lengths reach the recorded size, and refuses
 * with a size mismatch when they never do. Identities mixes each stamp's device, inode, length and
 * times into one value and keeps the total length.
 */
#include "core/join_lengths.h"

#include <vector>

#include "core/piece_names.h"
#include "core/series.h"
#include "core/series_check.h"

namespace trelvo {
namespace {

// splitmix64's finaliser: every input bit moves every output bit.
std::uint64_t Mixed(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Why pieces that do not make up the size `record` gives are refused. Only
// a failing join lists their lengths.
std::string SizeMismatch(const JoinList& sources, const ChecksumRecord& record) {
  std::vector<std::string> names;
  std::vector<std::int64_t> lengths;
  for (std::size_t i = 0; i < sources.Count(); ++i) {
    names.push_back(FileNameOf(sources.Path(i)));
    lengths.push_back(platform::FileLength(sources.Path(i)));
  }
  std::string next;
  if (!names.empty()) {
    const std::string& last = names.back();
    if (const auto series = Series::OfPiece(last)) {
      // Names the piece numbered one past the last listed piece, so the message can point at the
      // next piece the series would have.
      next = series->PieceName(Series::PieceNumber(last, series->Base()) + 1);
    }
  }
  return SizeMismatchText(names, lengths, record.size, FileNameOf(sources.seriesCrcPath), next);
}

}  // namespace

std::string join_text::MalformedChecksum(const std::string& path, const std::string& howToSkip) {
  return "校验文件 " + path + " 的内容无法识别，不能校验，没有合并。\r\n如果仍要合并，" + howToSkip + "。";
}

void Identities::Add(const platform::FileStamp& stamp) {
  for (std::uint64_t part : {stamp.device, stamp.inode, static_cast<std::uint64_t>(stamp.length),
                             static_cast<std::uint64_t>(stamp.modifiedNs),
                             static_cast<std::uint64_t>(stamp.changedNs)}) {
    // Each part is XORed in and remixed, so both the order of parts and the order of stamps change
    // the value.
    value_ = Mixed(value_ ^ part);
  }
  total_ += stamp.length;
}

Lengths MeasureJoin(WindowOps& window, const JoinList& sources, const std::string& crcPath) {
  Lengths lengths;
  if (!crcPath.empty() && window.OptionSet(Option::Verify)) {
    lengths.record = ReadChecksumFile(crcPath);
    if (!lengths.record) {
      lengths.refusal = join_text::MalformedChecksum(crcPath, window.HowToSkipVerification());
      return lengths;
    }
  }
  const std::optional<ChecksumRecord>& record = lengths.record;
  Measured& measured = lengths.measured;
  PrefixSum sum(record ? record->size : 0);
  for (std::size_t i = 0; i < sources.Count(); ++i) {
    window.ShowJoinStatus(join_text::kMeasuring);
    window.ProcessEvents();
    const platform::FileStamp stamp = platform::StampOfRegularFile(sources.Path(i));
    // Every source is stamped, leftovers too, so one that cannot be stamped still throws; once the
    // sum is reached, later files are skipped, and count stays at the last one added: if Reached
    // turns true after the third of four pieces, count is 3.
    if (record && sum.Reached()) continue;
    sum.Add(stamp.length);
    measured.identities.Add(stamp);
    measured.count = i + 1;
  }
  if (record && !sum.Reached()) {
    lengths.refusal = SizeMismatch(sources, *record);
    lengths.sizeWrong = true;
  }
  return lengths;
}

}  // namespace trelvo
