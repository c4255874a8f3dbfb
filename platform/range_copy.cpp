// Copies of a byte range, for every system: which of the system's ways a
// copy takes and how a full disk ends it, decided once (file_io.h gives each
// system's calls).

#include <algorithm>
#include <memory>

#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/progress_meter.h"

namespace trelvo::platform {
namespace {

// Reads are small enough that the bytes are still in the processor's cache
// when the checksum takes them: measured faster than 1 MiB, and than
// copying in the kernel and reading the range back on the same thread.
constexpr std::size_t kCopyRead = 256 << 10;

// Where a copy writes and what a full disk does to it.
enum class CopyMode {
  Append,           // at the output's position, moving it; a full disk fails the copy
  AppendUntilFull,  // the same, but a full disk ends the copy: what fitted stays, observed
  AtOffset,         // at an offset, the position untouched, so that copies side by side
                    // can fill one output; a full disk fails the copy
};

// One copy in progress: where it stands, and what sees its bytes. `copied`
// is exact also when a full disk ends the copy, and every byte counted
// there has been written and observed.
class RangeCopy {
 public:
  // `outAt` is where an AtOffset copy writes; the others write at the position.
  RangeCopy(InputFile& in, std::int64_t offset, std::int64_t length, OutputFile& out,
            CopyMode mode, std::int64_t outAt, const CopySteps& advanced,
            const ByteObserver& observe, std::size_t largestWrite = kCopyRead)
      : in_(in), out_(out), mode_(mode), offset_(offset), length_(length),
        outAt_(mode == CopyMode::AtOffset ? outAt : kAtPosition), advanced_(advanced),
        observe_(observe),
        // Where a full disk only shortens the copy, what is observed must
        // be what was written: one read, written whole, then observed.
        largestWrite_(mode == CopyMode::AppendUntilFull || !io::kLargeWritesPay
                          ? kCopyRead
                          : std::max(largestWrite, kCopyRead)) {}

  std::int64_t Run() {
    // Where the file system can share the blocks (XFS, btrfs, ReFS), no
    // byte is copied and no space taken; where it cannot, it says so at once.
    if (mode_ != CopyMode::AppendUntilFull && Cloned()) return copied_;
    // Copies at an offset run side by side: there the kernel's copy of
    // cached bytes (a splice, page by page) measured slower than a buffer,
    // and far slower into one shared output.
    if (!observe_ && mode_ != CopyMode::AtOffset && InKernel()) return copied_;
    ThroughBuffer();
    return copied_;
  }

 private:
  io::WhenFull WhenFull() const {
    return mode_ == CopyMode::AppendUntilFull ? io::WhenFull::Stop : io::WhenFull::Fail;
  }

  void Advance(std::int64_t n) {
    offset_ += n;
    length_ -= n;
    copied_ += n;
    if (mode_ == CopyMode::AtOffset) outAt_ += n;
    if (advanced_) advanced_(n, length_);
  }

  bool Cloned() {
    if (length_ <= 0) return false;
    const std::int64_t at = mode_ == CopyMode::AtOffset ? outAt_ : io::PositionOf(out_);
    if (at < 0) return false;  // a pipe
    if (!io::ShareBlocks(in_, offset_, length_, out_, at)) return false;
    if (mode_ != CopyMode::AtOffset) io::MoveTo(out_, at + length_);
    // The bytes were not read: an observer (a checksum) has them read once.
    if (observe_) {
      const auto size = static_cast<std::size_t>(
          std::min<std::int64_t>(length_, static_cast<std::int64_t>(largestWrite_)));
      const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
      while (length_ > 0) {
        Advance(static_cast<std::int64_t>(Fill(
            buffer.get(), static_cast<std::size_t>(std::min<std::int64_t>(
                              length_, static_cast<std::int64_t>(size))))));
      }
    }
    while (length_ > 0) Advance(std::min(length_, kCopyChunk));
    return true;
  }

