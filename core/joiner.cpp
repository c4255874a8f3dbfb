#include "core/joiner.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "core/busy_pointer.h"
#include "core/checksum.h"
#include "core/error_numbers.h"
#include "core/join_panel.h"
#include "core/parallel_copy.h"
#include "core/piece_names.h"
#include "core/series_guard.h"
#include "core/series_verify.h"
#include "core/not_deleted.h"
#include "platform/files.h"
#include "platform/staged_output.h"

namespace trelvo {
namespace {

enum class DeletionFailures { EndTheJoin, AreSkipped };

Failure ChangedDuringJoin(const std::string& path) {
  return Failure(FailureKind::ChangedWhileRead, path,
                 path.empty() ? "合并期间有文件被换掉或改动了（与计算长度时不一样）"
                              : "文件在合并过程中被改动了");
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

// The batch file and checksum companions of the series a join is made of.
struct SeriesCompanions {
  std::string batch;
  std::string crc;
  std::string sfv;
};

// A series' companions go with the series' own pieces only, whatever the
// mode says the list is; any other list has none.
SeriesCompanions CompanionsOf(const AppState& state) {
  if (!state.joinList.IsWholeSeries()) return {};
  return {state.joinList.seriesBatchPath, state.joinList.seriesCrcPath,
          state.joinList.seriesSfvPath};
}

// The checksum companion the join of `sources` verifies against (empty for
// none), or nullopt when the user would rather not join. A list made from
// the loaded series but reordered or changed since cannot have the CRC-32
// its companion records: with verification on, the user chooses between
// joining it unverified and not at all.
std::optional<std::string> ChecksumOfJoin(WindowOps& window, const JoinList& sources,
                                          const SeriesCompanions& companions) {
  using AsSplit = JoinList::AsSplit;
  const AsSplit against = sources.AgainstSeries();
  if (sources.seriesCrcPath.empty() || !window.OptionSet(Option::Verify) ||
      (against != AsSplit::Reordered && against != AsSplit::Changed)) {
    return companions.crc;
  }
  if (window.MessageBox(join_text::NotAsSplitQuestion(against == AsSplit::Reordered,
                                                      FileNameOf(sources.seriesCrcPath)),
                        Buttons::YesNo, Icon::Question) != Answer::Yes) {
    return std::nullopt;
  }
  return std::string();
}

// A join: what it reads, where it writes, and what goes with it after.
struct JoinJob {
  // A copy: what the user does to the list while the join processes events
  // does not change what is joined and deleted.
  JoinList sources;
  JoinTarget target;
  SeriesCompanions companions;
  DeletionFailures deletionFailures;
};

// `verdict` on a join whose CRC-32 is not the one `checksumName` records,
// followed by the pieces to blame where the .sfv tells them.
std::string WithPiecesToBlame(WindowOps& window, const JoinList& sources, std::string verdict,
                              const std::string& checksumName) {
  std::string pieces = DamagedPiecesText(window, sources);
  if (pieces.empty()) {
    pieces = "\r\n分割文件或 " + checksumName + " 已损坏；没有 .sfv，无法逐个检查分割文件。";
  }
  return verdict + pieces;
}

// Writes the sources into a file that takes the destination's place only
// once it is complete (and, with a record, verified), so a failed or killed
// join leaves no partial output and an existing file (even one of the
// sources) intact; or, with no destination, to the standard output as they
// are read, one after the other. Each source must be the regular file that
// was measured and stay unchanged while it is read. The sources are opened
// in list order, each placed behind the ones before, and copied side by
// side where that pays. Returns why the output was refused (its CRC-32 is
// not the recorded one), empty once it is in place.
std::string WriteJoinedFile(WindowOps& window, const JoinList& sources, const Lengths& lengths,
                            const std::optional<std::string>& destination,
                            const std::string& checksumName) {
  const Measured& measured = lengths.measured;
  const int n = static_cast<int>(measured.count);
  std::optional<platform::StagedOutput> staged;
  std::optional<platform::OutputFile> stream;
  if (destination) {
    staged.emplace(*destination);
  } else {
    stream.emplace(platform::OutputFile::StandardOutput());
  }
  platform::OutputFile& out = staged ? staged->File() : *stream;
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
      if (!(in->StampSince(opened) == opened)) throw ChangedDuringJoin(in->Path());
    };
  };
  jobs.showDone = [&window, n, shown = 0](std::int64_t done) mutable {
    const int k = static_cast<int>(std::min<std::int64_t>(done + 1, n));
    if (k == shown) return;
    shown = k;
    window.ShowJoinStatus(join_text::Copying(n, k));
  };
  // A stream takes its bytes in order only.
  if (n > 1 && staged) {
    platform::InputFile first(sources.Path(0));
    workers = WorkersFor(n, jobs.bytes, first);
  }
  const auto& expected = lengths.record;
  const std::uint32_t crc = RunCopyJobs(window, jobs, workers, expected.has_value());
  // Each source, as opened, was the file measured, its times included.
  if (!(copied == measured.identities)) throw ChangedDuringJoin({});
  if (stream) stream->Close();
  if (expected && crc != expected->crc) {
    return WithPiecesToBlame(
        window, sources,
        join_text::ChecksumMismatch(checksumName, expected->crc, crc, stream.has_value()),
        checksumName);
  }
  if (staged) staged->Commit();
  return {};
}

// What the writing of a join came to.
struct Written {
  Measured measured;
  std::optional<std::uint32_t> verifiedCrc;
  std::string refusal;  // the whole message; empty when the output is in place
};

// Measures the sources, then writes them, verified against the companion
// `crcPath` (empty for none).
Written WriteJoin(WindowOps& window, const JoinJob& job, const std::string& crcPath) {
  Written written;
  const Lengths lengths = MeasureJoin(window, job.sources, crcPath);
  if (!lengths.refusal.empty()) {
    written.refusal = RefusalText(window, job.sources, lengths);
    return written;
  }
  written.measured = lengths.measured;
  const std::optional<std::string> destination =
      job.target.toStandardOutput ? std::nullopt : std::optional<std::string>(job.target.Path());
  written.refusal =
      WriteJoinedFile(window, job.sources, lengths, destination, FileNameOf(crcPath));
  if (written.refusal.empty() && lengths.record) written.verifiedCrc = lengths.record->crc;
  return written;
}

// Deletes the `count` sources joined, then the series' companions (the
// checksum ones only when the join was `verified`); the files that stayed,
// with why.
std::vector<Failure> DeleteJoined(WindowOps& window, const JoinJob& job, std::size_t count,
                                  bool verified) {
  const std::string output = job.target.Path();
  // Nothing goes before the joined bytes are on the disk, under their name
  // in the folder they landed in (a link's target's, for a link).
  platform::SyncFile(output);
  platform::SyncFolder(platform::FolderOfFile(platform::ResolveLinks(output)));
  std::vector<Failure> notDeleted;
  for (std::size_t i = 0; i < count; ++i) {
    window.ShowJoinStatus(join_text::kDeleting);
    window.ProcessEvents();
    try {
      DeleteSource(job.sources.Path(i), output);
    } catch (const Failure& failure) {
      // The source stays; the join itself succeeded. A series stops at
      // the first piece it cannot delete.
      notDeleted.push_back(failure);
      if (job.deletionFailures == DeletionFailures::EndTheJoin) break;
    }
  }
  // The companions go only once their pieces are gone; unverified, the
  // checksum companion still has a use: checking the output later.
  if (notDeleted.empty()) DeleteCompanion(job.companions.batch, output, notDeleted);
  for (const std::string* checksums : {&job.companions.crc, &job.companions.sfv}) {
    if (notDeleted.empty() && verified) DeleteCompanion(*checksums, output, notDeleted);
  }
  return notDeleted;
}

// A rule of the join's stops it.
JoinResult Refuse(WindowOps& window, const std::string& text) {
  ShowRefusal(window, text, Icon::Critical);
  return {JoinOutcome::Failed, std::nullopt};
}

JoinResult Join(WindowOps& window, AppState& state, const JoinJob& job) {
  // Held until the pieces are deleted too: no split writes the series
  // meanwhile, and none is writing it now.
  auto lock = LockSeriesForReading(job.sources);
  if (!lock) return Refuse(window, lock_text::SeriesBeingWritten(job.sources.LoadedSeries().Base()));
  // Asked before anything is read or written: after the join a wrong order
  // would look like damaged pieces.
  const std::optional<std::string> crcPath = ChecksumOfJoin(window, job.sources, job.companions);
  if (!crcPath) return {JoinOutcome::Declined, std::nullopt};
  BusyPointer busy(window);
  const Written written = WriteJoin(window, job, *crcPath);
  if (!written.refusal.empty()) return Refuse(window, written.refusal);
  state.joinDone = true;
  std::vector<Failure> notDeleted;
  if (window.OptionSet(Option::DeleteAfterJoin) && !job.target.keepSources) {
    notDeleted = DeleteJoined(window, job, written.measured.count, written.verifiedCrc.has_value());
  }
  ClearJoinList(window, state);
  window.ShowJoinStatus(join_text::kJoined);
  // Files that stayed are to be seen before the program may end.
  if (!notDeleted.empty()) {
    window.MessageBox(NotDeletedMessage(join_text::kJoined, notDeleted), Buttons::Ok,
                      Icon::Exclamation);
    return {JoinOutcome::DoneSourcesKept, written.verifiedCrc};
  }
  if (window.OptionSet(Option::ExitWhenDone)) {
    // The program may end within the unload, its destructors unrun: the
    // lock goes first, or its file would stay.
    lock.reset();
    window.UnloadMainWindow();
  }
  return {JoinOutcome::Done, written.verifiedCrc};
}

// Runs the join; a failure is shown to the user and ends it as Failed.
JoinResult ShowingFailures(WindowOps& window, AppState& state, const JoinJob& job) {
  try {
    return Join(window, state, job);
  } catch (const Failure& failure) {
    ReportJoinFailure(window, failure);
  } catch (const std::bad_alloc&) {
    ReportJoinFailure(window, Failure(FailureKind::OutOfMemory, job.target.Path()));
  }
  return {JoinOutcome::Failed, std::nullopt};
}

}  // namespace

