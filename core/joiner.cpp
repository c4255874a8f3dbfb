#include "core/joiner.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "core/busy_pointer.h"
#include "core/checksum.h"
#include "core/join_list.h"
#include "core/parallel_copy.h"
#include "core/piece_names.h"
#include "core/series_check.h"
#include "core/not_deleted.h"
#include "platform/files.h"
#include "platform/staged_output.h"

namespace trelvo {
namespace {

enum class DeletionFailures { EndTheJoin, AreSkipped };

// Which files a join reads, each with its length, folded into one value:
// a list of millions of pieces then costs no memory per piece, and a file
// swapped for another or resized between measuring and copying still shows.
class Identities {
 public:
  void Add(const platform::FileStamp& stamp) {
    for (std::uint64_t part : {stamp.device, stamp.inode, static_cast<std::uint64_t>(stamp.length)}) {
      value_ = Mixed(value_ ^ part);
    }
    total_ += stamp.length;
  }
  std::int64_t Total() const { return total_; }
  bool operator==(const Identities&) const = default;

 private:
  // splitmix64's finaliser: every input bit moves every output bit.
  static std::uint64_t Mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
  }
  std::uint64_t value_ = 0;
  std::int64_t total_ = 0;
};

// The files of a join as the length pass found them.
struct Measured {
  std::size_t count = 0;  // the sources joined: pieces behind them are leftovers
  Identities identities;  // of those
};

Failure ChangedDuringJoin(const std::string& path) {
  return Failure(err::PathFileAccess, path,
                 path.empty() ? "合并期间有文件被换掉或改动了（与计算长度时不一样）"
                              : "文件在合并过程中被改动了");
}

// Writes the sources into a file that takes the destination's place only
// once it is complete (and, with `expected`, verified), so a failed or
// killed join leaves no partial output and an existing file (even one of
// the sources) intact. Each source must be the regular file that was
// measured and stay unchanged while it is read. The sources are opened in
// list order, each placed behind the ones before, and copied side by side
// where that pays.
void WriteJoinedFile(WindowOps& window, const JoinList& sources, const Measured& measured,
                     const std::string& destination,
                     const std::optional<ChecksumRecord>& expected,
                     const std::string& checksumName) {
  const int n = static_cast<int>(measured.count);
  platform::StagedOutput staged(destination);
  platform::OutputFile& out = staged.File();
  Identities copied;
  int workers = 1;
  CopyJobs jobs;
  jobs.count = n;
  jobs.bytes = measured.identities.Total();
  jobs.job = [&](std::int64_t i) -> CopyJob {
    auto in = std::make_shared<platform::InputFile>(sources.Path(static_cast<std::size_t>(i)));
    const platform::FileStamp opened = in->Stamp();
    copied.Add(opened);
    if (copied.Total() > measured.identities.Total()) throw ChangedDuringJoin(in->Path());
    const std::int64_t at = copied.Total() - opened.length;
    return [in, opened, at, &out](RangeCopier& copier) {
      copier.Copy(*in, 0, opened.length, out, at);
      // A write in place keeps the length but moves the file's times.
      if (!(in->Stamp() == opened)) throw ChangedDuringJoin(in->Path());
    };
  };
  jobs.showDone = [&window, n, shown = 0](std::int64_t done) mutable {
    const int k = static_cast<int>(std::min<std::int64_t>(done + 1, n));
    if (k == shown) return;
    shown = k;
    window.SetCaption(StatusLabel::Label6, join_text::Copying(n, k));
  };
  if (n > 1) {
    platform::InputFile first(sources.Path(0));
    workers = WorkersFor(n, jobs.bytes, first);
  }
  const std::uint32_t crc = RunCopyJobs(window, jobs, workers, expected.has_value());
  if (!(copied == measured.identities)) throw ChangedDuringJoin({});
  if (expected && crc != expected->crc) {
    throw JoinRefused(join_text::ChecksumMismatch(checksumName, expected->crc, crc));
  }
  staged.Commit();
}

// The checksum companion a series join verifies against; nullopt when
// there is nothing to verify. Refuses a companion that cannot be read as one.
std::optional<ChecksumRecord> ChecksumToVerify(WindowOps& window, const std::string& crcPath) {
  if (crcPath.empty() || !window.OptionSet(Option::Verify)) return std::nullopt;
  const auto record = ReadChecksumFile(crcPath);
  if (!record) {
    throw JoinRefused(join_text::MalformedChecksum(crcPath, window.HowToSkipVerification()));
  }
  return record;
}

// Why pieces that do not make up the size `record` gives are refused. Only
// a failing join lists their lengths.
JoinRefused SizeMismatch(const JoinList& sources, const ChecksumRecord& record,
                         const std::string& crcPath) {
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
  return JoinRefused(SizeMismatchText(names, lengths, record.size, FileNameOf(crcPath), next));
}

// The length pass. With `record`, only the pieces that make up its size
// are joined; pieces behind them are another split's leftovers, neither
// joined nor deleted, and pieces that do not add up to it are refused.
Measured MeasureSources(WindowOps& window, const JoinList& sources,
                        const std::optional<ChecksumRecord>& record, const std::string& crcPath) {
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
  if (record && !sum.Reached()) throw SizeMismatch(sources, *record, crcPath);
  return measured;
}

void DeleteSource(const std::string& source, const std::string& output) {
  // The output may have taken the place of a source of the same name.
  if (platform::SameFile(source, output)) return;
  platform::DeleteEvenIfReadOnly(source);
}

void DeleteCompanion(const std::string& path, const std::string& output,
                     std::vector<Failure>& notDeleted) {
  if (path.empty() || platform::SameFile(path, output)) return;
  try {
    platform::DeleteFile(path);
  } catch (const Failure& failure) {
    notDeleted.push_back(failure);
  }
}

// The batch file and checksum companion of the series a join is made of.
struct SeriesCompanions {
  std::string batch;
  std::string crc;
};

// A series' companions go with the series' own pieces only, whatever the
// mode says the list is; any other list has none.
SeriesCompanions CompanionsOf(const AppState& state) {
  if (!ListIsLoadedSeries(state.joinList)) return {};
  return {state.joinList.seriesBatchPath, state.joinList.seriesCrcPath};
}

JoinResult Join(WindowOps& window, AppState& state, DeletionFailures deletionFailures,
                const SeriesCompanions& companions) {
  BusyPointer busy(window);
  const std::string& crcPath = companions.crc;
  const std::string output = state.destFolder + state.destName;
  JoinResult result;
  // What the user does to the list while the join processes events does
  // not change what is joined and deleted.
  const JoinList sources = state.joinList;
  Measured measured;
  try {
    const auto expected = ChecksumToVerify(window, crcPath);
    measured = MeasureSources(window, sources, expected, crcPath);
    WriteJoinedFile(window, sources, measured, output, expected, FileNameOf(crcPath));
    if (expected) result.verifiedCrc = expected->crc;
  } catch (const std::bad_alloc&) {
    throw Failure(err::OutOfMemory, output);
  }
  state.joinDone = true;

  std::vector<Failure> notDeleted;
  if (window.OptionSet(Option::DeleteAfterJoin)) {
    // Nothing goes before the joined bytes are on the disk.
    platform::SyncFile(output);
    platform::SyncFolder(state.destFolder);
    for (std::size_t i = 0; i < measured.count; ++i) {
      window.SetCaption(StatusLabel::Label6, join_text::kDeleting);
      window.ProcessEvents();
      try {
        DeleteSource(sources.Path(i), output);
      } catch (const Failure& failure) {
        // The source stays; the join itself succeeded. A series stops at
        // the first piece it cannot delete.
        notDeleted.push_back(failure);
        if (deletionFailures == DeletionFailures::EndTheJoin) break;
      }
    }
    // The companions go only once their pieces are gone; unverified, the
    // checksum companion still has a use: checking the output later.
    if (notDeleted.empty()) DeleteCompanion(companions.batch, output, notDeleted);
    if (notDeleted.empty() && result.verifiedCrc) DeleteCompanion(companions.crc, output, notDeleted);
  }

  ClearJoinList(window, state);
  window.SetCaption(StatusLabel::Label6, join_text::kJoined);
  // Files that stayed are to be seen before the program may end.
  if (!notDeleted.empty()) throw JoinedButNotDeleted(std::move(notDeleted));
  if (window.OptionSet(Option::ExitWhenDone)) window.UnloadMainWindow();
  return result;
}

}  // namespace

