/*
 * Checks ClonableBytes, which says how many bytes of a copied range can be shared cluster by
 * cluster rather than copied. A table of ranges covers aligned pieces, tails and offsets that are
 * off a cluster, each with the byte count it must give. A cluster size of 0 must give 0.
 */
#include <gtest/gtest.h>

#include "platform/block_cloning.h"

namespace trelvo::platform {
namespace {

constexpr std::int64_t kCluster = 4096;
constexpr std::int64_t kFloppy = 1457664;  // 355.875 clusters

TEST(ClonableBytes, SharesWholeClustersAndATailOnlyWhereNothingFollowsIt) {
  struct Case {
    const char* what;
    CloneRange range;
    std::int64_t expected;
  };
  // Each range gives the source offset, the length, the output offset, then the source's and the
  // output's current lengths. A tail such as 4 * kCluster + 10 counts as 5 whole clusters only
  // where its copy ends both files.
  const Case cases[] = {
      {"a piece of whole clusters", {8 * kCluster, 4 * kCluster, 0, 100 * kCluster, 0}, 4 * kCluster},
      {"joined after earlier pieces", {0, 4 * kCluster, 8 * kCluster, 4 * kCluster, 8 * kCluster},
       4 * kCluster},
      {"the source's last piece, its tail rounded up",
       {96 * kCluster, 4 * kCluster + 10, 0, 100 * kCluster + 10, 0}, 5 * kCluster},
      {"a joined last piece, nothing after it yet",
       {0, kCluster + 1, 4 * kCluster, kCluster + 1, 4 * kCluster}, 2 * kCluster},
      {"a tail in the middle of the source", {0, kFloppy, 0, 3 * kFloppy, 0}, 0},
      {"a tail where the output already goes on",
       {0, kCluster + 1, 4 * kCluster, kCluster + 1, 9 * kCluster}, 0},
      {"the source offset off a cluster", {kFloppy, 4 * kCluster, 0, 100 * kCluster, 0}, 0},
      {"the output offset off a cluster", {0, 4 * kCluster, kFloppy, 4 * kCluster, kFloppy}, 0},
      {"nothing to copy", {0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClonableBytes(c.range, kCluster), c.expected) << c.what;
  }
  // With no cluster size known, even one aligned whole cluster gives 0.
  EXPECT_EQ(ClonableBytes({0, kCluster, 0, kCluster, 0}, 0), 0) << "no cluster size known";
}

}  // namespace
}  // namespace trelvo::platform
