/*
 * Builds the message for finished work whose deletions failed: the success text, then each failed
 * file's path, reason and error number, with a closing count when there are many.
 */
#include "core/not_deleted.h"

#include "core/error_numbers.h"

namespace trelvo {
namespace {

constexpr std::size_t kNamedAtMost = 5;

}  // namespace

std::string NotDeletedMessage(const std::string& done, const std::vector<Failure>& failures) {
  std::string text = done + "\r\n但是按要求删除时，下列文件未能删除，仍然保留：";
  for (std::size_t i = 0; i < failures.size() && i < kNamedAtMost; ++i) {
    const Failure& failure = failures[i];
    text += "\r\n文件：" + failure.Path() + "\r\n原因：" + failure.Description() + "（错误 " +
            std::to_string(ErrorNumber(failure)) + "）";
  }
  // With seven failures, the first five are named and a last line gives the total, 7.
  if (failures.size() > kNamedAtMost) {
    text += "\r\n……共有 " + std::to_string(failures.size()) + " 个文件未能删除。";
  }
  return text;
}

}  // namespace trelvo
