#pragma once
// Hands everything a copy writes to an output to an observer, in order, for
// a checksum of what was written. On Linux the copy stays in the kernel and a
// thread of its own reads the written bytes back from the cache, so that the
// checksum runs beside the copy on a second core instead of after each
// buffer; on Windows the bytes are observed as they pass the copy's buffer.

#include <cstdint>
#include <memory>

#include "platform/files.h"

namespace trelvo::platform {

// How far the reading may fall behind the copy; a copy that runs further
// ahead waits.
inline constexpr std::int64_t kReadBehindLag = 8 << 20;

class ReadBehind {
 public:
  // `out` must be open for reading too (a StagedOutput's file is).
  ReadBehind(OutputFile& out, ByteObserver observe);
  // Stops reading back; what was not observed yet is dropped.
  ~ReadBehind();
  ReadBehind(const ReadBehind&) = delete;
  ReadBehind& operator=(const ReadBehind&) = delete;

  // Returns once every byte written so far has been observed; rethrows a
  // failure to read one back.
  void Finish();

  // For CopyRange: `size` more bytes are in place at the output's end.
  // Returns once the reading is within kReadBehindLag of them.
  void Wrote(std::int64_t size);
  // For CopyRange where it sees the bytes itself.
  const ByteObserver& Observer() const { return observe_; }

 private:
  struct Reader;
  ByteObserver observe_;
  std::unique_ptr<Reader> reader_;
};

}  // namespace trelvo::platform
