#include "core/series_verify.h"

#include <memory>
#include <vector>

#include "core/copy_progress.h"
#include "core/join_list.h"
#include "core/joiner.h"
#include "core/piece_names.h"
#include "core/series_check.h"
#include "core/series_guard.h"
#include "core/sfv_file.h"
#include "platform/failure.h"

namespace trelvo {
namespace {

// splitmix64's finaliser: every input bit moves every output bit.
std::uint64_t Mixed(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// The CRC-32 of the whole of `in`, read front to back; the bytes also go
// into `alsoInto`.
std::uint32_t CrcOfFile(platform::InputFile& in, CopyProgress& progress,
                        Crc32* alsoInto = nullptr) {
  constexpr std::size_t kBuffer = 256 << 10;
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBuffer]);
  Crc32 crc;
  const std::int64_t length = in.Length();
  progress.Start(length);
  std::int64_t sinceShown = 0;
  for (std::int64_t at = 0;;) {
    const std::size_t got = platform::ReadAt(in, at, buffer.get(), kBuffer);
    if (got == 0) break;
    crc.Update(buffer.get(), got);
    if (alsoInto != nullptr) alsoInto->Update(buffer.get(), got);
    at += static_cast<std::int64_t>(got);
    sinceShown += static_cast<std::int64_t>(got);
    if (sinceShown >= platform::kCopyChunk) {
      sinceShown = 0;
      progress.KeepAlive()();
    }
  }
  progress.Finish(length);
  return crc.Value();
}

// "/folder/name." of the loaded series, split into folder and name.
struct SeriesName {
  std::string folder;
  std::string base;
};
SeriesName NameOf(const JoinList& list) {
  const std::string prefix = list.SeriesPrefix();
  const std::string stem = prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1);
  return {FolderOf(stem), FileNameOf(stem)};
}

// At most this many bad pieces are named one by one.
constexpr std::size_t kNamed = 20;

// Compares each piece `sfv` lists with the file there; lines for the bad ones.
std::vector<std::string> BadPieces(WindowOps& window, const SeriesName& series,
                                   const PieceCrcs& sfv, std::size_t& badCount) {
  std::vector<std::string> lines;
  CopyProgress progress(window, 0);
  badCount = 0;
  for (const auto& [number, recorded] : sfv.Listed()) {
    window.ProcessEvents();
    const std::string name = PieceName(series.base, number);
    std::string problem;
    if (platform::KindOf(series.folder + name) == platform::EntryKind::Missing) {
      problem = "缺失";
    } else {
      platform::InputFile in(series.folder + name);
      const std::uint32_t actual = CrcOfFile(in, progress);
      if (actual != recorded) {
        problem = "已损坏（CRC32 为 " + Crc32Text(actual) + "，应为 " + Crc32Text(recorded) + "）";
      }
    }
    if (problem.empty()) continue;
    if (++badCount <= kNamed) lines.push_back(name + "：" + problem);
  }
  return lines;
}

std::string BadPiecesText(const std::vector<std::string>& lines, std::size_t badCount,
                          const std::string& sfvName) {
  if (badCount == 0) return "\r\n按 " + sfvName + " 逐个检查：每个分割文件都与记录相符。";
  std::string text = "\r\n按 " + sfvName + " 逐个检查，有问题的分割文件：";
  for (const auto& line : lines) text += "\r\n  " + line;
  if (badCount > lines.size()) text += "\r\n  ……共 " + std::to_string(badCount) + " 个";
  return text;
}

// The .sfv of the loaded series; nullopt, with the reason in `why`, when
// it cannot be used.
std::optional<PieceCrcs> SfvOf(const JoinList& list, std::string& why) {
  if (list.seriesSfvPath.empty() || !ListIsLoadedSeries(list)) return std::nullopt;
  const SeriesName series = NameOf(list);
  try {
    auto sfv = ReadSfvFile(list.seriesSfvPath, series.base);
    if (!sfv) why = "\r\n" + FileNameOf(list.seriesSfvPath) + " 的内容无法识别，不能逐个检查分割文件。";
    return sfv;
  } catch (const Failure& failure) {
    why = "\r\n" + FileNameOf(list.seriesSfvPath) + " 无法读取（" + failure.Description() +
          "），不能逐个检查分割文件。";
    return std::nullopt;
  }
}

// Why pieces that do not make up the size `record` gives are refused. Only
// a failing join lists their lengths.
JoinRefused SizeMismatch(WindowOps& window, const JoinList& sources, const ChecksumRecord& record) {
  std::vector<std::string> names;
  std::vector<std::int64_t> lengths;
  for (std::size_t i = 0; i < sources.Count(); ++i) {
    names.push_back(FileNameOf(sources.Path(i)));
    lengths.push_back(platform::FileLength(sources.Path(i)));
  }
  std::string next;
  if (!names.empty()) {
    if (const auto last = SplitPieceName(names.back())) next = PieceName(last->base, last->number + 1);
  }
  return JoinRefused(SizeMismatchText(names, lengths, record.size,
                                      FileNameOf(sources.seriesCrcPath), next) +
                     DamagedPiecesText(window, sources));
}

}  // namespace

