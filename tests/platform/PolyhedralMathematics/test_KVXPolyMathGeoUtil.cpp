/*
 * Checks the squared distance from a point to a segment, including a segment of zero length, with
 * the ends given in both orders.
 */
#include <gtest/gtest.h>

#include "KVXPolyMathGeoUtil.h"

namespace {

TEST(KVXPolyMathGeoUtil, SquareDistanceToASegment) {
  struct Case {
    const char* name;
    KVXMathPoint a, b, p;
    double expected;
  };
  // Beyond the second end, (4, 0, 1) is nearest to (2, 0, 0), which gives 4 + 1 = 5.
  const Case cases[] = {
      {"beside the middle", {0, 0, 0}, {2, 0, 0}, {1, 3, 4}, 25},
      {"beyond the first end", {0, 0, 0}, {2, 0, 0}, {-1, 1, 0}, 2},
      {"beyond the second end", {0, 0, 0}, {2, 0, 0}, {4, 0, 1}, 5},
      {"on the segment", {1, 1, 1}, {3, 3, 3}, {2, 2, 2}, 0},
      {"ends that coincide", {1, 2, 3}, {1, 2, 3}, {1, 2, 5}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(KVXPolyMathGeoUtil::ComputeSquareDistance(c.a, c.b, c.p), c.expected);
    EXPECT_DOUBLE_EQ(KVXPolyMathGeoUtil::ComputeSquareDistance(c.b, c.a, c.p), c.expected);
  }
}

}  // namespace
