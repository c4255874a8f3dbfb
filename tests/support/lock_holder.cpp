/*
 * Forks a child that tries to take a SeriesLock and reports one byte through the report pipe ('L'
 * taken, 'B' busy, 'F' threw). The child then blocks on the release pipe until the parent closes
 * it or kills the child. Each side closes the pipe ends it does not use, so a read sees
 * end-of-file once the other side is gone.
 */
#include "tests/support/lock_holder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

namespace trelvo::testing {

LockHolder::LockHolder(const std::string& folder, const std::string& base,
                       platform::LockMode mode) {
  int report[2];
  int release[2];
  if (::pipe(report) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork");
  if (child_ == 0) {
    ::close(report[0]);
    ::close(release[1]);
    char result = 'F';
    std::optional<platform::SeriesLock> lock;
    try {
      lock = platform::SeriesLock::TryTake(folder, base, mode);
      result = lock ? 'L' : 'B';
    } catch (...) {
    }
    (void)!::write(report[1], &result, 1);
    char byte = 0;
    (void)!::read(release[0], &byte, 1);  // until the parent closes its end
    // Released by hand, because _exit runs no destructors.
    lock.reset();
    ::_exit(0);
  }
  ::close(report[1]);
  ::close(release[0]);
  release_ = release[1];
  // The child's write end is closed here, so a child that dies before writing gives end-of-file
  // and "told" is false.
  const bool told = ::read(report[0], &result_, 1) == 1;
  ::close(report[0]);
  if (!told) throw std::runtime_error("the lock holder died before it said anything");
}

// A holder that was not let go ends as a killed one.
LockHolder::~LockHolder() { Kill(); }

void LockHolder::Reap() {
  // Closing this ends the child's blocking read, so it lets go.
  if (release_ >= 0) ::close(release_);
  release_ = -1;
  if (child_ > 0) {
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
  child_ = -1;
}

void LockHolder::LetGo() { Reap(); }

void LockHolder::Kill() {
  // SIGKILL comes first, so the child never reaches its release and leaves the lock as a killed
  // holder would.
  if (child_ > 0) ::kill(child_, SIGKILL);
  Reap();
}

}  // namespace trelvo::testing
