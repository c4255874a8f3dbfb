#pragma once
// A full disk without a full disk: while one of these lives, no file of this
// process grows beyond `bytes`, and a write past it fails as on a full disk
// (EFBIG) instead of raising SIGXFSZ.

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace trelvo::testing {

#ifdef _WIN32
// Windows has no such limit: tests that need it skip there.
class FileSizeLimit {
 public:
  static constexpr bool kAvailable = false;
  explicit FileSizeLimit(unsigned long long) {}
  void Lift() {}
};
#else
class FileSizeLimit {
 public:
  static constexpr bool kAvailable = true;
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    struct rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { Lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  void Lift() {
    if (lifted_) return;
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
    lifted_ = true;
  }

 private:
  struct rlimit previous_ {};
  void (*previousHandler_)(int) = nullptr;
  bool lifted_ = false;
};
#endif

}  // namespace trelvo::testing