  // False when the system refuses; the rest is then left to the buffer.
  bool InKernel() {
    while (length_ > 0) {
      const auto want = static_cast<std::size_t>(std::min(length_, kCopyChunk));
      const std::int64_t n = io::CopyInKernel(in_, offset_, out_, want, WhenFull());
      if (n == io::kRefused) return false;
      if (n == 0) return true;  // the disk is full
      Advance(n);
    }
    return true;
  }

  // Reads into one buffer, each read observed while it is in the
  // processor's cache, then the buffer written at once, so that the bytes
  // are in our hands once on their way. A failed write fails the copy, so
  // bytes observed but not written are never counted.
  void ThroughBuffer() {
    // Small pieces get a small buffer: a split into many tiny pieces makes
    // one per piece.
    const auto size = static_cast<std::size_t>(
        std::min<std::int64_t>(length_, static_cast<std::int64_t>(largestWrite_)));
    const std::unique_ptr<std::uint8_t[]> buffer(
        new std::uint8_t[std::max<std::size_t>(size, 1)]);
    while (length_ > 0) {
      const auto want = static_cast<std::size_t>(
          std::min<std::int64_t>(length_, static_cast<std::int64_t>(size)));
      const std::size_t got = Fill(buffer.get(), want);
      const std::size_t written =
          io::WriteFully(out_.Descriptor(), buffer.get(), got, outAt_, out_.Path(), WhenFull());
      if (mode_ == CopyMode::AppendUntilFull && observe_ && written > 0) {
        observe_(buffer.get(), written);
      }
      Advance(static_cast<std::int64_t>(written));
      if (written < got) return;  // the disk is full, and that ends the copy
    }
  }

  // Reads `want` bytes from the current offset, kCopyRead at a time.
  std::size_t Fill(std::uint8_t* buffer, std::size_t want) {
    for (std::size_t got = 0; got < want;) {
      const std::size_t read = std::min(want - got, kCopyRead);
      const std::size_t n = io::ReadFully(in_.Descriptor(), buffer + got, read,
                                          offset_ + static_cast<std::int64_t>(got), in_.Path());
      if (n < read) throw Failure(FailureKind::EndedEarly, in_.Path());
      if (mode_ != CopyMode::AppendUntilFull && observe_) observe_(buffer + got, n);
      got += n;
    }
    return want;
  }

  InputFile& in_;
  OutputFile& out_;
  const CopyMode mode_;
  std::int64_t offset_;
  std::int64_t length_;
  std::int64_t outAt_;  // kAtPosition but for AtOffset
  std::int64_t copied_ = 0;
  const CopySteps& advanced_;
  const ByteObserver& observe_;
  const std::size_t largestWrite_;
};

}  // namespace

void CopyRange(InputFile& in, std::int64_t offset, std::int64_t length, OutputFile& out,
               const std::function<void()>& progress, const ByteObserver& observe) {
  ProgressMeter meter(progress);
  RangeCopy(in, offset, length, out, CopyMode::Append, 0, meter.Steps(), observe).Run();
}

void CopyRangeAt(InputFile& in, std::int64_t offset, std::int64_t length, OutputFile& out,
                 std::int64_t outOffset, const CopySteps& advanced, const ByteObserver& observe,
                 std::size_t largestWrite) {
  const CopyMode mode = outOffset == kAtPosition ? CopyMode::Append : CopyMode::AtOffset;
  RangeCopy(in, offset, length, out, mode, outOffset, advanced, observe, largestWrite).Run();
}

std::int64_t CopyRangeUntilFull(InputFile& in, std::int64_t offset, std::int64_t length,
                                OutputFile& out, const std::function<void()>& progress,
                                const ByteObserver& observe) {
  ProgressMeter meter(progress);
  return RangeCopy(in, offset, length, out, CopyMode::AppendUntilFull, 0, meter.Steps(), observe)
      .Run();
}

}  // namespace trelvo::platform
