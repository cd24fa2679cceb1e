/*
 * Checks the squared distance from a point to a triangle, the weights of the closest point and the
 * code saying where that point lies. Fixed cases on one right triangle pin the codes, while
 * degenerate and random triangles are compared with a reference computed separately in long
 * double. Rebuild turns the weights back into a point, so weights and distance can be checked
 * against each other. The two constructor arguments are a location tolerance, which affects the
 * reported code, and a flatness tolerance, below which a triangle is treated as its bars.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KVXPolyPointTriangleDistance.h"

namespace {

using Result = KVXPolyPointTriangleDistance::Result;

// Combines the corners with the returned weights. Comparing the result with the query tests that
// the weights and the distance describe the same point.
KVXMathPoint Rebuild(const Result& r, const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c) {
  return {r.weights[0] * a.GetX() + r.weights[1] * b.GetX() + r.weights[2] * c.GetX(),
          r.weights[0] * a.GetY() + r.weights[1] * b.GetY() + r.weights[2] * c.GetY(),
          r.weights[0] * a.GetZ() + r.weights[1] * b.GetZ() + r.weights[2] * c.GetZ()};
}

// Reference in long double, written independently of the region walk: the
// plane projection when it falls inside, else the best of the three segments.
long double SegmentSq(const KVXMathPoint& p, const KVXMathPoint& a, const KVXMathPoint& b) {
  long double d[3], e[3], len = 0, t = 0;
  for (int i = 0; i < 3; ++i) {
    // The cast comes before the subtraction so that the difference itself is formed in long
    // double.
    d[i] = (long double)b[i] - a[i];
    e[i] = (long double)p[i] - a[i];
    len += d[i] * d[i];
    t += d[i] * e[i];
  }
  // Clamping keeps the foot between the two ends. A segment of zero length would divide by zero,
  // so t = 0 measures to a instead.
  t = len > 0 ? std::clamp(t / len, 0.0L, 1.0L) : 0.0L;
  long double s = 0;
  for (int i = 0; i < 3; ++i) s += (e[i] - t * d[i]) * (e[i] - t * d[i]);
  return s;
}

// Starts from the best of the three bars, which is valid for any triangle, and lets the face
// replace it only when the projection falls inside.
long double ReferenceSq(const KVXMathPoint& p, const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c) {
  long double best = std::min({SegmentSq(p, a, b), SegmentSq(p, b, c), SegmentSq(p, a, c)});
  long double u[3], v[3], w[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = (long double)b[i] - a[i];
    v[i] = (long double)c[i] - a[i];
    w[i] = (long double)p[i] - a[i];
  }
  auto dot = [](const long double* x, const long double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  const long double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), wu = dot(w, u), wv = dot(w, v);
  const long double det = uu * vv - uv * uv;
  // det is compared with uu * vv, so the test for flatness does not depend on the size of the
  // triangle. Flat or collapsed triangles fail it and keep the distance to the bars.
  if (det > 1e-30L * uu * vv) {
    // Solves the two normal equations for w = s u + t v by Cramer's rule; s and t are the weights
    // of b and c, and 1 - s - t is that of a.
    const long double s = (wu * vv - wv * uv) / det, t = (wv * uu - wu * uv) / det;
    if (s >= 0 && t >= 0 && s + t <= 1) {
      long double r = 0;
      for (int i = 0; i < 3; ++i) r += (w[i] - s * u[i] - t * v[i]) * (w[i] - s * u[i] - t * v[i]);
      best = std::min(best, r);
    }
  }
  return best;
}

// A 3-4-5 triangle with its right angle at A keeps the expected points simple. For the query (4,
// 3, 0) the foot on BC lies at 9 / 25 = 0.36 of the way from B, which is (2.56, 1.08, 0).
const KVXMathPoint A(0, 0, 0), B(4, 0, 0), C(0, 3, 0);

// location is 0 for the inside, 1 to 3 for the bars first-second, second-third and first-third,
// and 4 to 6 for the corners in order.
struct LocationCase {
  std::string name;
  KVXMathPoint query;
  int location;
  KVXMathPoint closest;
};

class TriangleLocations : public testing::TestWithParam<LocationCase> {};

TEST_P(TriangleLocations, LocationWeightsAndDistance) {
  const LocationCase& c = GetParam();
  // The location tolerance 1e-3 changes the code but not the closest point: a foot 0.0005 from a
  // bar is reported as on the bar, yet its distance is still measured to the foot. At 0.002 the
  // code stays 0.
  const KVXPolyPointTriangleDistance distance(1e-3, 1e-8);
  Result r;
  ASSERT_EQ(distance.Run(c.query, A, B, C, r), KVX_S_OK);
  EXPECT_EQ(r.location, c.location);
  EXPECT_NEAR(r.distance, c.query.SquareDistanceTo(c.closest), 1e-12);
  EXPECT_NEAR(Rebuild(r, A, B, C).DistanceTo(c.closest), 0.0, 1e-12);
  EXPECT_NEAR(r.weights[0] + r.weights[1] + r.weights[2], 1.0, 1e-15);
  // Weights outside 0 to 1 would place the closest point off the triangle even if they still
  // summed to 1.
  for (double w : r.weights) {
    EXPECT_GE(w, 0.0);
    EXPECT_LE(w, 1.0);
  }
}

// The last argument makes each case's name part of the test name, so names must be unique and use
// only characters that googletest accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, TriangleLocations,
    testing::Values(LocationCase{"Inside", {1, 1, 2}, 0, {1, 1, 0}},
                    LocationCase{"OnTheTriangle", {1, 1, 0}, 0, {1, 1, 0}},
                    LocationCase{"BarFirstSecond", {2, -1, 1}, 1, {2, 0, 0}},
                    LocationCase{"BarSecondThird", {4, 3, 0}, 2, {2.56, 1.08, 0}},
                    LocationCase{"BarFirstThird", {-2, 1, -1}, 3, {0, 1, 0}},
                    LocationCase{"CornerFirst", {-1, -1, 1}, 4, {0, 0, 0}},
                    LocationCase{"CornerSecond", {5, -1, 0}, 5, {4, 0, 0}},
                    LocationCase{"CornerThird", {0, 4, 3}, 6, {0, 3, 0}},
                    LocationCase{"ExactlyAtCorner", {4, 0, 0}, 5, {4, 0, 0}},
                    // Within the location tolerance of a corner or a bar.
                    LocationCase{"NearCornerInside", {3.9995, 0.0001, 1}, 5, {3.9995, 0.0001, 0}},
                    LocationCase{"NearBarInside", {2, 0.0005, 1}, 1, {2, 0.0005, 0}},
                    LocationCase{"NearBarOutsideTolerance", {2, 0.002, 1}, 0, {2, 0.002, 0}},
                    LocationCase{"NearCornerOnBar", {0.0004, -1, 0}, 4, {0.0004, 0, 0}}),
    [](const testing::TestParamInfo<LocationCase>& i) { return i.param.name; });

struct DegenerateCase {
  std::string name;
  KVXMathPoint a, b, c;
};

class DegenerateTriangles : public testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateTriangles, ClosestPointOfTheBars) {
  const DegenerateCase& t = GetParam();
  // With both tolerances at zero, exactly flat triangles must still be recognised and answered
  // from their bars.
  const KVXPolyPointTriangleDistance distance(0.0, 0.0);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  for (int i = 0; i < 200; ++i) {
    const KVXMathPoint p(u(rng), u(rng), u(rng));
    Result r;
    ASSERT_EQ(distance.Run(p, t.a, t.b, t.c, r), KVX_S_OK);
    const double expected = static_cast<double>(ReferenceSq(p, t.a, t.b, t.c));
    // The allowed error grows with the expected value, but the added 1 keeps it from vanishing
    // near zero.
    EXPECT_NEAR(r.distance, expected, 1e-12 * (1.0 + expected));
    EXPECT_NEAR(p.SquareDistanceTo(Rebuild(r, t.a, t.b, t.c)), r.distance, 1e-12 * (1.0 + expected));
    EXPECT_GE(r.location, 1);  // a flat triangle has no inside
    EXPECT_LE(r.location, 6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DegenerateTriangles,
    testing::Values(DegenerateCase{"Needle", {0, 0, 0}, {2, 1, 0}, {2, 1, 0}},
                    DegenerateCase{"NeedleFirstCorners", {1, 1, 1}, {1, 1, 1}, {-1, 2, 0}},
                    DegenerateCase{"Cap", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}},
                    DegenerateCase{"CapNearlyFlat", {0, 0, 0}, {2, 0, 0}, {1, 1e-13, 0}},
                    DegenerateCase{"PointTriangle", {0.5, -1, 2}, {0.5, -1, 2}, {0.5, -1, 2}}),
    [](const testing::TestParamInfo<DegenerateCase>& i) { return i.param.name; });

// When all corners coincide the tie goes to the first one: code 4, full weight on it, and a
// squared distance of 1 + 4 + 9 = 14.
TEST(KVXPolyPointTriangleDistance, AllCornersEqualIsTheFirstCorner) {
  const KVXMathPoint p(1, 2, 3);
  Result r;
  ASSERT_EQ(KVXPolyPointTriangleDistance(1e-3, 1e-8).Run({0, 0, 0}, p, p, p, r), KVX_S_OK);
  EXPECT_EQ(r.location, 4);
  EXPECT_EQ(r.distance, 14.0);
  EXPECT_EQ(r.weights[0], 1.0);
}

TEST(KVXPolyPointTriangleDistance, FlatnessToleranceTurnsThinTrianglesIntoBars) {
  // Height 1e-6 below the flatness tolerance 1e-5: a point above the middle
  // gets the closest point of the bars, not of the face.
  const KVXMathPoint a(0, 0, 0), b(1, 0, 0), c(0.5, 1e-6, 0), p(0.5, 5e-7, 1);
  Result r;
  ASSERT_EQ(KVXPolyPointTriangleDistance(0.0, 1e-5).Run(p, a, b, c, r), KVX_S_OK);
  EXPECT_GE(r.location, 1);
  // Moving from the face to a bar shifts the closest point by at most 5e-7, which adds about
  // 2.5e-13 to the squared distance and stays within 1e-12.
  EXPECT_NEAR(r.distance, 1.0, 1e-12);
  ASSERT_EQ(KVXPolyPointTriangleDistance(0.0, 0.0).Run(p, a, b, c, r), KVX_S_OK);
  // Without a flatness tolerance the same thin triangle has an inside again, and the foot straight
  // below p gives exactly 1.
  EXPECT_EQ(r.location, 0);
  EXPECT_EQ(r.distance, 1.0);
}

TEST(KVXPolyPointTriangleDistance, RandomTrianglesAgainstReference) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const KVXPolyPointTriangleDistance distance(1e-6, 1e-12);
  for (int i = 0; i < 5000; ++i) {
    const KVXMathPoint a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng)), c(u(rng), u(rng), u(rng));
    // Queries come from a cube twice as wide as that of the corners, so many of them project
    // outside the triangle and reach the bars and corners too.
    const KVXMathPoint p(2 * u(rng), 2 * u(rng), 2 * u(rng));
    Result r;
    ASSERT_EQ(distance.Run(p, a, b, c, r), KVX_S_OK);
    const double expected = static_cast<double>(ReferenceSq(p, a, b, c));
    ASSERT_NEAR(r.distance, expected, 1e-10 * (1.0 + expected)) << i;
  }
}

TEST(KVXPolyPointTriangleDistance, NonFiniteInputIsRefusedAndResultUntouched) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KVXPolyPointTriangleDistance distance(1e-3, 1e-8);
  // 1e300 is finite, but its square overflows a double, so it is refused like NaN and infinity,
  // both as the query and as a corner.
  for (const KVXMathPoint& bad : {KVXMathPoint(nan, 0, 0), KVXMathPoint(0, inf, 0), KVXMathPoint(1e300, 1e300, 0)}) {
    Result r;
    EXPECT_EQ(distance.Run(bad, A, B, C, r), KVX_E_INVALIDARG);
    EXPECT_EQ(distance.Run({1, 1, 1}, A, bad, C, r), KVX_E_INVALIDARG);
    // These are the values a new Result starts with. None of them can come from a successful run,
    // so they also tell a caller that nothing was computed.
    EXPECT_EQ(r.distance, -1.0);
    EXPECT_EQ(r.location, 7);
    EXPECT_EQ(r.weights[1], 2.0);
  }
}

}  // namespace
