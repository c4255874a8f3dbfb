#include "core/split_span.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/batch_file.h"
#include "core/piece_names.h"
#include "core/split_companions.h"
#include "core/split_messages.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace trelvo {
namespace {

// Where the pieces' bytes come from: the source streams, unless it lies on
// the removable volume itself, which may be taken out of the drive; then it
// is read whole before the first disk is asked for.
class SpanSource {
 public:
  virtual ~SpanSource() = default;
  // Writes up to `length` bytes from `offset` until the disk is full;
  // returns how many were written.
  virtual std::int64_t WriteTo(platform::OutputFile& out, std::int64_t offset,
                               std::int64_t length, const std::function<void()>& progress,
                               SourceChecksum& checksum) = 0;
};

class StreamedSource : public SpanSource {
 public:
  explicit StreamedSource(const std::string& path) : in_(path) {}
  std::int64_t WriteTo(platform::OutputFile& out, std::int64_t offset, std::int64_t length,
                       const std::function<void()>& progress, SourceChecksum& checksum) override {
    return platform::CopyRangeUntilFull(in_, offset, length, out, progress, checksum.Observer());
  }

 private:
  platform::InputFile in_;
};

class MemorySource : public SpanSource {
 public:
  MemorySource(const std::string& path, std::int64_t length)
      : bytes_(platform::ReadFirstBytes(path, static_cast<std::size_t>(length))) {
    if (static_cast<std::int64_t>(bytes_.size()) != length) throw Failure(err::PastEndOfFile, path);
  }
  std::int64_t WriteTo(platform::OutputFile& out, std::int64_t offset, std::int64_t length,
                       const std::function<void()>& progress, SourceChecksum& checksum) override {
    std::int64_t written = 0;
    while (written < length) {
      const auto chunk = static_cast<std::size_t>(std::min(length - written, platform::kCopyChunk));
      const std::uint8_t* from = bytes_.data() + offset + written;
      const std::size_t n = out.WriteUntilFull(from, chunk);
      if (checksum.Wanted()) checksum.Update(from, n);
      written += static_cast<std::int64_t>(n);
      if (n < chunk) break;
      if (written < length && progress) progress();
    }
    return written;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::unique_ptr<SpanSource> OpenSource(platform::RemovableVolume& volume,
                                       const std::string& source, std::int64_t length) {
  const std::string root = volume.Root();
  if (!root.empty() && platform::IsInsideFolder(source, root)) {
    return std::make_unique<MemorySource>(source, length);
  }
  return std::make_unique<StreamedSource>(source);
}

std::string Unexpected(const Failure& failure) {
  std::string text = "写入A盘时的未知错误" + std::to_string(failure.Number()) + "请与作者联系。";
  if (!failure.Path().empty()) text += "\r\n文件：" + failure.Path();
  return text + "\r\n原因：" + failure.Description();
}

void ShowPromptAgain(WindowOps& window) {
  window.SetVisible(StatusLabel::Percent1, true);
  window.SetVisible(StatusLabel::Percent2, false);
  window.SetVisible(StatusLabel::Label5, true);
}

void ReportFailure(WindowOps& window, const Failure& failure) {
  switch (failure.Number()) {
    case err::FileNotFound:
      ShowPromptAgain(window);
      window.MessageBox(split_text::kNoFileChosen, Buttons::Ok, Icon::Information);
      break;
    case err::PermissionDenied:
      ShowPromptAgain(window);
      window.MessageBox(span_text::kWriteProtected, Buttons::Ok, Icon::Critical);
      break;
    default:
      window.MessageBox(Unexpected(failure), Buttons::Ok, Icon::None);
  }
}

}  // namespace

SplitOutcome SplitToFloppies(WindowOps& window, AppState& state,
                             platform::RemovableVolume& volume, const std::string& sourcePath) {
  // The path is taken as given: blanks at its ends belong to the name.
  const std::string& source = sourcePath;
  const std::string base = FileNameOf(source);
  try {
    const std::int64_t length = platform::FileLength(source);
    if (length == 0) throw Failure(err::Subscript, source, "源文件是空的，没有可以写入的内容");
    platform::FileStamp before = platform::StampOf(source);
    before.length = length;
    const std::unique_ptr<SpanSource> bytes = OpenSource(volume, source, length);
    SourceChecksum checksum(window.OptionSet(Option::Verify));

    window.SetVisible(StatusLabel::Percent1, false);
    window.SetCaption(StatusLabel::Percent2, span_text::kWriting);
    window.SetVisible(StatusLabel::Percent2, true);
    window.ProcessEvents();

    std::int64_t free = volume.FreeBytes();
    while (free == 0) {
      if (window.MessageBox(span_text::kInsertDisk, Buttons::RetryCancel, Icon::Question) !=
          Answer::Retry) {
        ShowPromptAgain(window);
        return SplitOutcome::Declined;
      }
      free = volume.FreeBytes();
    }

    const auto keepAlive = [&window] { window.ProcessEvents(); };
    std::int64_t offset = 0;
    std::int64_t piece = 1;
    for (;;) {
      const bool last = free >= length - offset;
      const std::int64_t size = last ? length - offset : free;
      window.SetCaption(StatusLabel::Percent3, std::to_string(piece));
      window.ProcessEvents();
      const std::string root = volume.Root();
      const std::string path = root + PieceName(base, piece);
      RefuseToOverwrite(source, path);
      platform::OutputFile out(path);
      const std::int64_t copied = bytes->WriteTo(out, offset, size, keepAlive, checksum);
      // The disk is about to be taken out: its piece must be on it.
      out.Sync();
      const std::int64_t written = out.Size();
      out.Close();
      // The checksum must have seen exactly what the piece holds.
      if (written != copied) throw Failure(err::DeviceIO, path, "写入的字节数与盘上的文件长度不符");
      platform::SyncFolder(root);
      if (written > 0) {
        offset += written;
        ++piece;
      } else {
        platform::DeleteQuietly(path);  // nothing fitted: the number goes to the next disk
      }
      if (offset == length) break;

      // A piece cut short by a disk that held less than it said asks for
      // the next disk even if the disk still claims room.
      bool mustAsk = written < size;
      free = volume.FreeBytes();
      while (free == 0 || mustAsk) {
        if (window.MessageBox(span_text::kInsertDisk, Buttons::OkCancel, Icon::Information) !=
            Answer::Ok) {
          return SplitOutcome::Declined;
        }
        mustAsk = false;
        free = volume.FreeBytes();
      }
    }
    const std::int64_t pieces = piece - 1;

    window.SetCaption(StatusLabel::Percent2, span_text::kFinished);
    state.splitDone = true;

    SplitCompanions companions;
    if (window.OptionSet(Option::MakeBatch) || checksum.Wanted()) {
      const std::string root = volume.Root();
      if (root.empty()) throw Failure(err::DiskNotReady, "A:", "没有可写入批处理文件的盘");
      companions = WriteCompanions(window, source, root, base, pieces, checksum, length, true);
    }
    // A source on a disk that has been taken out is not there to delete.
    if (window.OptionSet(Option::DeleteAfterSplit) && !source.empty() &&
        !platform::LookUpFile(source).empty() &&
        !DeleteUnchangedSource(window, source, before, false, span_text::kFinished)) {
      return SplitOutcome::DoneSourceKept;
    }
    if (window.OptionSet(Option::ExitWhenDone)) window.UnloadMainWindow();
    return companions.batchLeftOut ? SplitOutcome::DoneWithoutBatch : SplitOutcome::Done;
  } catch (const Failure& failure) {
    ReportFailure(window, failure);
  } catch (const std::bad_alloc&) {
    ReportFailure(window, Failure(err::OutOfMemory, source));
  }
  return SplitOutcome::Failed;
}

}  // namespace trelvo
