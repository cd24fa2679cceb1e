/*
 * Fits a plane to noisy samples of a known one and checks its normal, distances and in-plane
 * directions, then feeds in point sets that determine no plane and expects a refusal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "KVXPolyFitPlaneToPointsOper.h"

namespace {

TEST(KVXPolyFitPlaneToPointsOper, NoisyTiltedPlane) {
  // Points near the plane z = 0.5 x - 0.25 y + 2, spread over a square.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-3.0, 3.0), noise(-1e-3, 1e-3);
  std::vector<KVXMathPoint> points;
  for (int i = 0; i < 200; ++i) {
    const double x = u(rng), y = u(rng);
    points.emplace_back(x, y, 0.5 * x - 0.25 * y + 2.0 + noise(rng));
  }
  KVXMathPlane plane;
  ASSERT_EQ(KVXPolyFitPlaneToPointsOper::Fit(points.data(), static_cast<int>(points.size()), plane), KVX_S_OK);
  // Rewriting the plane as -0.5 x + 0.25 y + z = 2 gives this normal. The fit may return either of
  // the two opposite normals, hence the absolute value below.
  KVXMathVector expected(-0.5, 0.25, 1.0);
  expected.Normalize();
  EXPECT_NEAR(std::fabs(plane.GetNormal().Dot(expected)), 1.0, 1e-6);
  // Each sample is at most 1e-3 off in z, so twice that leaves room for the fitted plane's own
  // error.
  for (const KVXMathPoint& p : points) EXPECT_LT(std::fabs(plane.GetSignedDistance(p)), 2e-3);
  KVXMathDirection first, second;
  plane.GetDirections(first, second);
  EXPECT_NEAR(first.Dot(plane.GetNormal()), 0.0, 1e-12);
  EXPECT_NEAR(second.Dot(plane.GetNormal()), 0.0, 1e-12);
}

TEST(KVXPolyFitPlaneToPointsOper, RefusedSets) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<KVXMathPoint>> cases = {
      {{0, 0, 0}, {1, 0, 0}},                                // two points
      {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},          // one place
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {-5, -5, -5}},       // one line
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 0}},        // not a number
      {{0, 0, 0}, {1, 0, 0}, {0, 1e308, 0}, {0, -1e308, 0}}  // overflowing spread
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // A recognisable plane, so that the origin check shows a refused fit left it alone.
    KVXMathPlane plane(KVXMathPoint(9, 9, 9), KVXMathVector(0, 0, 1));
    EXPECT_EQ(KVXPolyFitPlaneToPointsOper::Fit(cases[i].data(), static_cast<int>(cases[i].size()), plane), KVX_E_FAIL);
    EXPECT_EQ(plane.GetOrigin().GetX(), 9.0);
  }
  KVXMathPlane plane;
  // A null array is refused even though the count claims five points.
  EXPECT_EQ(KVXPolyFitPlaneToPointsOper::Fit(nullptr, 5, plane), KVX_E_FAIL);
}

}  // namespace