std::string join_text::Copying(int n, int k) {
  return "共把" + std::to_string(n) + "个文件合并在一起：" + std::to_string(k);
}

std::string join_text::ChecksumMismatch(const std::string& checksumName, std::uint32_t expected,
                                        std::uint32_t actual, bool alreadyWritten) {
  return std::string("校验失败！\r\n合并出的数据的 CRC32：") + Crc32Text(actual) + "\r\n" +
         checksumName + " 记录的 CRC32：" + Crc32Text(expected) + "\r\n" +
         (alreadyWritten ? "合并出的数据已经全部写到了标准输出，不能使用；没有删除任何文件。"
                         : "目标文件保持原样，没有删除任何文件。");
}

std::string join_text::NotAsSplitQuestion(bool reordered, const std::string& checksumName) {
  const std::string cannotMatch = "合并出的文件不会与 " + checksumName + " 记录的 CRC32 相符，无法校验。";
  if (reordered) {
    return "列表中分割文件的顺序与分割时不同（被上移或下移过），" + cannotMatch +
           "\r\n要不校验整个文件，按列表现在的顺序合并吗？";
  }
  return "列表中的文件与分割时的那组分割文件不同（删除或加入过文件），" + cannotMatch +
         "\r\n要不校验整个文件，按列表现在的文件合并吗？";
}

JoinResult JoinSeries(WindowOps& window, AppState& state, const JoinTarget& target) {
  return ShowingFailures(window, state,
                         {state.joinList, target, CompanionsOf(state), DeletionFailures::EndTheJoin});
}

JoinResult JoinFree(WindowOps& window, AppState& state, const JoinTarget& target) {
  return ShowingFailures(window, state,
                         {state.joinList, target, CompanionsOf(state), DeletionFailures::AreSkipped});
}

void ReportJoinFailure(WindowOps& window, const Failure& failure) {
  std::string text = "合并失败！";
  if (!failure.Path().empty()) text += "\r\n文件：" + failure.Path();
  text += "\r\n原因：" + failure.Description() + "（错误 " + std::to_string(ErrorNumber(failure)) + "）";
  window.ShowFailure(failure.During(join_text::kJoining), text, Icon::Critical);
}

}  // namespace trelvo
