// File services that need nothing of the system beyond the others.

#include "platform/files.h"

namespace trelvo::platform {

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    bool durable) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  OutputFile out(path);
  out.Write(text.data(), text.size());
  if (durable) out.Sync();
  out.Close();
}

}  // namespace trelvo::platform

namespace trelvo::platform {

Failure NotARegularFile(const std::string& path) {
  return Failure(err::PathFileAccess, path,
                 "这不是普通文件（而是设备、管道、套接字或文件夹），不能读取");
}

}  // namespace trelvo::platform
