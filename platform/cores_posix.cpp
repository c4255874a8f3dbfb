#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cores.h"

namespace trelvo::platform {

int CopyWorkers() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int usable = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return std::max(usable, 2);
}

namespace {

bool OnRotatingDisk(const InputFile& file) {
  struct stat st {};
  if (::fstat(file.Descriptor(), &st) != 0) return false;
  const std::string device = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                             std::to_string(minor(st.st_dev));
  // A partition has no queue of its own: its disk's is one folder up.
  for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
    std::ifstream flag(device + queue);
    char rotational = 0;
    if (flag >> rotational) return rotational == '1';
  }
  return false;
}

// A disk that calls itself rotating may not be (a virtual disk backed by
// flash or by its host's cache says so by default), and a file in the page
// cache is not read from it at all: both answer in microseconds, while a
// rotating disk takes milliseconds to move its head and wait for the
// sector. So the samples are timed, the last first so that no read-ahead
// serves the next; the slowest but one decides. Timed before anything else
// reads the file, which would bring them into the cache.
constexpr auto kSeekTakes = std::chrono::milliseconds(2);
constexpr int kSamples = 4;

bool SeeksTakeLong(const InputFile& file) {
  const std::int64_t length = file.Length();
  std::vector<std::chrono::steady_clock::duration> times;
  for (int i = kSamples - 1; i >= 0; --i) {
    char byte = 0;
    const auto start = std::chrono::steady_clock::now();
    if (::pread(file.Descriptor(), &byte, 1, length / kSamples * i) != 1) return false;
    times.push_back(std::chrono::steady_clock::now() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() - 2] >= kSeekTakes;
}

}  // namespace

bool ReadingSeeks(const InputFile& file) { return OnRotatingDisk(file) && SeeksTakeLong(file); }

}  // namespace trelvo::platform
