/*
 * Decides how many bytes of a range may be cloned whole-cluster, returning 0 whenever alignment or
 * the range's position means it must be copied instead.
 */
#include "platform/block_cloning.h"

namespace trelvo::platform {

std::int64_t ClonableBytes(const CloneRange& range, std::int64_t clusterSize) {
  if (clusterSize <= 0 || range.length <= 0) return 0;
  if (range.sourceOffset % clusterSize != 0 || range.targetOffset % clusterSize != 0) return 0;
  const std::int64_t tail = range.length % clusterSize;
  if (tail == 0) return range.length;
  const bool endsTheSource = range.sourceOffset + range.length == range.sourceLength;
  const bool endsTheOutput = range.targetOffset + range.length >= range.targetLength;
  if (!endsTheSource || !endsTheOutput) return 0;
  // With cluster 4096 and length 10000, the tail is 1808, so 10000 - 1808 + 4096 = 12288 bytes are
  // asked for, three whole clusters.
  return range.length - tail + clusterSize;
}

}  // namespace trelvo::platform
