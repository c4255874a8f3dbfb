/*
 * Returns the processor time this process has used in kernel plus user mode. Windows adds two
 * FILETIME counts kept in 100 ns units; POSIX reads the process CPU clock.
 */
#include "tests/support/cpu_time.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace trelvo::testing {

std::chrono::nanoseconds ProcessCpuTime() {
#ifdef _WIN32
  FILETIME created{}, exited{}, kernel{}, user{};
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto ticks = [](FILETIME t) {
    // Joins the high and low 32-bit halves into one 64-bit count.
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  };
  return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);  // 100 ns ticks
#else
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  // Seconds and nanoseconds are added as durations, so the sum is exact.
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
#endif
}

}  // namespace trelvo::testing
