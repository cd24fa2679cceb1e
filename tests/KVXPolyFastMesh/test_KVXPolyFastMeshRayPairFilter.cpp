#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "KVXPolyRayTriangleIntersector.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyFastMeshRayPairFilter.h"

namespace {

bool Hits(const double iO[3], const double iD[3], double iLength, const double iP[9], double iTolerance) {
  double t = 0.0, w[3] = {0.0, 0.0, 0.0};
  bool on = false;
  return KVXPolyRayTriangleIntersector::Intersect(iO, iD, iLength, iP, iP + 3, iP + 6, iTolerance, t, w, on);
}

// The rays and triangles of every kind that the triangle test's reference
// table uses (aimed inside, at the sides and corners, from the plane, nearly
// along it, away from it, short segments; needles, collinear and repeated
// corners; scales from 1e-6 to 1e6; non-finite coordinates). Each ray meets
// its own triangle in one lane and the previous case's triangle in the other
// (or its own in both): a lane the filter refuses must be a triangle the test
// refuses.
TEST(KVXPolyFastMeshRayPairFilter, RefusesOnlyWhatTheTriangleTestRefuses) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(-1, 1), w(-0.2, 1.2);
  std::normal_distribution<double> g;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  double previous[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  long misses = 0, refused = 0;
  for (int q = 0; q < 200000; ++q) {
    const double scale = std::pow(10.0, static_cast<double>(q % 13) - 6.0);
    double p[9];
    for (double& c : p) c = scale * u(rng);
    switch (q % 11) {
      case 1:  // a needle: P3 near the middle of P1 P2
        for (int a = 0; a < 3; ++a) p[6 + a] = 0.5 * (p[a] + p[3 + a]) + 1e-9 * scale * u(rng);
        break;
      case 2:  // collinear corners
        for (int a = 0; a < 3; ++a) p[6 + a] = p[a] + 0.3 * (p[3 + a] - p[a]);
        break;
      case 3:  // two corners the same
        for (int a = 0; a < 3; ++a) p[6 + a] = p[a];
        break;
      default:
        break;
    }
    const double b = w(rng), c = w(rng);
    double target[3], o[3], d[3];
    for (int a = 0; a < 3; ++a) target[a] = (1 - b - c) * p[a] + b * p[3 + a] + c * p[6 + a];
    for (int a = 0; a < 3; ++a) o[a] = target[a] + scale * g(rng);
    for (int a = 0; a < 3; ++a) d[a] = target[a] - o[a];
    if (q % 7 == 1) {
      for (int a = 0; a < 3; ++a) o[a] = target[a];
      for (int a = 0; a < 3; ++a) d[a] = g(rng);
    }
    if (q % 7 == 2)
      for (int a = 0; a < 3; ++a) d[a] = p[3 + a] - p[a] + 1e-12 * scale * g(rng);
    if (q % 7 == 3)
      for (double& x : d) x = -x;
    const double tolerance = q % 3 == 0 ? 0.0 : scale * std::pow(10.0, -static_cast<double>(q % 5 + 1));
    const double length = q % 5 == 0 ? 0.5 + u(rng) : KVXMathInfinite;
    if (q % 997 == 5) p[q % 9] = nan;
    if (q % 991 == 6) p[q % 9] = inf;
    if (q % 983 == 7) o[q % 3] = nan;

    const KVXPolyFastMeshRayPairFilter filter(o, d, tolerance);
    const double* other = q % 4 == 0 ? p : previous;
    const unsigned may = filter.MayHit(p, other);
    const bool hit = Hits(o, d, length, p, tolerance);
    ASSERT_TRUE((may & 1u) || !hit) << "case " << q << ", own triangle";
    ASSERT_TRUE((may & 2u) || !Hits(o, d, length, other, tolerance)) << "case " << q << ", other triangle";
    // The lanes are independent: a triangle gets the same verdict in either.
    ASSERT_EQ((may & 1u) != 0, (filter.MayHit(other, p) & 2u) != 0) << "case " << q;
    misses += !hit;
    refused += !(may & 1u);
    for (int k = 0; k < 9; ++k) previous[k] = p[k];
  }
  // The table exercises the refusals, not only the cases left to the test.
  EXPECT_GT(refused, misses / 2);
}

}  // namespace
