#include <gtest/gtest.h>

#include "KVXPolyGeodesicIntersector.h"

namespace {

// Apex at the origin; the path runs in the plane z = 1 picture: W and p, B and
// C are directions seen from the apex.
TEST(KVXPolyGeodesicIntersector, CrossingsAroundTheApex) {
  const KVXPolyExactArithmetic arithmetic;
  KVXPolyGeodesicIntersector intersector(arithmetic, {0, 0, 0});
  struct Case {
    const char* name;
    KVXMathPoint w, p, b, c;
    int expected;
    int endOfPath, endOfSegment;
  };
  const Case cases[] = {
      {"inside both", {1, 0, 1}, {-1, 0, 1}, {0, 1, 1}, {0, -1, 1}, 1, -1, -1},
      {"antipodal meeting", {1, 0, 1}, {-1, 0, 1}, {0, 1, -1}, {0, -1, -1}, 0, -1, -1},
      {"segment beside the path", {1, 0, 1}, {-1, 0, 1}, {2, 1, 1}, {2, -1, 1}, 0, -1, -1},
      {"segment on one side", {1, 0, 1}, {-1, 0, 1}, {0, 1, 1}, {0, 2, 1}, 0, -1, -1},
      {"at p", {1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, -1, 1}, 1, 1, -1},
      {"at W", {0, 0, 1}, {-1, 0, 1}, {0, 1, 1}, {0, -1, 1}, 1, 0, -1},
      {"at B", {1, 1, 1}, {-1, 1, 1}, {0, 1, 1}, {0, -1, 1}, 1, -1, 0},
      {"at C", {1, -1, 1}, {-1, -1, 1}, {0, 1, 1}, {0, -1, 1}, 1, -1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(intersector.Intersect(k.w, k.p, k.b, k.c), k.expected);
    EXPECT_FALSE(intersector.IsDegenerate());
    if (k.expected == 1) {
      EXPECT_EQ(intersector.GetEndOfPath(), k.endOfPath);
      EXPECT_EQ(intersector.GetEndOfSegment(), k.endOfSegment);
      // The crossing does not depend on the direction of the segment.
      EXPECT_EQ(intersector.Intersect(k.w, k.p, k.c, k.b), 1);
    }
  }
  // Four points in one plane with the apex.
  EXPECT_EQ(intersector.Intersect({1, 0, 1}, {-1, 0, 1}, {2, 0, 2}, {0, 0, 1}), -1);
  EXPECT_TRUE(intersector.IsDegenerate());
  // A path through the apex has no plane.
  EXPECT_EQ(intersector.Intersect({1, 0, 0}, {-1, 0, 0}, {0, 1, 1}, {0, -1, 1}), -1);
  EXPECT_FALSE(intersector.IsDegenerate());
  EXPECT_EQ(intersector.Determinant({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1);
  EXPECT_EQ(intersector.Determinant({0, 1, 0}, {1, 0, 0}, {0, 0, 1}), -1);
}

TEST(KVXPolyGeodesicIntersector, PointWithinSector) {
  const KVXPolyExactArithmetic arithmetic;
  KVXPolyGeodesicIntersector intersector(arithmetic, {1, 1, 1});
  // Sector from +x to +y around the apex, in the plane z = 1.
  const KVXMathPoint b(2, 1, 1), c(1, 2, 1);
  EXPECT_TRUE(intersector.IsPointWithinSector(b, c, {1.5, 1.5, 1}));
  EXPECT_TRUE(intersector.IsPointWithinSector(b, c, {3, 1, 1}));
  EXPECT_TRUE(intersector.IsPointWithinSector(c, b, {1.5, 1.5, 1}));
  EXPECT_FALSE(intersector.IsPointWithinSector(b, c, {0.5, 1.5, 1}));
  EXPECT_FALSE(intersector.IsPointWithinSector(b, c, {0.5, 0.5, 1}));
  EXPECT_FALSE(intersector.IsPointWithinSector(b, c, {1.5, 1.5, 2}));
}

}  // namespace
