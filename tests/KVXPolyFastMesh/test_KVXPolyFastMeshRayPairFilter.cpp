#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
