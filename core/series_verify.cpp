#include "core/series_verify.h"

#include <memory>
#include <vector>

#include "core/copy_progress.h"
#include "core/join_panel.h"
#include "core/joiner.h"
#include "core/piece_names.h"
#include "core/series_check.h"
#include "core/series_guard.h"
#include "core/sfv_file.h"
#include "platform/failure.h"
#include "platform/progress_meter.h"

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
  platform::EventPacer pacer;
  for (std::int64_t at = 0;;) {
    const std::size_t got = platform::ReadAt(in, at, buffer.get(), kBuffer);
    if (got == 0) break;
    crc.Update(buffer.get(), got);
    if (alsoInto != nullptr) alsoInto->Update(buffer.get(), got);
    at += static_cast<std::int64_t>(got);
    if (pacer.CountDue(static_cast<std::int64_t>(got))) progress.KeepAlive()();
  }
  progress.Finish(length);
  return crc.Value();
}

// At most this many bad pieces are named one by one.
constexpr std::size_t kNamed = 20;

// The pieces found wrong, the first kNamed of them by name.
struct Findings {
  std::vector<std::string> named;
  std::size_t count = 0;
  void Note(const std::string& name, const std::string& problem) {
    if (++count <= kNamed) named.push_back(name + "：" + problem);
  }
};

std::string NotListedIn(const std::string& sfvName) { return "不在 " + sfvName + " 中"; }

// Piece `number`, named `name`, whose bytes have CRC-32 `actual`, against
// `sfv`: a piece it does not list is covered by nothing of it.
void CheckPiece(const PieceCrcs& sfv, const std::string& sfvName, std::int64_t number,
                const std::string& name, std::uint32_t actual, Findings& bad) {
  const auto recorded = sfv.Of(number);
  if (!recorded) {
    bad.Note(name, NotListedIn(sfvName));
  } else if (*recorded != actual) {
    bad.Note(name, "已损坏（CRC32 为 " + Crc32Text(actual) + "，应为 " + Crc32Text(*recorded) + "）");
  }
}

// The pieces `sfv` lists behind the `count` that make up the series.
void CheckListedBeyond(const Series& series, const PieceCrcs& sfv, const std::string& sfvName,
                       std::int64_t count, Findings& bad) {
  for (const auto& entry : sfv.Listed()) {
    if (entry.first <= count) continue;
    const std::string name = series.PieceName(entry.first);
    bad.Note(name, platform::KindOf(series.Folder() + name) == platform::EntryKind::Missing
                       ? "缺失"
                       : "列在 " + sfvName + " 中，却不属于这组分割文件");
  }
}

// Compares each of the `count` pieces of the series, and each piece `sfv`
// lists, with the file there.
Findings BadPieces(WindowOps& window, const Series& series, const PieceCrcs& sfv,
                   const std::string& sfvName, std::int64_t count) {
  Findings bad;
  CopyProgress progress(window, 0);
  for (std::int64_t number = 1; number <= count; ++number) {
    window.ProcessEvents();
    const std::string name = series.PieceName(number);
    if (!sfv.Of(number)) {
      bad.Note(name, NotListedIn(sfvName));
    } else if (platform::KindOf(series.Folder() + name) == platform::EntryKind::Missing) {
      bad.Note(name, "缺失");
    } else {
      platform::InputFile in(series.Folder() + name);
      CheckPiece(sfv, sfvName, number, name, CrcOfFile(in, progress), bad);
    }
  }
  CheckListedBeyond(series, sfv, sfvName, count, bad);
  return bad;
}

// Only for a series that failed its check: with no bad piece, the whole
// checksum `crcName` is what does not fit.
std::string BadPiecesText(const Findings& bad, const PieceCrcs& sfv, const Series& series,
                          const std::string& sfvName, const std::string& crcName) {
  if (bad.count == 0) {
    return "\r\n按 " + sfvName + " 逐个检查：每个分割文件都与记录相符，与它们不符的是 " + crcName +
           "（它被改动过，或属于另一次分割）。";
  }
  std::string text;
  if (sfv.Listed().empty()) {
    text += "\r\n" + sfvName + " 中没有 " + series.Base() +
            " 的任何分割文件，它不是这组分割文件的校验文件。";
  }
  text += "\r\n按 " + sfvName + " 逐个检查，有问题的分割文件：";
  for (const auto& line : bad.named) text += "\r\n  " + line;
  if (bad.count > bad.named.size()) text += "\r\n  ……共 " + std::to_string(bad.count) + " 个";
  return text;
}

