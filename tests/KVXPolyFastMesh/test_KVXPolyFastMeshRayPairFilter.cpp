#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "KVXPolyRayTriangleIntersector.h"
#include "KVXTestRayTriangleCases.h"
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
  double previous[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  long misses = 0, refused = 0;
  kvxtest::ForEachRayTriangleCase([&](const kvxtest::RayTriangleCase& iCase) {
    const double *p = iCase.corners, *o = iCase.origin, *d = iCase.direction;
    const double tolerance = iCase.tolerance, length = iCase.length;
    const int q = iCase.index;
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
  });
  // The table exercises the refusals, not only the cases left to the test.
  EXPECT_GT(refused, misses / 2);
}

// The test finished from a pair's values gives the triangle test's answer
// bit for bit (hit, parameter, weights, whether the origin is on the
// triangle) in either lane, on the table's rays and triangles and on each ray
// against the previous case's triangle; the table reaches both the finished
// path and the lanes handed to the test itself.
TEST(KVXPolyFastMeshRayPairFilter, FinishedTestGivesTheTriangleTestsAnswer) {
  double previous[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  long general = 0, handed = 0, hits = 0;
  kvxtest::ForEachRayTriangleCase([&](const kvxtest::RayTriangleCase& iCase) {
    const double *p = iCase.corners, *o = iCase.origin, *d = iCase.direction;
    const double tolerance = iCase.tolerance, length = iCase.length;
    const int q = iCase.index;
    const KVXPolyFastMeshRayPairFilter filter(o, d, tolerance);
    const double* lanes[2] = {p, q % 4 == 0 ? p : previous};
    KVXPolyFastMeshRayPairFilter::Pair pair;
    filter.Run(lanes[0], lanes[1], pair);
    for (int lane = 0; lane < 2; ++lane) {
      if (!((pair.may >> lane) & 1u)) continue;
      const double* c = lanes[lane];
      double t0 = -1.0, w0[3] = {5.0, 5.0, 5.0}, t1 = -1.0, w1[3] = {5.0, 5.0, 5.0};
      bool on0 = false, on1 = false;
      const bool hit0 = KVXPolyRayTriangleIntersector::Intersect(o, d, length, c, c + 3, c + 6, tolerance, t0, w0, on0);
      const bool hit1 = filter.Intersect(pair, lane, c, o, d, length, tolerance, t1, w1, on1);
      ASSERT_EQ(hit0, hit1) << "case " << q << ", lane " << lane;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(t0), std::bit_cast<std::uint64_t>(t1)) << "case " << q;
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(w0[k]), std::bit_cast<std::uint64_t>(w1[k])) << "case " << q;
      ASSERT_EQ(on0, on1) << "case " << q;
      if ((pair.general >> lane) & 1u)
        ++general;
      else
        ++handed;
      hits += hit0;
    }
    for (int k = 0; k < 9; ++k) previous[k] = p[k];
  });
  EXPECT_GT(general, 1000);
  EXPECT_GT(handed, 1000);
  EXPECT_GT(hits, 1000);
}

// The filter on four lanes gives the two pairs that it gives on two lanes
// each: the same bits of may and general, and for a pair with a lane open
// the same values bit for bit, on the table's rays against their own and the
// previous cases' triangles in several lane orders (so that either pair, both
// or neither is refused).
TEST(KVXPolyFastMeshRayPairFilter, FourLanesGiveTheTwoPairs) {
  double previous[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, before[9] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
  long open = 0, refused = 0;
  kvxtest::ForEachRayTriangleCase([&](const kvxtest::RayTriangleCase& iCase) {
    const double *p = iCase.corners, *o = iCase.origin, *d = iCase.direction;
    const int q = iCase.index;
    const KVXPolyFastMeshRayPairFilter filter(o, d, iCase.tolerance);
    const double* orders[][4] = {
        {p, previous, before, p}, {previous, before, p, p}, {before, p, previous, before}, {p, p, p, p}};
    for (const auto& lanes : orders) {
      KVXPolyFastMeshRayPairFilter::Pair four[2], two[2];
      filter.Run(lanes[0], lanes[1], lanes[2], lanes[3], four[0], four[1]);
      filter.Run(lanes[0], lanes[1], two[0]);
      filter.Run(lanes[2], lanes[3], two[1]);
      for (int h = 0; h < 2; ++h) {
        ASSERT_EQ(two[h].may, four[h].may) << "case " << q << ", pair " << h;
        ASSERT_EQ(two[h].general, four[h].general) << "case " << q << ", pair " << h;
        if (two[h].may == 0) {
          ++refused;
          continue;
        }
        ++open;
        for (int lane = 0; lane < 2; ++lane) {
          const double* values[2][5] = {{two[h].det, two[h].ub, two[h].vb, two[h].tb, two[h].nn},
                                        {four[h].det, four[h].ub, four[h].vb, four[h].tb, four[h].nn}};
          for (int v = 0; v < 5; ++v)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(values[0][v][lane]),
                      std::bit_cast<std::uint64_t>(values[1][v][lane]))
                << "case " << q << ", pair " << h << ", lane " << lane << ", value " << v;
        }
      }
    }
    for (int k = 0; k < 9; ++k) {
      before[k] = previous[k];
      previous[k] = p[k];
    }
  });
  EXPECT_GT(open, 1000);
  EXPECT_GT(refused, 1000);
}

