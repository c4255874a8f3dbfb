#pragma once
// Copies of byte ranges between files, made side by side where that pays:
// the kernel copies cached bytes on one core per copy, so a split's pieces
// and a join's sources, each an independent copy, can use every core. The
// window keeps its progress, events and stop as for copies one at a time.

#include <cstdint>
#include <functional>

#include "core/window_ops.h"
#include "platform/files.h"

namespace trelvo {

// Where a job makes its copies.
class RangeCopier {
 public:
  virtual ~RangeCopier() = default;
  // Copies `length` bytes of `in` from `offset` into `out` at `outOffset`.
  // With one worker the jobs run in order and each copy goes at the
  // output's position instead, which is the same place for an output that
  // the jobs fill front to back, and the only place a pipe has.
  virtual void Copy(platform::InputFile& in, std::int64_t offset, std::int64_t length,
                    platform::OutputFile& out, std::int64_t outOffset) = 0;
};

// One job: it runs on a worker, opens what it needs, and makes its copies
// through the copier. A Failure it throws ends every job.
using CopyJob = std::function<void(RangeCopier& copier)>;

struct CopyJobs {
  std::int64_t count = 0;
  std::int64_t bytes = 0;  // what the jobs copy together, for the progress
  // Job k (0 … count - 1). Called for k in order, one at a time: what has to
  // follow the jobs' order (a running offset, a digest of the inputs) is
  // done here, and a Failure thrown here ends every job.
  std::function<CopyJob(std::int64_t k)> job;
  // How many jobs are done, never fewer than last time; told on the
  // coordinating thread before the window processes events.
  std::function<void(std::int64_t done)> showDone;
  // With checksums, the CRC-32 of job k's bytes and their count, for k in
  // order, one at a time.
  std::function<void(std::int64_t k, std::uint32_t crc, std::int64_t length)> jobCrc;
};

// Below this many bytes, threads cost more than they save, unless there
// are many jobs, each with a file to open and close.
inline constexpr std::int64_t kParallelFromBytes = 4LL << 20;
inline constexpr std::int64_t kParallelFromJobs = 256;

// How many workers pay for `jobs` copying `bytes` from `source`: one for a
// single job or a little work, for a source to be read from a rotating disk
// (not in the page cache), and where copies pass through our buffers anyway
// (Windows); else one per core, at most one per job.
int WorkersFor(std::int64_t jobs, std::int64_t bytes, const platform::InputFile& source);

// Runs the jobs on `workers` workers while this thread shows the progress
// (showDone, WindowOps::ShowBytesDone, then ProcessEvents) at the start, as
// the copies advance (one at a time: after every job and every kCopyChunk
// bytes within one; side by side: every kCopyChunk bytes or 50 ms), and at
// the end. The first failure of a
// job, or a stop from ProcessEvents, ends the others at their next step and
// passes on once every worker has ended. With `checksum`, returns the
// CRC-32 of all jobs' bytes in job order; else 0.
std::uint32_t RunCopyJobs(WindowOps& window, const CopyJobs& jobs, int workers, bool checksum);

}  // namespace trelvo
