/*
 * Builds and describes the Failure values that every file service throws. A Failure comes either
 * from a kind, with optional words that replace the kind's usual ones, or through FromSystem with
 * the system's code and text attached. During and About return changed copies, so a handler can
 * add context as it rethrows. DescribeFailure supplies the Chinese words used whenever no detail
 * is given.
 */
#include "platform/failure.h"

namespace trelvo {

// The base's what() and description_ get the same text. The base is built first, so detail is read
// there before the member initializer moves it away.
Failure::Failure(FailureKind kind, std::string path, std::string detail)
    : std::runtime_error(detail.empty() ? DescribeFailure(kind) : detail),
      kind_(kind),
      path_(std::move(path)),
      description_(detail.empty() ? DescribeFailure(kind) : std::move(detail)) {}

Failure Failure::FromSystem(FailureKind kind, std::string path, int systemCode,
                            std::string systemText) {
  Failure failure(kind, std::move(path));
  failure.systemCode_ = systemCode;
  failure.systemText_ = std::move(systemText);
  // Where the kind is a broad one, the system's words tell what it was.
  if (kind == FailureKind::DeviceError && !failure.systemText_.empty()) {
    // Only description_ grows. what() keeps the kind's bare words from the constructor.
    failure.description_ += "（" + failure.systemText_ + "）";
  }
  return failure;
}

Failure Failure::During(const std::string& doing) const {
  Failure failure = *this;
  if (failure.doing_.empty()) failure.doing_ = doing;
  return failure;
}

Failure Failure::About(std::string path) const {
  Failure failure = *this;
  failure.path_ = std::move(path);
  return failure;
}

std::string DescribeFailure(FailureKind kind) {
  switch (kind) {
    case FailureKind::NotFound: return "文件未找到";
    case FailureKind::FolderNotFound: return "路径未找到";
    case FailureKind::NotAFolder: return "路径中有一部分不是文件夹";
    case FailureKind::Exists: return "同名的文件或文件夹已经存在";
    case FailureKind::NotARegularFile: return "这不是一个普通文件";
    case FailureKind::NameTooLong: return "文件名或路径太长";
    case FailureKind::InvalidName: return "文件名或路径不正确";
    case FailureKind::Permission: return "没有权限或磁盘写保护";
    case FailureKind::NoSpace: return "磁盘已满";
    case FailureKind::ChangedWhileRead: return "文件在读取时被改动了";
    case FailureKind::EndedEarly: return "文件在读取时变短了";
    case FailureKind::Busy: return "文件或设备正被使用";
    case FailureKind::Interrupted: return "操作被中断";
    case FailureKind::NotReady: return "磁盘未准备好";
    case FailureKind::DeviceError: return "设备输入/输出错误";
    case FailureKind::OutOfMemory: return "内存不足";
    case FailureKind::Refused: return "操作被拒绝";
    case FailureKind::Overflow: return "数值溢出";
    case FailureKind::InvalidValue: return "无效的数值";
    case FailureKind::InvalidProperty: return "无效的属性值";
  }
  // Reached only for a value outside the enumerators, since each listed kind returns above.
  return "未知错误";
}

}  // namespace trelvo
