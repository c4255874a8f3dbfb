#pragma once
// What both splitters do around the pieces: the source's checksum, the
// batch file and checksum companion, and the deletion of the source.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "core/series.h"
#include "core/window_ops.h"
#include "platform/files.h"

namespace trelvo {

// The CRC-32 of the source and of each piece, taken as the bytes pass on
// their way to the pieces when verification is wanted.
class SourceChecksum {
 public:
  explicit SourceChecksum(bool wanted);
  SourceChecksum(const SourceChecksum&) = delete;
  SourceChecksum& operator=(const SourceChecksum&) = delete;

  bool Wanted() const { return wanted_; }
  // For copies that pass the bytes by (the spanning and the stream split):
  // sees those of the piece being written. Empty when not wanted, so that
  // copies stay in the kernel.
  const platform::ByteObserver& Observer() const { return observer_; }
  // The bytes the observer saw since the last piece make one piece.
  void EndPiece();
  // For pieces checksummed apart: the next piece's CRC-32 and length.
  void AddPiece(std::uint32_t crc, std::int64_t length) {
    pieces_.push_back(crc);
    crc_.Append(crc, length);
  }
  std::uint32_t Value() const { return crc_.Value(); }
  // Of each piece, in order: 4 bytes a piece.
  const std::vector<std::uint32_t>& PieceValues() const { return pieces_; }

 private:
  bool wanted_;
  Crc32 crc_;
  Crc32 piece_;
  std::int64_t pieceLength_ = 0;
  std::vector<std::uint32_t> pieces_;
  platform::ByteObserver observer_;
};

// Fails (75) unless `in` is the file that was measured as `measured`: a
// source swapped meanwhile would give pieces of a file nobody chose. Its
// length may have changed: the pieces take the measured bytes, a shorter
// file fails the copy, and RequireUnchangedSource ends the split.
void RequireMeasuredSource(const platform::InputFile& in, const platform::FileStamp& measured);

// Fails (75, saying `why`) unless `in`, once the pieces' bytes are read,
// still has the length and times it was measured with: bytes read while it
// changed belong to no version of it, and a checksum of them would vouch for
// a file that never was.
void RequireUnchangedSource(const platform::InputFile& in, const platform::FileStamp& measured,
                            const char* why);

// Fails (75) when writing `path` would destroy the source; a source without
// a name (the standard input) has nothing to destroy.
void RefuseToOverwrite(const std::string& source, const std::string& path);

// A series being written: what its companions and its publishing need to
// know of it once its pieces are complete.
struct SeriesWritten {
  std::string source;  // empty for the standard input
  Series series;       // where its files are written
  std::int64_t pieces = 0;
  std::int64_t length = 0;  // of the source, all pieces together
  const SourceChecksum& checksum;
};

struct SplitCompanions {
  std::vector<std::string> written;  // their paths, each added once it is complete
  bool batchLeftOut = false;         // asked for, but `cmd` cannot take the name
};

// Writes the batch file (when the option asks for it and the name allows
// it; the user is told otherwise) and the checksum companions NAME.crc and
// NAME.sfv (when the checksum was taken; the .sfv, too, only for a name it
// can hold) of the series `written`, refusing (75) to write over its
// source. Each replaces its name only once complete, and is recorded in
// `companions` then, so that a failure midway leaves the ones written there
// to be removed. With `durable` they are on the disk on return.
void WriteCompanions(WindowOps& window, const SeriesWritten& written, bool durable,
                     SplitCompanions& companions);

// The bytes the companions that WriteCompanions would write now take.
std::int64_t CompanionBytes(WindowOps& window, const SeriesWritten& written);

// Calls `visit` with each name in the series' folder that the series
// names: its pieces of any number and its companions; none when the folder
// is missing. What may be removed is what Series::OnDisk proves, not this.
void ForEachSeriesName(const Series& series,
                       const std::function<void(const std::string& name)>& visit);

// Fails (75) when one of `names` in `folder` is neither a file nor a
// symbolic link (a folder, say): a split can neither replace nor remove it.
void RefuseWhatIsNoFile(const std::string& folder, const std::vector<std::string>& names);

// Deletes the source of a finished split, but only when it is still what
// was split: a source that changed meanwhile holds bytes the pieces lack.
// Returns false, after telling the user (below the success text
// `doneText`), when it was kept or could not be deleted. With
// `resetAttributes` a read-only source goes too (platform::DeleteEvenIfReadOnly:
// a link source goes itself, its target untouched).
bool DeleteUnchangedSource(WindowOps& window, const std::string& source,
                           const platform::FileStamp& atStart, bool resetAttributes,
                           const std::string& doneText);

}  // namespace trelvo
