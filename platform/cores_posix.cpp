#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>

#include <algorithm>
#include <fstream>
#include <string>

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

// Whether bytes spread over the whole file are in the page cache: a read
// that must not wait for the disk gets them, or refuses.
bool Cached(const InputFile& file) {
  constexpr int kSamples = 16;
  const std::int64_t length = file.Length();
  for (int i = 0; i < kSamples; ++i) {
    char byte = 0;
    iovec into{&byte, 1};
    const std::int64_t at = length / kSamples * i;
    if (at >= length) break;
    if (::preadv2(file.Descriptor(), &into, 1, at, RWF_NOWAIT) != 1) return false;
  }
  return true;
}

}  // namespace

bool ReadingSeeks(const InputFile& file) { return OnRotatingDisk(file) && !Cached(file); }

}  // namespace trelvo::platform