void Identities::Add(const platform::FileStamp& stamp) {
  for (std::uint64_t part : {stamp.device, stamp.inode, static_cast<std::uint64_t>(stamp.length)}) {
    value_ = Mixed(value_ ^ part);
  }
  total_ += stamp.length;
}

std::optional<ChecksumRecord> ChecksumToVerify(WindowOps& window, const std::string& crcPath) {
  if (crcPath.empty() || !window.OptionSet(Option::Verify)) return std::nullopt;
  const auto record = ReadChecksumFile(crcPath);
  if (!record) {
    throw JoinRefused(join_text::MalformedChecksum(crcPath, window.HowToSkipVerification()));
  }
  return record;
}

Measured MeasureSources(WindowOps& window, const JoinList& sources,
                        const std::optional<ChecksumRecord>& record) {
  Measured measured;
  PrefixSum sum(record ? record->size : 0);
  for (std::size_t i = 0; i < sources.Count(); ++i) {
    window.SetCaption(StatusLabel::Label6, join_text::kMeasuring);
    window.ProcessEvents();
    const platform::FileStamp stamp = platform::StampOfRegularFile(sources.Path(i));
    if (record && sum.Reached()) continue;
    sum.Add(stamp.length);
    measured.identities.Add(stamp);
    measured.count = i + 1;
  }
  if (record && !sum.Reached()) throw SizeMismatch(window, sources, *record);
  return measured;
}

std::string DamagedPiecesText(WindowOps& window, const JoinList& list) {
  std::string why;
  const auto sfv = SfvOf(list, why);
  if (!sfv) return why;
  std::size_t badCount = 0;
  const auto lines = BadPieces(window, NameOf(list), *sfv, badCount);
  return BadPiecesText(lines, badCount, FileNameOf(list.seriesSfvPath));
}

SeriesVerdict VerifySeries(WindowOps& window, const AppState& state) {
  const JoinList& list = state.joinList;
  SeriesVerdict verdict;
  const SeriesName series = NameOf(list);
  const auto fail = [&](const std::string& text) {
    window.MessageBox(text, Buttons::Ok, Icon::Critical);
    return verdict;
  };
  platform::SeriesLock lock;
  try {
    lock = LockSeriesForReading(list);
  } catch (const JoinRefused& refusal) {
    return fail(refusal.what());
  }
  if (list.seriesCrcPath.empty() && list.seriesSfvPath.empty()) {
    return fail("没有找到校验文件 " + series.base + ".crc 或 " + series.base +
                ".sfv，无法校验这组分割文件。");
  }
  std::optional<ChecksumRecord> record;
  Measured measured;
  try {
    record = ChecksumToVerify(window, list.seriesCrcPath);
    measured = MeasureSources(window, list, record);
  } catch (const JoinRefused& refusal) {
    return fail(refusal.what());
  }
  std::string sfvProblem;
  const auto sfv = SfvOf(list, sfvProblem);
  if (!record && !sfv) return fail("无法校验。" + sfvProblem);

  CopyProgress progress(window, measured.identities.Total());
  Crc32 whole;
  std::vector<std::string> bad;
  std::size_t badCount = 0;
  const auto noteBad = [&](const std::string& line) {
    if (++badCount <= kNamed) bad.push_back(line);
  };
  for (std::size_t i = 0; i < measured.count; ++i) {
    const std::string name = FileNameOf(list.Path(i));
    window.SetCaption(StatusLabel::Label6, "正在校验：" + name);
    window.ProcessEvents();
    platform::InputFile in(list.Path(i));
    const std::uint32_t crc = CrcOfFile(in, progress, &whole);
    const auto recorded = sfv ? sfv->Of(static_cast<std::int64_t>(i) + 1) : std::nullopt;
    if (recorded && *recorded != crc) {
      noteBad(name + "：已损坏（CRC32 为 " + Crc32Text(crc) + "，应为 " + Crc32Text(*recorded) + "）");
    }
  }
  // Listed pieces past those found are missing.
  if (sfv) {
    for (const auto& [number, recorded] : sfv->Listed()) {
      if (number > static_cast<std::int64_t>(measured.count)) {
        noteBad(PieceName(series.base, number) + "：缺失");
      }
    }
  }
  verdict.pieces = measured.count;
  verdict.bytes = progress.Done();
  const bool crcWrong = record && whole.Value() != record->crc;
  if (crcWrong || badCount > 0) {
    std::string text = "校验失败！";
    if (crcWrong) {
      text += "\r\n分割文件合起来的 CRC32：" + Crc32Text(whole.Value()) + "\r\n" +
              FileNameOf(list.seriesCrcPath) + " 记录的 CRC32：" + Crc32Text(record->crc);
    }
    text += sfv ? BadPiecesText(bad, badCount, FileNameOf(list.seriesSfvPath)) : sfvProblem;
    return fail(text);
  }
  if (record) verdict.crc = record->crc;
  verdict.good = true;
  // Checked whole, but not piece by piece: worth knowing.
  if (!sfvProblem.empty()) window.MessageBox(sfvProblem.substr(2), Buttons::Ok, Icon::Exclamation);
  return verdict;
}

}  // namespace trelvo
