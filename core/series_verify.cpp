#include "core/series_verify.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/copy_progress.h"
#include "core/piece_names.h"
#include "core/series_guard.h"
#include "core/sfv_file.h"
#include "platform/failure.h"
#include "platform/progress_meter.h"

namespace trelvo {
namespace {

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

// A series' .sfv as read, and its file name, which the findings give.
struct NamedSfv {
  PieceCrcs crcs;
  std::string name;
};

std::string NotListedIn(const NamedSfv& sfv) { return "不在 " + sfv.name + " 中"; }

// Piece `number`, named `name`, whose bytes have CRC-32 `actual`, against
// `sfv`: a piece it does not list is covered by nothing of it.
void CheckPiece(const NamedSfv& sfv, std::int64_t number, const std::string& name,
                std::uint32_t actual, Findings& bad) {
  const auto recorded = sfv.crcs.Of(number);
  if (!recorded) {
    bad.Note(name, NotListedIn(sfv));
  } else if (*recorded != actual) {
    bad.Note(name, "已损坏（CRC32 为 " + Crc32Text(actual) + "，应为 " + Crc32Text(*recorded) + "）");
  }
}

// The pieces `sfv` lists behind the `count` that make up the series.
void CheckListedBeyond(const Series& series, const NamedSfv& sfv, std::int64_t count,
                       Findings& bad) {
  for (const auto& entry : sfv.crcs.Listed()) {
    if (entry.first <= count) continue;
    const std::string name = series.PieceName(entry.first);
    bad.Note(name, platform::KindOf(series.Folder() + name) == platform::EntryKind::Missing
                       ? "缺失"
                       : "列在 " + sfv.name + " 中，却不属于这组分割文件");
  }
}

// Compares each of the `count` pieces of the series, and each piece `sfv`
// lists, with the file there.
Findings BadPieces(WindowOps& window, const Series& series, const NamedSfv& sfv,
                   std::int64_t count) {
  Findings bad;
  CopyProgress progress(window, 0);
  for (std::int64_t number = 1; number <= count; ++number) {
    window.ProcessEvents();
    const std::string name = series.PieceName(number);
    if (!sfv.crcs.Of(number)) {
      bad.Note(name, NotListedIn(sfv));
    } else if (platform::KindOf(series.Folder() + name) == platform::EntryKind::Missing) {
      bad.Note(name, "缺失");
    } else {
      platform::InputFile in(series.Folder() + name);
      CheckPiece(sfv, number, name, CrcOfFile(in, progress), bad);
    }
  }
  CheckListedBeyond(series, sfv, count, bad);
  return bad;
}

// Only for a series that failed its check: with no bad piece, the whole
// checksum `crcName` is what does not fit.
std::string BadPiecesText(const Findings& bad, const NamedSfv& sfv, const Series& series,
                          const std::string& crcName) {
  if (bad.count == 0) {
    return "\r\n按 " + sfv.name + " 逐个检查：每个分割文件都与记录相符，与它们不符的是 " + crcName +
           "（它被改动过，或属于另一次分割）。";
  }
  std::string text;
  if (sfv.crcs.Listed().empty()) {
    text += "\r\n" + sfv.name + " 中没有 " + series.Base() +
            " 的任何分割文件，它不是这组分割文件的校验文件。";
  }
  text += "\r\n按 " + sfv.name + " 逐个检查，有问题的分割文件：";
  for (const auto& line : bad.named) text += "\r\n  " + line;
  if (bad.count > bad.named.size()) text += "\r\n  ……共 " + std::to_string(bad.count) + " 个";
  return text;
}

// The .sfv of the loaded series; nullopt, with the reason in `why`, when
// it cannot be used.
std::optional<NamedSfv> SfvOf(const JoinList& list, std::string& why) {
  if (list.seriesSfvPath.empty() || !list.IsWholeSeries()) return std::nullopt;
  const Series& series = list.LoadedSeries();
  const std::string name = FileNameOf(list.seriesSfvPath);
  try {
    auto crcs = ReadSfvFile(list.seriesSfvPath, series.Base());
    if (!crcs) {
      why = "\r\n" + name + " 的内容无法识别，不能逐个检查分割文件。";
      return std::nullopt;
    }
    return NamedSfv{std::move(*crcs), name};
  } catch (const Failure& failure) {
    why = "\r\n" + name + " 无法读取（" + failure.Description() +
          "），不能逐个检查分割文件。";
    return std::nullopt;
  }
}

}  // namespace

std::string DamagedPiecesText(WindowOps& window, const JoinList& list) {
  std::string why;
  const auto sfv = SfvOf(list, why);
  if (!sfv) return why;
  const Series& series = list.LoadedSeries();
  const auto bad = BadPieces(window, series, *sfv, static_cast<std::int64_t>(list.Count()));
  return BadPiecesText(bad, *sfv, series, FileNameOf(list.seriesCrcPath));
}

std::string RefusalText(WindowOps& window, const JoinList& list, const Lengths& lengths) {
  return lengths.refusal + (lengths.sizeWrong ? DamagedPiecesText(window, list) : std::string());
}

namespace {

// What a verify found reading each measured piece once: the CRC-32 of all
// of them, and the pieces the .sfv, if any, finds wrong.
struct PiecesRead {
  Crc32 whole;
  Findings bad;
  std::int64_t bytes = 0;
};

PiecesRead ReadPieces(WindowOps& window, const JoinList& list, const Measured& measured,
                      const std::optional<NamedSfv>& sfv) {
  CopyProgress progress(window, measured.identities.Total());
  PiecesRead read;
  for (std::size_t i = 0; i < measured.count; ++i) {
    const std::string name = FileNameOf(list.Path(i));
    window.ShowJoinStatus("正在校验：" + name);
    window.ProcessEvents();
    platform::InputFile in(list.Path(i));
    const std::uint32_t crc = CrcOfFile(in, progress, &read.whole);
    if (sfv) CheckPiece(*sfv, static_cast<std::int64_t>(i) + 1, name, crc, read.bad);
  }
  if (sfv) {
    CheckListedBeyond(list.LoadedSeries(), *sfv, static_cast<std::int64_t>(measured.count),
                      read.bad);
  }
  read.bytes = progress.Done();
  return read;
}

// The verdict's message when the pieces read do not match what the
// companions record; empty when they do.
std::string MismatchText(const JoinList& list, const std::optional<ChecksumRecord>& record,
                         const std::optional<NamedSfv>& sfv, const std::string& sfvProblem,
                         const PiecesRead& read) {
  const bool crcWrong = record && read.whole.Value() != record->crc;
  if (!crcWrong && read.bad.count == 0) return {};
  std::string text = "校验失败！";
  if (crcWrong) {
    text += "\r\n分割文件合起来的 CRC32：" + Crc32Text(read.whole.Value()) + "\r\n" +
            FileNameOf(list.seriesCrcPath) + " 记录的 CRC32：" + Crc32Text(record->crc);
  }
  text += sfv ? BadPiecesText(read.bad, *sfv, list.LoadedSeries(), FileNameOf(list.seriesCrcPath))
              : sfvProblem;
  return text;
}

SeriesVerdict CheckSeries(WindowOps& window, const AppState& state) {
  const JoinList& list = state.joinList;
  SeriesVerdict verdict;
  const Series& series = list.LoadedSeries();
  const auto fail = [&](const std::string& text) {
    ShowRefusal(window, text, Icon::Critical);
    return verdict;
  };
  const auto lock = LockSeriesForReading(list);
  if (!lock) return fail(lock_text::SeriesBeingWritten(series.Base()));
  if (list.seriesCrcPath.empty() && list.seriesSfvPath.empty()) {
    return fail("没有找到校验文件 " + series.Base() + ".crc 或 " + series.Base() +
                ".sfv，无法校验这组分割文件。");
  }
  const Lengths lengths = MeasureJoin(window, list, list.seriesCrcPath);
  if (!lengths.refusal.empty()) return fail(RefusalText(window, list, lengths));
  std::string sfvProblem;
  const auto sfv = SfvOf(list, sfvProblem);
  if (!lengths.record && !sfv) return fail("无法校验。" + sfvProblem);

  const PiecesRead read = ReadPieces(window, list, lengths.measured, sfv);
  verdict.pieces = lengths.measured.count;
  verdict.bytes = read.bytes;
  const std::string mismatch = MismatchText(list, lengths.record, sfv, sfvProblem, read);
  if (!mismatch.empty()) return fail(mismatch);
  if (lengths.record) verdict.crc = lengths.record->crc;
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
