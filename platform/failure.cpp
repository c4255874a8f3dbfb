#include "platform/failure.h"

namespace trelvo {

Failure::Failure(int number, std::string path, std::string description)
    : std::runtime_error("failure " + std::to_string(number)),
      number_(number),
      path_(std::move(path)),
      description_(description.empty() ? DescribeFailure(number) : std::move(description)) {}

std::string DescribeFailure(int number) {
  switch (number) {
    case err::Overflow: return "数值溢出";
    case err::OutOfMemory: return "内存不足";
    case err::Subscript: return "下标越界";
    case err::DivisionByZero: return "除数为零";
    case err::FileNotFound: return "文件未找到";
    case err::DeviceIO: return "设备输入/输出错误";
    case err::DiskFull: return "磁盘已满";
    case err::PastEndOfFile: return "文件在读取时变短了";
    case err::PermissionDenied: return "没有权限或磁盘写保护";
    case err::DiskNotReady: return "磁盘未准备好";
    case err::PathFileAccess: return "路径/文件访问错误";
    case err::PathNotFound: return "路径未找到";
    case err::InvalidProperty: return "无效的属性值";
    default: return "未知错误";
  }
}

}  // namespace trelvo
