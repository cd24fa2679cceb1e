#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KVXMathBox.h"
#include "KVXMathDirection.h"
#include "KVXPolyLineLineDistance.h"
#include "KVXPolyRayTriangleIntersector.h"
#include "KVXTolerance.h"

namespace {

const KVXMathPoint P1(0, 0, 0), P2(2, 0, 0), P3(0, 2, 0);

struct RayCase {
  const char* name;
  KVXMathPoint origin;
  KVXMathVector direction;
  double tolerance;
  bool hit;
  bool onTriangle;
  double parameter;
};

// The triangle (0,0,0) (2,0,0) (0,2,0) in z = 0, rays mostly coming down from z = 1.
TEST(KVXPolyRayTriangleIntersector, HitsAndMisses) {
  const double tol = 1e-3;
  const RayCase cases[] = {
      {"interior", {0.5, 0.5, 1}, {0, 0, -1}, tol, true, false, 1.0},
      {"interior, long direction", {0.5, 0.5, 1}, {0, 0, -4}, tol, true, false, 0.25},
      {"oblique", {1.5, 0.5, 1}, {-1, 0, -1}, tol, true, false, 1.0},
      {"from below", {0.5, 0.5, -2}, {0, 0, 1}, tol, true, false, 2.0},
      {"behind the origin", {0.5, 0.5, 1}, {0, 0, 1}, tol, false, false, 0},
      {"beside the triangle", {1.5, 1.5, 1}, {0, 0, -1}, tol, false, false, 0},
      {"on the hypotenuse", {1, 1, 1}, {0, 0, -1}, tol, true, false, 1.0},
      {"on a corner", {2, 0, 1}, {0, 0, -1}, tol, true, false, 1.0},
      {"outside a side by half the tolerance", {0.5, -0.5 * tol, 1}, {0, 0, -1}, tol, true, false, 1.0},
      {"outside a side by twice the tolerance", {0.5, -2 * tol, 1}, {0, 0, -1}, tol, false, false, 0},
      {"outside the hypotenuse by half the tolerance", {1 + 0.35 * tol, 1 + 0.35 * tol, 1}, {0, 0, -1}, tol, true, false, 1.0},
      {"outside the hypotenuse by twice the tolerance", {1 + 1.5 * tol, 1 + 1.5 * tol, 1}, {0, 0, -1}, tol, false, false, 0},
      {"zero tolerance, edge", {0.5, 0, 1}, {0, 0, -1}, 0.0, true, false, 1.0},
      {"origin on the triangle", {0.5, 0.5, 0}, {0, 0, 1}, tol, true, true, 0.0},
      {"origin within the tolerance of the plane", {0.5, 0.5, 0.5 * tol}, {1, 0, 0}, tol, true, true, 0.0},
      {"in the plane, off the triangle", {-1, 0.5, 0}, {1, 0, 0}, tol, false, false, 0},
      {"parallel above the plane", {-1, 0.5, 1}, {1, 0, 0}, tol, false, false, 0},
      {"plane met behind within the tolerance", {0.5, 0.5, -0.5 * tol}, {0, 0, -1}, tol, true, true, 0.0},
  };
  for (const RayCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KVXPolyRayTriangleIntersector test(c.tolerance);
    KVXPolyRayTriangleIntersector::Result r;
    unsigned char on = 7;
    const KVXResult code = test.Run(c.origin, c.direction, P1, P2, P3, r, &on);
    ASSERT_EQ(code, c.hit ? 0 : 1);
    if (!c.hit) {
      EXPECT_EQ(on, 7);  // untouched
      EXPECT_EQ(r.parameter, 0.0);
      EXPECT_EQ(r.weights[0], 2.0);
      continue;
    }
    EXPECT_EQ(on, c.onTriangle ? 1 : 0);
    EXPECT_NEAR(r.parameter, c.parameter, 1e-12);
    EXPECT_NEAR(r.weights[0] + r.weights[1] + r.weights[2], 1.0, 1e-12);
    // The weights rebuild the hit point (for a hit at 0, the origin's projection).
    const KVXMathPoint hit = c.origin + c.direction * r.parameter;
    for (int a = 0; a < 2; ++a)
      EXPECT_NEAR(r.weights[0] * P1[a] + r.weights[1] * P2[a] + r.weights[2] * P3[a], hit[a], 1e-12);
    for (double w : r.weights) EXPECT_GE(w, -c.tolerance);
  }
}

TEST(KVXPolyRayTriangleIntersector, RefusesWhatItCannotTest) {
  const KVXPolyRayTriangleIntersector test(1e-3);
  KVXPolyRayTriangleIntersector::Result r;
  EXPECT_EQ(test.Run({0.5, 0.5, 1}, {0, 0, 0}, P1, P2, P3, r, nullptr), KVX_E_INVALIDARG);
  EXPECT_EQ(test.Run({0.5, 0.5, 1}, {NAN, 0, -1}, P1, P2, P3, r, nullptr), KVX_E_INVALIDARG);
}

// Collinear corners leave no plane: the triangle is met where the ray passes
// within the tolerance of the segment they span (of the point, when they
// coincide), so that a sliver of a closed mesh is hit with its neighbours.
TEST(KVXPolyRayTriangleIntersector, CollinearCornersAreASegment) {
  const double tol = 1e-3;
  struct Case {
    const char* name;
    KVXMathPoint origin;
    KVXMathVector direction;
    KVXMathPoint p1, p2, p3;
    bool hit;
    bool onTriangle;
    double parameter;
  } cases[] = {
      {"through the middle corner", {1, 1, 1}, {0, 0, -1}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, true, false, 1.0},
      {"through the segment, middle corner first", {0.5, 0.5, 2}, {0, 0, -1}, {1, 1, 0}, {0, 0, 0}, {2, 2, 0}, true, false, 2.0},
      {"two corners at one point", {1.5, 1.5, 1}, {0, 0, -2}, {0, 0, 0}, {0, 0, 0}, {2, 2, 0}, true, false, 0.5},
      {"beside by half the tolerance", {1 + 0.35 * tol, 1 - 0.35 * tol, 1}, {0, 0, -1}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, true, false, 1.0},
      {"beside by twice the tolerance", {1 + 1.5 * tol, 1 - 1.5 * tol, 1}, {0, 0, -1}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, false, false, 0},
      {"beyond an end", {2.1, 2.1, 1}, {0, 0, -1}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, false, false, 0},
      {"behind the origin", {1, 1, 1}, {0, 0, 1}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, false, false, 0},
      {"origin on the segment", {0.5, 0.5, 0}, {0, 0, 1}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, true, true, 0.0},
      {"along the segment's line", {-1, -1, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, true, false, 1.0},
      {"all corners at one point", {0.3, 0.4, 2}, {0, 0, -1}, {0.3, 0.4, 0}, {0.3, 0.4, 0}, {0.3, 0.4, 0}, true, false, 2.0},
      {"past a point", {0.3, 0.4, 2}, {0, 1, -1}, {0.3, 0.4, 0}, {0.3, 0.4, 0}, {0.3, 0.4, 0}, false, false, 0},
  };
  const KVXPolyRayTriangleIntersector test(tol);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyRayTriangleIntersector::Result r;
    unsigned char on = 7;
    ASSERT_EQ(test.Run(c.origin, c.direction, c.p1, c.p2, c.p3, r, &on), c.hit ? 0 : 1);
    if (!c.hit) {
      EXPECT_EQ(on, 7);
      EXPECT_EQ(r.weights[0], 2.0);
      continue;
    }
    EXPECT_EQ(on, c.onTriangle ? 1 : 0);
    EXPECT_NEAR(r.parameter, c.parameter, 1e-12);
    EXPECT_NEAR(r.weights[0] + r.weights[1] + r.weights[2], 1.0, 1e-12);
    const KVXMathPoint hit = c.origin + c.direction * r.parameter;
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(r.weights[0] * c.p1[a] + r.weights[1] * c.p2[a] + r.weights[2] * c.p3[a], hit[a], tol);
    for (double w : r.weights) EXPECT_GE(w, 0.0);
  }
}

TEST(KVXPolyRayTriangleIntersector, SegmentLengthBoundsTheHits) {
  const double o[3] = {0.5, 0.5, 1}, d[3] = {0, 0, -1};
  double p1[3], p2[3], p3[3], t = 0, w[3];
  P1.GetCoord(p1);
  P2.GetCoord(p2);
  P3.GetCoord(p3);
  bool on = false;
  EXPECT_TRUE(KVXPolyRayTriangleIntersector::Intersect(o, d, 1.0, p1, p2, p3, 1e-3, t, w, on));
  EXPECT_TRUE(KVXPolyRayTriangleIntersector::Intersect(o, d, 1.0 - 0.5e-3, p1, p2, p3, 1e-3, t, w, on));
  EXPECT_FALSE(KVXPolyRayTriangleIntersector::Intersect(o, d, 1.0 - 2e-3, p1, p2, p3, 1e-3, t, w, on));
  EXPECT_FALSE(KVXPolyRayTriangleIntersector::Intersect(o, d, 0.5, p1, p2, p3, 1e-3, t, w, on));
}

// A ray through a bar or a vertex shared by several triangles meets each of
// them: what the containment's grouping of hits relies on.
TEST(KVXPolyRayTriangleIntersector, SharedBarsAndVerticesAreMetByEveryTriangle) {
  const double tol = 1e-9;
  const KVXPolyRayTriangleIntersector test(tol);
  KVXPolyRayTriangleIntersector::Result r;
  // Two triangles sharing the bar (0,0,0)-(1,1,0), a ray through its middle at an odd angle.
  const KVXMathPoint a(0, 0, 0), b(1, 1, 0), c(1, 0, 0), d(0, 1, 0);
  const KVXMathPoint o(0.3, 0.7, 1.0);
  const KVXMathVector dir = KVXMathPoint(1.0 / 3.0, 1.0 / 3.0, 0) - o;
  EXPECT_EQ(test.Run(o, dir, a, c, b, r, nullptr), 0);
  EXPECT_EQ(test.Run(o, dir, a, b, d, r, nullptr), 0);
  // A fan of six triangles around (0,0,0), a ray through the centre.
  for (int k = 0; k < 6; ++k) {
    const double a0 = k * std::numbers::pi / 3, a1 = (k + 1) * std::numbers::pi / 3;
    const KVXMathPoint q0(std::cos(a0), std::sin(a0), 0.1), q1(std::cos(a1), std::sin(a1), -0.2);
    EXPECT_EQ(test.Run({0.1, 0.2, 0.7}, KVXMathPoint(0, 0, 0) - KVXMathPoint(0.1, 0.2, 0.7), a, q0, q1, r, nullptr), 0)
        << k;
  }
}

TEST(KVXPolyLineLineDistance, Codes) {
  double d = -1, s = 0, t = 0;
  // Skew lines: x axis and the line x = 1, z = 2 along y.
  EXPECT_EQ(KVXPolyLineLineDistance({0, 0, 0}, {1, 0, 0}, {1, 5, 2}, {0, 3, 0}, d, 1e-12, &s, &t), 0);
  EXPECT_NEAR(d, 2.0, 1e-15);
  EXPECT_NEAR(s, 1.0, 1e-15);   // (1, 0, 0)
  EXPECT_NEAR(t, -5.0 / 3, 1e-15);  // (1, 0, 2)
  // Crossing lines.
  EXPECT_EQ(KVXPolyLineLineDistance({0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {-1, 1, 0}, d), 0);
  EXPECT_NEAR(d, 0.0, 1e-15);
  // Parallel lines: the distance between them.
  EXPECT_EQ(KVXPolyLineLineDistance({0, 0, 0}, {0, 0, 1}, {3, 4, 7}, {0, 0, -2}, d), 1);
  EXPECT_NEAR(d, 5.0, 1e-15);
  // A zero second direction: the point's distance to the first line.
  EXPECT_EQ(KVXPolyLineLineDistance({0, 0, 0}, {0, 0, 1}, {0, 2, 1}, {0, 0, 0}, d), 1);
  EXPECT_NEAR(d, 2.0, 1e-15);
  // A zero first direction or a non-finite input cannot be measured.
  EXPECT_EQ(KVXPolyLineLineDistance({0, 0, 0}, {0, 0, 0}, {0, 2, 1}, {1, 0, 0}, d), 2);
  EXPECT_EQ(KVXPolyLineLineDistance({0, 0, NAN}, {0, 0, 1}, {0, 2, 1}, {1, 0, 0}, d), 2);
}

// The signed angle about a reference, the box containment with a tolerance and
// the direction type, which the fast mesh adds to the geometric values.
TEST(KVXMathVector, SignedAngleAboutAReference) {
  const KVXMathVector z(0, 0, 1);
  const double pi = std::numbers::pi;
  EXPECT_NEAR(KVXMathVector(1, 0, 0).GetAngleTo({0, 1, 0}, z), pi / 2, 1e-15);
  EXPECT_NEAR(KVXMathVector(0, 1, 0).GetAngleTo({1, 0, 0}, z), -pi / 2, 1e-15);
  EXPECT_NEAR(KVXMathVector(1, 0, 0).GetAngleTo({0, 1, 0}, -z), -pi / 2, 1e-15);
  // Components along the reference play no part.
  EXPECT_NEAR(KVXMathVector(1, 0, 5).GetAngleTo({-1, 1, -3}, z), 3 * pi / 4, 1e-15);
  EXPECT_NEAR(std::fabs(KVXMathVector(1, 0, 0).GetAngleTo({-1, 0, 0}, z)), pi, 1e-15);
  EXPECT_EQ(KVXMathVector(0, 0, 1).GetAngleTo({1, 0, 0}, z), 0.0);
  // Summed around a loop about the reference: one full turn.
  double sum = 0;
  for (int k = 0; k < 7; ++k) {
    const double a0 = 2 * pi * k / 7, a1 = 2 * pi * (k + 1) / 7;
    sum += KVXMathVector(std::cos(a0), std::sin(a0), 0.3).GetAngleTo({std::cos(a1), std::sin(a1), -1}, z);
  }
  EXPECT_NEAR(sum, 2 * pi, 1e-12);
}

TEST(KVXMathBox, ContainmentWithATolerance) {
  const KVXMathBox box({0, 0, 0}, {1, 2, 3});
  EXPECT_TRUE(box.IsContaining({1.05, 2, -0.05}, 0.1));
  EXPECT_FALSE(box.IsContaining({1.2, 1, 1}, 0.1));
  EXPECT_FALSE(KVXMathBox().IsContaining({0, 0, 0}, 1e30));
}

TEST(KVXMathDirection, IsAUnitVector) {
  const KVXMathDirection d(3, 0, 4);
  EXPECT_NEAR(d.GetX(), 0.6, 1e-15);
  EXPECT_NEAR(d.Norm(), 1.0, 1e-15);
  const KVXMathDirection fromVector = KVXMathVector(0, -2, 0);
  EXPECT_EQ(fromVector, KVXMathVector(0, -1, 0));
  EXPECT_TRUE(KVXMathDirection(0, 0, 0).IsNull());
  EXPECT_EQ(KVXGetDefaultTolerance().EpsilonForRelativeTest(), 1e-10);
}

}  // namespace
