#pragma once
// A split or join that is done but could not delete what it was asked to
// delete afterwards: the work stands, only the deletion failed, and the
// user is told which file stayed and why.

#include <string>
#include <vector>

#include "platform/failure.h"

namespace trelvo {

// The message after the success text `done` ("分割完毕！", "合并成功！"),
// naming each file that stayed (the first few of many) and the reason.
std::string NotDeletedMessage(const std::string& done, const std::vector<Failure>& failures);

}  // namespace trelvo
