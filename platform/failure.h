#pragma once
// A failure is a value: what kind of thing went wrong, the path it concerns,
// what was being done, and the system's own code and words when the system
// named it. Handlers branch on the kind; each front end turns a failure into
// its own words (the window into its numbered messages, the command line
// into the system's reason).

#include <stdexcept>
#include <string>

namespace trelvo {

// A small closed set: a handler that needs to tell two failures apart finds
// them here as two kinds, never as one number shared by both.
enum class FailureKind {
  NotFound,          // no such file
  FolderNotFound,    // a folder on the way is missing
  NotAFolder,        // a name on the way is a file or device, not a folder
  Exists,            // the name is taken already
  NotARegularFile,   // a folder, device, pipe or socket where a file belongs
  NameTooLong,
  InvalidName,       // characters or a form the file system does not take
  Permission,        // denied, read-only, write-protected
  NoSpace,           // disk or quota full
  ChangedWhileRead,  // the file was changed or swapped while being read
  EndedEarly,        // the file was shorter than measured
  Busy,              // in use by the system
  Interrupted,
  NotReady,          // no medium in the drive, no such device
  DeviceError,       // anything else the system reports
  OutOfMemory,
  Refused,           // a rule of this program's: the failure's text says which
  Overflow,          // a number too large for its field
  InvalidValue,      // a value that makes no sense (a piece size of 0)
  InvalidProperty,   // a check box given a value it does not take
};

class Failure : public std::runtime_error {
 public:
  // `path` names the file or folder the failure concerns, empty when none
  // does; `detail` replaces the kind's usual words.
  explicit Failure(FailureKind kind, std::string path = {}, std::string detail = {});

  // A failure the system reported with `systemCode` (errno, GetLastError)
  // and its own wording of it.
  static Failure FromSystem(FailureKind kind, std::string path, int systemCode,
                            std::string systemText);

  FailureKind Kind() const { return kind_; }
  const std::string& Path() const { return path_; }
  // The reason in the user's words (Chinese), never empty.
  const std::string& Description() const { return description_; }
  // The system's code and words; 0 and empty when the failure is ours.
  int SystemCode() const { return systemCode_; }
  const std::string& SystemText() const { return systemText_; }
  // What was being done ("分割", "合并"…), empty until the operation that
  // ends in the failure says.
  const std::string& Doing() const { return doing_; }

  // The same failure, told what was being done when it came; an earlier
  // (closer) account stays.
  Failure During(const std::string& doing) const;
  // The same failure, about `path` instead.
  Failure About(std::string path) const;

 private:
  FailureKind kind_;
  std::string path_;
  std::string description_;
  int systemCode_ = 0;
  std::string systemText_;
  std::string doing_;
};

// The usual words for a kind, in Chinese.
std::string DescribeFailure(FailureKind kind);

#ifdef _WIN32
// The kind of a Win32 error code (GetLastError).
FailureKind FailureKindFromWin32(unsigned long error);
#else
// The kind of an errno value.
FailureKind FailureKindFromErrno(int error);

// A Failure for an operating-system error on `path`; `creating` tells that the
// path was being created, where a missing component means a missing folder.
Failure FailureFromErrno(int error, const std::string& path, bool creating = false);
#endif

}  // namespace trelvo
