#pragma once

// Where the file system does not itself refuse a clone that would be wrong
// (Windows' block cloning takes whole clusters and leaves the judgement to
// the caller), this says whether a range may be shared, and how many bytes
// to ask for.

#include <cstdint>

namespace trelvo::platform {

struct CloneRange {
  std::int64_t sourceOffset;
  std::int64_t length;
  std::int64_t targetOffset;
  std::int64_t sourceLength;  // the whole source file's
  std::int64_t targetLength;  // the output's as it stands
};

// The byte count to clone (`length` rounded up to whole clusters), or 0
// when the range must be copied. Both offsets must fall on a cluster. A
// length off the cluster is shared only where the source ends there and
// nothing of the output lies after the range: the rounded-up cluster
// brings bytes from past the source's end, unseen beyond the output's end
// but not over bytes the output already holds.
std::int64_t ClonableBytes(const CloneRange& range, std::int64_t clusterSize);

}  // namespace trelvo::platform