std::string join_text::Copying(int n, int k) {
  return "共把" + std::to_string(n) + "个文件合并在一起：" + std::to_string(k);
}

std::string join_text::ChecksumMismatch(const std::string& checksumName, std::uint32_t expected,
                                        std::uint32_t actual) {
  return std::string("校验失败！\r\n合并出的数据的 CRC32：") + Crc32Text(actual) + "\r\n" +
         checksumName + " 记录的 CRC32：" + Crc32Text(expected) +
         "\r\n分割文件已损坏。目标文件保持原样，没有删除任何文件。";
}

std::string join_text::MalformedChecksum(const std::string& path, const std::string& howToSkip) {
  return "校验文件 " + path + " 的内容无法识别，不能校验，没有合并。\r\n如果仍要合并，" + howToSkip + "。";
}

JoinResult JoinSeries(WindowOps& window, AppState& state) {
  return Join(window, state, DeletionFailures::EndTheJoin, CompanionsOf(state));
}

JoinResult JoinFree(WindowOps& window, AppState& state) {
  return Join(window, state, DeletionFailures::AreSkipped, CompanionsOf(state));
}

void ReportJoinFailure(WindowOps& window, const Failure& failure) {
  std::string text = "合并失败！";
  if (!failure.Path().empty()) text += "\r\n文件：" + failure.Path();
  text += "\r\n原因：" + failure.Description() + "（错误 " + std::to_string(failure.Number()) + "）";
  window.MessageBox(text, Buttons::Ok, Icon::Critical);
}

}  // namespace trelvo
