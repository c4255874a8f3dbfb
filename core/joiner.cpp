#include "core/joiner.h"

#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "core/busy_pointer.h"
#include "core/checksum.h"
#include "core/join_list.h"
#include "core/piece_names.h"
#include "core/series_check.h"
#include "core/not_deleted.h"
#include "platform/files.h"
#include "platform/read_behind.h"
#include "platform/staged_output.h"

namespace trelvo {
namespace {

enum class DeletionFailures { EndTheJoin, AreSkipped };

struct Source {
  std::string path;
  std::int64_t length;
};

// A source that changes while it is joined would leave the output with
// bytes of neither version.
void RequireLength(const platform::InputFile& in, std::int64_t measured) {
  if (in.Length() != measured) {
    throw Failure(err::PathFileAccess, in.Path(), "文件在合并过程中被改动了（长度变了）");
  }
}

// Writes the sources one after the other into a file that takes the
// destination's place only once it is complete (and, with `expected`,
// verified), so a failed or killed join leaves no partial output and an
// existing file (even one of the sources) intact.
void WriteJoinedFile(WindowOps& window, const std::vector<Source>& sources,
                     const std::string& destination,
                     const std::optional<ChecksumRecord>& expected,
                     const std::string& checksumName) {
  const int n = static_cast<int>(sources.size());
  platform::StagedOutput staged(destination);
  platform::OutputFile& out = staged.File();
  Crc32 crc;
  std::optional<platform::ReadBehind> behind;
  if (expected) {
    behind.emplace(out, [&crc](const std::uint8_t* data, std::size_t size) {
      crc.Update(data, size);
    });
  }
  const auto keepAlive = [&window] { window.ProcessEvents(); };
  for (int i = 0; i < n; ++i) {
    window.SetCaption(StatusLabel::Label6, join_text::Copying(n, i + 1));
    window.ProcessEvents();
    const Source& source = sources[static_cast<std::size_t>(i)];
    platform::InputFile in(source.path);
    RequireLength(in, source.length);
    if (behind) {
      platform::CopyRange(in, 0, source.length, out, keepAlive, *behind);
    } else {
      platform::CopyRange(in, 0, source.length, out, keepAlive);
    }
    RequireLength(in, source.length);
  }
  if (behind) behind->Finish();
  if (expected && crc.Value() != expected->crc) {
    throw JoinRefused(join_text::ChecksumMismatch(checksumName, expected->crc, crc.Value()));
  }
  staged.Commit();
}

std::vector<Source> MeasureSources(WindowOps& window, const std::vector<std::string>& paths) {
  std::vector<Source> sources;
  sources.reserve(paths.size());
  for (const auto& path : paths) {
    window.SetCaption(StatusLabel::Label6, join_text::kMeasuring);
    window.ProcessEvents();
    sources.push_back({path, platform::FileLength(path)});
  }
  return sources;
}

// The checksum companion a series join verifies against, and the sources
// cut to those that make up its size; nullopt when there is nothing to
// verify. Refuses a companion that cannot be read as one, and pieces that
// do not add up to its size.
std::optional<ChecksumRecord> ChecksumToVerify(WindowOps& window, const std::string& crcPath,
                                               std::vector<Source>& sources) {
  if (crcPath.empty() || !window.OptionSet(Option::Verify)) return std::nullopt;
  const auto record = ReadChecksumFile(crcPath);
  if (!record) throw JoinRefused(join_text::MalformedChecksum(crcPath));
  std::vector<std::int64_t> lengths;
  for (const auto& source : sources) lengths.push_back(source.length);
  const auto keep = PiecesMakingUp(lengths, record->size);
  if (!keep) {
    std::vector<std::string> names;
    for (const auto& source : sources) names.push_back(FileNameOf(source.path));
    std::string next;
    if (!sources.empty()) {
      if (const auto last = SplitPieceName(names.back())) {
        next = PieceName(last->base, last->number + 1);
      }
    }
    throw JoinRefused(SizeMismatchText(names, lengths, record->size, FileNameOf(crcPath), next));
  }
  // Pieces behind them are another split's leftovers: neither joined nor deleted.
  sources.resize(*keep);
  return record;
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
  std::vector<Source> sources;
  try {
    sources = MeasureSources(window, state.joinList.paths);
    const auto expected = ChecksumToVerify(window, crcPath, sources);
    WriteJoinedFile(window, sources, output, expected, FileNameOf(crcPath));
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
    for (const auto& source : sources) {
      window.SetCaption(StatusLabel::Label6, join_text::kDeleting);
      window.ProcessEvents();
      try {
        DeleteSource(source.path, output);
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

std::string join_text::MalformedChecksum(const std::string& path) {
  return "校验文件 " + path +
         " 的内容无法识别，不能校验，没有合并。\r\n如果仍要合并，请在“选项”中取消“校验”。";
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
