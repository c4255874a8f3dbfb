// File services that need nothing of the system beyond the others.

#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/staged_output.h"

namespace trelvo::platform {

void WriteReplacing(const std::string& path, const std::function<void(OutputFile&)>& write,
                    bool durable) {
  // The staged file replaces what a link points to; a link of this name is
  // to be replaced itself, so it goes first.
  if (KindOf(path) == EntryKind::Link) DeleteFile(path);
  if (KindOf(path) == EntryKind::Other) throw Failure(FailureKind::NotARegularFile, path, kNotAFile);
  StagedOutput out(path);
  write(out.File());
  if (durable) out.File().Sync();
  out.Commit();
  if (durable) SyncFolder(FolderOfFile(path));
}

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    bool durable) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  WriteReplacing(path, [&](OutputFile& out) { out.Write(text.data(), text.size()); }, durable);
}

}  // namespace trelvo::platform

namespace trelvo::platform {

Failure NotARegularFile(const std::string& path) {
  return Failure(FailureKind::NotARegularFile, path,
                 "这不是普通文件（而是设备、管道、套接字或文件夹），不能读取");
}

std::string InstallMarker(const std::string& folder) {
  std::string prefix = FolderOfFile(folder);
  if (prefix.back() != kSeparator) prefix += kSeparator;
  return prefix + "share" + kSeparator + "trelvo" + kSeparator + "installed";
}

}  // namespace trelvo::platform

namespace trelvo::platform::io {

std::size_t ReadFully(FileHandle file, void* data, std::size_t size, std::int64_t at,
                      const std::string& path) {
  auto* p = static_cast<std::uint8_t*>(data);
  std::size_t got = 0;
  while (got < size) {
    const std::int64_t from = at == kAtPosition ? at : at + static_cast<std::int64_t>(got);
    const std::size_t n = ReadOnce(file, p + got, size - got, from, path);
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace trelvo::platform::io
