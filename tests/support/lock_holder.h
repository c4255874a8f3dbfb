#pragma once
// A series lock held by another process (POSIX: a forked child), for tests
// of what a second process sees while it is held, after the holder lets go
// and after it is killed.

#include <string>
#include <sys/types.h>

#include "platform/series_lock.h"

namespace trelvo::testing {

class LockHolder {
 public:
  // Returns once the child has tried to take the lock.
  LockHolder(const std::string& folder, const std::string& base, platform::LockMode mode);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Whether the child took the lock (false: it was busy, or failed).
  bool Holds() const { return result_ == 'L'; }
  bool FoundItBusy() const { return result_ == 'B'; }
  // The child releases the lock, as a holder that is done does, and ends.
  void LetGo();
  // The child is killed as `kill -9` would, holding the lock.
  void Kill();

 private:
  void Reap();

  pid_t child_ = -1;
  int release_ = -1;  // closing it tells the child to let go
  char result_ = 0;
};

}  // namespace trelvo::testing