// The pair's lane bits against the refusals written out lane by lane in
// scalar doubles (the same operations in the same order): the lanes left to
// the triangle test (general) and the lanes kept (may) are the same bits in
// either lane, on the table's rays against their own and the previous case's
// triangle.
struct LaneVerdict {
  bool general = false;
  bool refused = false;
};

LaneVerdict ScalarVerdict(const double iO[3], const double iD[3], const double iP[9], double iTolerance) {
  const double tol2 = iTolerance * iTolerance;
  const double e1[3] = {iP[3] - iP[0], iP[4] - iP[1], iP[5] - iP[2]};
  const double e2[3] = {iP[6] - iP[0], iP[7] - iP[1], iP[8] - iP[2]};
  const double w[3] = {iO[0] - iP[0], iO[1] - iP[1], iO[2] - iP[2]};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  const double s = w[0] * n[0] + w[1] * n[1] + w[2] * n[2];
  const bool nearPlane = s * s <= tol2 * nn && nn > 0.0;
  const double e11 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
  const double e22 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
  const bool degenerate = !(nn > 1e-28 * e11 * e22);
  const double p[3] = {iD[1] * e2[2] - iD[2] * e2[1], iD[2] * e2[0] - iD[0] * e2[2], iD[0] * e2[1] - iD[1] * e2[0]};
  double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  double ub = w[0] * p[0] + w[1] * p[1] + w[2] * p[2];
  const bool flip = det < 0.0;
  if (flip) {
    det = -det;
    ub = -ub;
  }
  const double slack2 = tol2 * det * det;
  const bool farB = ub < 0.0 && ub * ub * nn > slack2 * e22;
  const double q[3] = {w[1] * e1[2] - w[2] * e1[1], w[2] * e1[0] - w[0] * e1[2], w[0] * e1[1] - w[1] * e1[0]};
  double vb = iD[0] * q[0] + iD[1] * q[1] + iD[2] * q[2];
  if (flip) vb = -vb;
  const double ab = det - ub - vb;
  const double f[3] = {e2[0] - e1[0], e2[1] - e1[1], e2[2] - e1[2]};
  const double e33 = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
  const bool farC = vb < 0.0 && vb * vb * nn > slack2 * e11;
  const bool farA = ab < 0.0 && ab * ab * nn > slack2 * e33;
  LaneVerdict v;
  v.general = !nearPlane && !degenerate;
  v.refused = v.general && (farB || farC || farA);
  return v;
}

TEST(KVXPolyFastMeshRayPairFilter, LaneBitsAreTheScalarRefusals) {
  double previous[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  long handed = 0, refused = 0, kept = 0;
  kvxtest::ForEachRayTriangleCase([&](const kvxtest::RayTriangleCase& iCase) {
    const double *p = iCase.corners, *o = iCase.origin, *d = iCase.direction;
    const int q = iCase.index;
    const KVXPolyFastMeshRayPairFilter filter(o, d, iCase.tolerance);
    const double* orders[2][2] = {{p, previous}, {previous, p}};
    for (const auto& lanes : orders) {
      KVXPolyFastMeshRayPairFilter::Pair pair;
      filter.Run(lanes[0], lanes[1], pair);
      for (int lane = 0; lane < 2; ++lane) {
        const LaneVerdict v = ScalarVerdict(o, d, lanes[lane], iCase.tolerance);
        ASSERT_EQ(v.general, ((pair.general >> lane) & 1u) != 0) << "case " << q << ", lane " << lane;
        ASSERT_EQ(!v.refused, ((pair.may >> lane) & 1u) != 0) << "case " << q << ", lane " << lane;
        handed += !v.general;
        refused += v.refused;
        kept += v.general && !v.refused;
      }
      ASSERT_EQ(0u, pair.may & ~3u) << "case " << q;
      ASSERT_EQ(0u, pair.general & ~3u) << "case " << q;
    }
    for (int k = 0; k < 9; ++k) previous[k] = p[k];
  });
  // Each verdict is reached often: refused, kept on the general path, and
  // handed to the test.
  EXPECT_GT(refused, 1000);
  EXPECT_GT(kept, 1000);
  EXPECT_GT(handed, 1000);
}

}  // namespace
