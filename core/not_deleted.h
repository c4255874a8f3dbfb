#pragma once
// A split or join that is done but could not delete what it was asked to
// delete afterwards: the work stands, only the deletion failed, and the
// user is told which file stayed and why.

#include <exception>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace trelvo {

// The message after the success text `done` ("分割完毕！", "合并成功！"),
// naming each file that stayed (the first few of many) and the reason.
std::string NotDeletedMessage(const std::string& done, const std::vector<Failure>& failures);

// Thrown by a join whose output is complete and whose list has been cleared
// when some of its sources (or the series' batch file) could not be deleted.
class JoinedButNotDeleted : public std::exception {
 public:
  explicit JoinedButNotDeleted(std::vector<Failure> failures) : failures_(std::move(failures)) {}
  const std::vector<Failure>& Failures() const { return failures_; }
  const char* what() const noexcept override { return "joined, but sources were not deleted"; }

 private:
  std::vector<Failure> failures_;
};

}  // namespace trelvo