// The .sfv of the loaded series; nullopt, with the reason in `why`, when
// it cannot be used.
std::optional<PieceCrcs> SfvOf(const JoinList& list, std::string& why) {
  if (list.seriesSfvPath.empty() || !list.IsWholeSeries()) return std::nullopt;
  const Series& series = list.LoadedSeries();
  try {
    auto sfv = ReadSfvFile(list.seriesSfvPath, series.Base());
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
    const std::string& last = names.back();
    if (const auto series = Series::OfPiece(last)) {
      next = series->PieceName(Series::PieceNumber(last, series->Base()) + 1);
    }
  }
  return JoinRefused(SizeMismatchText(names, lengths, record.size,
                                      FileNameOf(sources.seriesCrcPath), next) +
                     DamagedPiecesText(window, sources));
}

}  // namespace

void Identities::Add(const platform::FileStamp& stamp) {
  for (std::uint64_t part : {stamp.device, stamp.inode, static_cast<std::uint64_t>(stamp.length),
                             static_cast<std::uint64_t>(stamp.modifiedNs),
                             static_cast<std::uint64_t>(stamp.changedNs)}) {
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
    window.ShowJoinStatus(join_text::kMeasuring);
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
  const Series& series = list.LoadedSeries();
  const std::string sfvName = FileNameOf(list.seriesSfvPath);
  const auto bad =
      BadPieces(window, series, *sfv, sfvName, static_cast<std::int64_t>(list.Count()));
  return BadPiecesText(bad, *sfv, series, sfvName, FileNameOf(list.seriesCrcPath));
}

namespace {

SeriesVerdict CheckSeries(WindowOps& window, const AppState& state) {
  const JoinList& list = state.joinList;
  SeriesVerdict verdict;
  const Series& series = list.LoadedSeries();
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
    return fail("没有找到校验文件 " + series.Base() + ".crc 或 " + series.Base() +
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
  const std::string sfvName = FileNameOf(list.seriesSfvPath);
  Crc32 whole;
  Findings bad;
  for (std::size_t i = 0; i < measured.count; ++i) {
    const std::string name = FileNameOf(list.Path(i));
    window.ShowJoinStatus("正在校验：" + name);
    window.ProcessEvents();
    platform::InputFile in(list.Path(i));
    const std::uint32_t crc = CrcOfFile(in, progress, &whole);
    if (sfv) CheckPiece(*sfv, sfvName, static_cast<std::int64_t>(i) + 1, name, crc, bad);
  }
  if (sfv) CheckListedBeyond(series, *sfv, sfvName, static_cast<std::int64_t>(measured.count), bad);
  verdict.pieces = measured.count;
  verdict.bytes = progress.Done();
  const bool crcWrong = record && whole.Value() != record->crc;
  if (crcWrong || bad.count > 0) {
    std::string text = "校验失败！";
    if (crcWrong) {
      text += "\r\n分割文件合起来的 CRC32：" + Crc32Text(whole.Value()) + "\r\n" +
              FileNameOf(list.seriesCrcPath) + " 记录的 CRC32：" + Crc32Text(record->crc);
    }
    text += sfv ? BadPiecesText(bad, *sfv, series, sfvName, FileNameOf(list.seriesCrcPath))
                : sfvProblem;
    return fail(text);
  }
  if (record) verdict.crc = record->crc;
  verdict.good = true;
  // Checked whole, but not piece by piece: worth knowing.
  if (!sfvProblem.empty()) window.MessageBox(sfvProblem.substr(2), Buttons::Ok, Icon::Exclamation);
  return verdict;
}

}  // namespace

SeriesVerdict VerifySeries(WindowOps& window, const AppState& state) {
  try {
    return CheckSeries(window, state);
  } catch (const Failure& failure) {
    std::string text = "无法校验这组分割文件。";
    if (!failure.Path().empty()) text += "\r\n文件：" + failure.Path();
    text += "\r\n原因：" + failure.Description();
    window.ShowFailure(failure.During("校验"), text, Icon::Critical);
  }
  return {};
}

}  // namespace trelvo
