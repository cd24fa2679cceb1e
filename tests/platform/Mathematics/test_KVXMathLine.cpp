/*
 * Checks points on a line and its intersection with a plane.
 */
#include <gtest/gtest.h>

#include "KVXMathLine.h"
#include "KVXMathPlane.h"

namespace {

// The direction is not normalised: z is 3 + 2s, so s = 1.5 gives 6 and plane z = 5 is met at s =
// 1. The line is parallel to x = 0, hence no intersection.
TEST(KVXMathLine, IntersectAndEvalPoint) {
  const KVXMathLine line(KVXMathPoint(1, 2, 3), KVXMathVector(0, 0, 2));
  const KVXMathPoint at = line.EvalPoint(1.5);
  EXPECT_EQ(at.GetZ(), 6.0);
  double s = 0;
  KVXMathPoint hit;
  const KVXMathPlane z5(KVXMathPoint(0, 0, 5), KVXMathVector(0, 0, 1));
  ASSERT_EQ(KVXMathLine::Intersect(line, z5, s, hit, 1e-10), 1);
  EXPECT_DOUBLE_EQ(s, 1.0);
  EXPECT_DOUBLE_EQ(hit.GetZ(), 5.0);
  const KVXMathPlane x0(KVXMathPoint(0, 0, 0), KVXMathVector(1, 0, 0));
  EXPECT_EQ(KVXMathLine::Intersect(line, x0, s, hit, 1e-10), 0);
}

}  // namespace
