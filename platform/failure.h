#pragma once
// Numbered run-time failures. Handlers branch on the number, so the numbers
// are a contract between the file services and every handler above them.

#include <stdexcept>
#include <string>

namespace trelvo {

namespace err {
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int Subscript = 9;
constexpr int DivisionByZero = 11;
constexpr int FileNotFound = 53;
constexpr int DeviceIO = 57;
constexpr int DiskFull = 61;
constexpr int PastEndOfFile = 62;
constexpr int PermissionDenied = 70;
constexpr int DiskNotReady = 71;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int InvalidProperty = 380;
}  // namespace err

class Failure : public std::runtime_error {
 public:
  // `path` names the file or folder the failure concerns, empty when none does.
  explicit Failure(int number, std::string path = {}, std::string description = {});

  int Number() const { return number_; }
  const std::string& Path() const { return path_; }
  // The reason in the user's words (Chinese), never empty.
  const std::string& Description() const { return description_; }

 private:
  int number_;
  std::string path_;
  std::string description_;
};

// The user-facing reason for a failure number.
std::string DescribeFailure(int number);

#ifdef _WIN32
// Maps a Win32 error code (GetLastError) to the failure number that
// handlers test.
int FailureNumberFromWin32(unsigned long error);
#else
// Maps an errno value to the failure number that handlers test.
int FailureNumberFromErrno(int error);

// A Failure for an operating-system error on `path`; `creating` tells that the
// path was being created, where a missing component means a missing folder.
Failure FailureFromErrno(int error, const std::string& path, bool creating = false);
#endif

}  // namespace trelvo
