/*
 * Shared steps around the splitters' pieces: checks that the source read is the one measured and
 * stayed unchanged, refusal to write over the source, per-piece CRC-32 gathering, the companion
 * files, a scan of a series' folder, and deletion of the finished source. SourceChecksum folds
 * each piece's CRC into the whole-source CRC, either from its observer's bytes on EndPiece or from
 * pieces checksummed apart through AddPiece. CompanionBytes counts what WriteCompanions would
 * write, checking the batch and .sfv name refusals up front.
 */
#include "core/split_companions.h"

#include <algorithm>

#include "core/batch_file.h"
#include "core/not_deleted.h"
#include "core/piece_names.h"
#include "core/sfv_file.h"
#include "core/split_messages.h"
#include "platform/failure.h"

namespace trelvo {

void RequireMeasuredSource(const platform::InputFile& in, const platform::FileStamp& measured) {
  // Compares identity only, so a source that merely grew or shrank passes here and is caught by
  // RequireUnchangedSource after the copy.
  if (!in.Stamp().SameFileAs(measured)) {
    throw Failure(FailureKind::ChangedWhileRead, in.Path(), "源文件在分割开始时被换成了另一个文件");
  }
}

void RequireUnchangedSource(const platform::InputFile& in, const platform::FileStamp& measured,
                            const char* why) {
  // Whole-stamp equality: a change in length or in any recorded time fails.
  if (!(in.Stamp() == measured)) throw Failure(FailureKind::ChangedWhileRead, in.Path(), why);
}

void RefuseToOverwrite(const std::string& source, const std::string& path) {
  // An empty source is the standard input, which no output path can be.
  if (!source.empty() && platform::SameFile(source, path)) {
    throw Failure(FailureKind::Refused, path, "这就是源文件本身，写入会毁掉源文件");
  }
}

SourceChecksum::SourceChecksum(bool wanted) : wanted_(wanted) {
  if (wanted_) {
    // The lambda holds `this`; copying is deleted, which also removes the implicit move, so no
    // other object can end up sharing this observer.
    observer_ = [this](const std::uint8_t* data, std::size_t size) {
      piece_.Update(data, size);
      pieceLength_ += static_cast<std::int64_t>(size);
    };
  }
}

void SourceChecksum::EndPiece() {
  if (!wanted_) return;
  // Records the bytes seen since the last EndPiece as one piece, then resets. For example, pieces
  // of 3 and 2 bytes give two entries and a whole-source CRC over all 5 bytes.
  AddPiece(piece_.Value(), pieceLength_);
  piece_ = Crc32();
  pieceLength_ = 0;
}

void WriteCompanions(WindowOps& window, const SeriesWritten& written, bool durable,
                     SplitCompanions& companions) {
  const std::string& source = written.source;
  const Series& series = written.series;
  const SourceChecksum& checksum = written.checksum;
  const std::string& base = series.Base();
  if (window.OptionSet(Option::MakeBatch)) {
    const std::string batch = series.CompanionPath(Companion::Batch);
    RefuseToOverwrite(source, batch);
    if (WriteJoinBatchOrExplain(window, series, written.pieces, durable)) {
      companions.written.push_back(batch);
    } else {
      companions.batchLeftOut = true;
    }
  }
  if (checksum.Wanted()) {
    const std::string path = series.CompanionPath(Companion::Checksum);
    RefuseToOverwrite(source, path);
    // The .crc is always written when the checksum was taken; only the .sfv may be refused by its
    // name.
    platform::WriteTextLines(path, ChecksumLines({base, written.length, checksum.Value()}),
                             durable);
    companions.written.push_back(path);
    const std::string sfv = series.CompanionPath(Companion::Sfv);
    RefuseToOverwrite(source, sfv);
    // False means the name was refused and the user was told, so nothing is recorded.
    if (WriteSfvFileOrExplain(window, sfv, base, checksum.PieceValues(), durable)) {
      companions.written.push_back(sfv);
    }
  }
}

std::int64_t CompanionBytes(WindowOps& window, const SeriesWritten& written) {
  const std::string& base = written.series.Base();
  std::int64_t bytes = 0;
  if (window.OptionSet(Option::MakeBatch) && BatchRefusal(base).empty()) {
    bytes += JoinBatchSize(base, written.pieces);
  }
  if (written.checksum.Wanted()) {
    for (const auto& line : ChecksumLines({base, written.length, written.checksum.Value()})) {
      bytes += static_cast<std::int64_t>(line.size()) + 2;
    }
    // Skipped exactly where SfvRefusal would keep the .sfv from being written.
    if (SfvRefusal(base).empty()) {
      bytes += SfvFileBytes(base, static_cast<std::size_t>(written.pieces));
    }
  }
  return bytes;
}

void ForEachSeriesName(const Series& series,
                       const std::function<void(const std::string& name)>& visit) {
  try {
    platform::ForEachEntryName(series.Folder(), [&](const std::string& name) {
      // Series::Names keeps only the series' pieces and companions.
      if (series.Names(name)) visit(name);
    });
  } catch (const Failure& failure) {
    // A missing folder holds nothing; writing the first file reports it.
    if (failure.Kind() != FailureKind::FolderNotFound && failure.Kind() != FailureKind::NotAFolder &&
        failure.Kind() != FailureKind::NotFound) {
      // Any other failure, such as a folder that cannot be read, still ends the split.
      throw;
    }
  }
}

void RefuseWhatIsNoFile(const std::string& folder, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    // A missing name is not Other, so it passes; only existing non-files refuse.
    if (platform::KindOf(folder + name) == platform::EntryKind::Other) {
      throw Failure(FailureKind::NotARegularFile, folder + name, platform::kNotAFile);
    }
  }
}

bool DeleteUnchangedSource(WindowOps& window, const std::string& source,
                           const platform::FileStamp& atStart, bool resetAttributes,
                           const std::string& doneText) {
  try {
    // Checked just before deleting, so a change made during publishing still keeps the source.
    if (!(platform::StampOf(source) == atStart)) {
      window.MessageBox(split_text::SourceChanged(source), Buttons::Ok, Icon::Exclamation);
      return false;
    }
    if (resetAttributes) {
      platform::DeleteEvenIfReadOnly(source);
    } else {
      platform::DeleteFile(source);
    }
    return true;
  } catch (const Failure& failure) {
    // The pieces are complete: only the deletion failed, and that is all
    // the user is to be told.
    window.MessageBox(NotDeletedMessage(doneText, {failure}), Buttons::Ok, Icon::Exclamation);
    return false;
  }
}

}  // namespace trelvo
