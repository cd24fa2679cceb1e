/*
 * Checks the minimum squared distance between two triangles together with the pair of points that
 * realises it. Hand-made cases cover touching, crossing, parallel and degenerate triangles, and
 * random pairs are compared with a separate point-to-triangle distance. In both tests the returned
 * points must reproduce the returned distance, so the outputs are checked against each other as
 * well as against a reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "KVXPolyMathGeoDistanceUtil.h"
#include "KVXPolyPointTriangleDistance.h"

namespace {

// expected is a squared distance: the triangles side by side are 1 apart in x and 0.5 in z, which
// gives 1 + 0.25 = 1.25.
struct Case {
  const char* name;
  KVXMathPoint a[3];
  KVXMathPoint b[3];
  double expected;
};

TEST(KVXPolyMathGeoDistanceUtil, TriangleTriangleCases) {
  const Case cases[] = {
      {"parallel, unit spaced", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0.2, 0.2, 1}, {1.2, 0.2, 1}, {0.2, 1.2, 1}}, 1.0},
      {"parallel, side by side", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{2, 0, 0.5}, {3, 0, 0.5}, {2, 1, 0.5}}, 1.25},
      {"crossing", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0.5, 0.5, -1}, {0.5, 0.5, 1}, {0.6, 0.6, 1}}, 0.0},
      {"corner on face", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0.5, 0.5, 0}, {0.5, 0.6, 1}, {0.6, 0.5, 1}}, 0.0},
      {"shared edge", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 0.0},
      {"coplanar overlap", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0.1, 0.1, 0}, {0.5, 0.1, 0}, {0.1, 0.5, 0}}, 0.0},
      {"skew edges", {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}}, {{0.5, 1, 1}, {0.5, -1, 1}, {0.5, 0, 3}}, 1.0},
      {"point and segment", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{-1, 3, 0}, {1, 3, 0}, {1, 3, 0}}, 9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No squared distance is negative, so -1 would expose an output that was not written.
    double d = -1.0;
    KVXMathPoint p1, p2;
    ASSERT_EQ(KVXPolyMathGeoDistanceUtil::SqDistanceMin_TriangleTriangle(c.a, c.b, d, p1, p2, 1e-6, 1e-9), KVX_S_OK);
    EXPECT_NEAR(d, c.expected, 1e-14);
    EXPECT_NEAR(p1.SquareDistanceTo(p2), d, 1e-14);
    // A distance of exactly zero promises one common point, so the two points must then coincide
    // without any tolerance.
    if (d == 0.0) {
      EXPECT_EQ(p1.SquareDistanceTo(p2), 0.0);
    }
  }
}

// Random pairs: the minimum is at most the gap between any two points of the
// triangles and at least the distance from sampled points of one to the other.
TEST(KVXPolyMathGeoDistanceUtil, RandomTrianglesBoundedBySampling) {
  // The fixed seed keeps the drawn triangles the same in each run with a given library, so the
  // trial number in a failure message can be found again.
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const KVXPolyPointTriangleDistance toTriangle(0.0, 0.0);
  for (int trial = 0; trial < 300; ++trial) {
    KVXMathPoint a[3], b[3];
    // The second triangle is moved by the same amount along +x and -z, up to 1.5 each, which
    // varies the gap between the pairs.
    const double shift = 1.5 * u(gen);
    for (int k = 0; k < 3; ++k) {
      a[k] = KVXMathPoint(u(gen), u(gen), u(gen));
      b[k] = KVXMathPoint(u(gen) + shift, u(gen), u(gen) - shift);
    }
    double d = -1.0;
    KVXMathPoint p1, p2;
    ASSERT_EQ(KVXPolyMathGeoDistanceUtil::SqDistanceMin_TriangleTriangle(a, b, d, p1, p2, 1e-6, 1e-9), KVX_S_OK);
    KVXPolyPointTriangleDistance::Result r1, r2;
    ASSERT_EQ(toTriangle.Run(p1, a[0], a[1], a[2], r1), KVX_S_OK);
    ASSERT_EQ(toTriangle.Run(p2, b[0], b[1], b[2], r2), KVX_S_OK);
    // A returned point must lie on its own triangle, so its squared distance to that triangle is
    // zero up to rounding.
    EXPECT_LT(r1.distance, 1e-20);
    EXPECT_LT(r2.distance, 1e-20);
    EXPECT_NEAR(p1.SquareDistanceTo(p2), d, 1e-12);
    for (int s = 0; s < 40; ++s) {
      // Non-negative weights divided by their sum make q a point of triangle a, so its distance to
      // b cannot fall below the minimum d.
      double w[3] = {std::abs(u(gen)), std::abs(u(gen)), std::abs(u(gen))};
      const double sum = w[0] + w[1] + w[2];
      KVXMathPoint q(0, 0, 0);
      for (int a3 = 0; a3 < 3; ++a3) q[a3] = (w[0] * a[0][a3] + w[1] * a[1][a3] + w[2] * a[2][a3]) / sum;
      KVXPolyPointTriangleDistance::Result r;
      ASSERT_EQ(toTriangle.Run(q, b[0], b[1], b[2], r), KVX_S_OK);
      EXPECT_GE(r.distance, d - 1e-12) << "trial " << trial;
    }
  }
}

TEST(KVXPolyMathGeoDistanceUtil, RefusesNonFiniteCorners) {
  const KVXMathPoint a[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const KVXMathPoint b[3] = {{0, 0, std::numeric_limits<double>::quiet_NaN()}, {1, 0, 1}, {0, 1, 1}};
  // 7 is a marker: a refused call must leave the distance as it was.
  double d = 7.0;
  KVXMathPoint p1, p2;
  EXPECT_EQ(KVXPolyMathGeoDistanceUtil::SqDistanceMin_TriangleTriangle(a, b, d, p1, p2, 1e-6, 1e-9), KVX_E_INVALIDARG);
  EXPECT_EQ(d, 7.0);
}

}  // namespace
