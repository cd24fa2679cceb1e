#include "KVXPolyConstruction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "KVXExactReference.h"
#include "KVXPolyExactArithmetic.h"

namespace {

using P = KVXMathPoint;
using kvxref::Rational;
using kvxref::V3;

bool IsOdd(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits & 1u;
}

// r is the exact value x, or the neighbour of x whose last bit is 1.
::testing::AssertionResult RoundedToOdd(double r, const Rational& x) {
  if (Rational::FromDouble(r) == x) return ::testing::AssertionSuccess();
  const double inf = std::numeric_limits<double>::infinity();
  if (!IsOdd(r)) return ::testing::AssertionFailure() << r << " is inexact and even";
  if (Compare(Rational::FromDouble(std::nextafter(r, -inf)), x) >= 0 ||
      Compare(Rational::FromDouble(std::nextafter(r, inf)), x) <= 0)
    return ::testing::AssertionFailure() << r << " is not next to the exact value";
  return ::testing::AssertionSuccess();
}

// g is the grid value nearest to x (ties to the even multiple of the step).
::testing::AssertionResult NearestGridValue(double g, const Rational& x, double step) {
  const Rational distance = Rational::FromDouble(g) - x;
  const Rational half = Rational::FromDouble(0.5 * step);
  const int c = Compare(distance.Sign() < 0 ? Rational(0) - distance : distance, half);
  if (c > 0) return ::testing::AssertionFailure() << g << " is more than half a step away";
  if (c == 0 && std::fmod(g / step, 2.0) != 0.0) return ::testing::AssertionFailure() << g << " is an odd tie";
  return ::testing::AssertionSuccess();
}

V3 PointOnSegment(const P& a, const P& b, const Rational& t) {
  const V3 ra = V3::Of(a), rb = V3::Of(b);
  return ra + (rb - ra) * t;
}

void ExpectExactlyRounded(const KVXPolyExactArithmetic& grid, const P& got, const V3& exact) {
  P snapped = got;
  grid.Normalize(snapped);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(RoundedToOdd(got[i], exact[i])) << "coordinate " << i;
    // Beyond the grid's largest coordinate Grid clamps (lines that meet far
    // outside the pieces).
    const bool inRange = Compare(exact[i], Rational::FromDouble(grid.GetMaximumCoordinate())) <= 0 &&
                         Compare(exact[i], Rational::FromDouble(-grid.GetMaximumCoordinate())) >= 0;
    if (grid.IsGridded() && inRange) {
      EXPECT_TRUE(NearestGridValue(snapped[i], exact[i], grid.GetGridStep())) << "coordinate " << i;
    }
  }
}

// A segment through a tilted plane whose exact crossing lies 2^-41 beyond the
// midpoint k + 1/2 of two grid values: the nearest double is the midpoint
// itself, so rounding to nearest and then snapping (ties to even) would give
// k; the nearest grid value is k + 1.
TEST(KVXPolyConstruction, NearTieLandsOnTheNearestGridPoint) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, 0);
  const double U = 1048573, V = 1048576, k = 4194304;  // UV even, k even
  for (int above : {1, 0}) {
    SCOPED_TRACE(above ? "just above the midpoint" : "just below the midpoint");
    // Plane x = k + (p_y - U p_z) / (UV + 1) on the x axis, with p_y - U p_z = UV/2 + above.
    // q - p = (0, U, 1), r - p = (1, -1, V): normal (UV + 1, 1, -U).
    const P p(k, above, -V / 2), q(k, above + U, -V / 2 + 1), r(k + 1, above - 1, V / 2);
    const P a(0, 0, 0), b(16777216, 0, 0);
    P x;
    ASSERT_EQ(KVXPolyConstruction::ConstructIntersection(a, b, p, q, r, x), KVX_S_OK);
    const V3 rp = V3::Of(p), rn = kvxref::Cross(V3::Of(q) - rp, V3::Of(r) - rp);
    const Rational sa = kvxref::Dot(rn, V3::Of(a) - rp), sb = kvxref::Dot(rn, V3::Of(b) - rp);
    const V3 exact = PointOnSegment(a, b, sa / (sa - sb));
    ExpectExactlyRounded(grid, x, exact);
    P snapped = x;
    grid.Normalize(snapped);
    EXPECT_EQ(snapped.GetX(), above ? k + 1 : k);
    // Rounding to nearest would have given the midpoint itself.
    EXPECT_EQ(x.GetX(), std::nextafter(k + 0.5, above ? 1e300 : -1e300));
  }
}

TEST(KVXPolyConstruction, SegmentThroughTriangleOnAndOffTheGrid) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -20);
  const KVXPolyExactArithmetic floating;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> coord(-8.0, 8.0);
  int built = 0;
  for (int i = 0; i < 1500; ++i) {
    const bool onGrid = i % 2 == 0;
    const KVXPolyExactArithmetic& arithmetic = onGrid ? grid : floating;
    P pts[5];
    for (P& p : pts) {
      p = P(coord(rng), coord(rng), coord(rng));
      arithmetic.Normalize(p);
    }
    const P &a = pts[0], &b = pts[1], &p = pts[2], &q = pts[3], &r = pts[4];
    const V3 rp = V3::Of(p), rn = kvxref::Cross(V3::Of(q) - rp, V3::Of(r) - rp);
    const Rational sa = kvxref::Dot(rn, V3::Of(a) - rp), sb = kvxref::Dot(rn, V3::Of(b) - rp);
    if ((sa - sb).Sign() == 0) continue;
    P x(-1, -1, -1);
    const KVXResult rc = KVXPolyConstruction::ConstructIntersection(a, b, p, q, r, x);
    const Rational t = sa / (sa - sb);
    const bool within = t.Sign() >= 0 && Compare(t, Rational(1)) <= 0;
    ASSERT_EQ(rc, within ? KVX_S_OK : KVX_S_FALSE) << i;
    ExpectExactlyRounded(arithmetic, x, PointOnSegment(a, b, t));
    ++built;
  }
  EXPECT_GT(built, 1450);
}

TEST(KVXPolyConstruction, SegmentWithSegment) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -20);
  const KVXPolyExactArithmetic floating;
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> coord(-8.0, 8.0), weight(0.0, 1.0);
  for (int i = 0; i < 2000; ++i) {
    // Two crossing segments (a, b) and (c, d) in the plane of a random
    // triangle. On the grid the plane is only roughly kept and coplanarity is
    // decided exactly; off the grid the plane is z = 0, kept exactly by
    // arbitrary doubles (the expansion path).
    const bool onGrid = i % 2 == 0;
    const KVXPolyExactArithmetic& arithmetic = onGrid ? grid : floating;
    P o(coord(rng), coord(rng), coord(rng)), e1(coord(rng), coord(rng), coord(rng)), e2(coord(rng), coord(rng), coord(rng));
    if (!onGrid) {
      o.SetZ(0);
      e1.SetZ(0);
      e2.SetZ(0);
    }
    auto at = [&](double s, double t) {
      P p = o + (e1 - o) * s + (e2 - o) * t;
      arithmetic.Normalize(p);
      return p;
    };
    const P a = at(0, 0), b = at(1, 0), c = at(weight(rng), -0.5), d = at(weight(rng), 0.5);
    P x;
    const KVXResult rc = KVXPolyConstruction::ConstructIntersection(a, b, c, d, x);
    ASSERT_GE(rc, 0) << i;
    const V3 ra = V3::Of(a), u = V3::Of(b) - ra, w = V3::Of(d) - V3::Of(c), z = V3::Of(c) - ra;
    const V3 n = kvxref::Cross(u, w);
    if (kvxref::Orient3D(a, b, c, d) != 0) {
      EXPECT_EQ(rc, KVX_S_FALSE);
      continue;
    }
    // Coplanar: every component of (b - a) x (d - c) that is not 0 gives the
    // same parameter on (a, b).
    int axis = 0;
    while (n[axis].Sign() == 0) ++axis;
    const Rational s = kvxref::Cross(z, w)[axis] / n[axis];
    ExpectExactlyRounded(arithmetic, x, PointOnSegment(a, b, s));
    EXPECT_EQ(rc, KVX_S_OK);
  }
}

TEST(KVXPolyConstruction, SegmentWithPlaneOfAnyNormal) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -20);
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> coord(-8.0, 8.0), unit(-1.0, 1.0);
  for (int i = 0; i < 1000; ++i) {
    P a(coord(rng), coord(rng), coord(rng)), b(coord(rng), coord(rng), coord(rng)), o(coord(rng), coord(rng), coord(rng));
    grid.Normalize(a);
    grid.Normalize(b);
    KVXMathVector n(unit(rng), unit(rng), unit(rng));
    if (i % 3 == 0) n = KVXMathVector(0, 0, 1);  // an axis plane: the integer path
    const V3 rn{Rational::FromDouble(n.GetX()), Rational::FromDouble(n.GetY()), Rational::FromDouble(n.GetZ())};
    const Rational num = kvxref::Dot(rn, V3::Of(o) - V3::Of(a)), den = kvxref::Dot(rn, V3::Of(b) - V3::Of(a));
    if (den.Sign() == 0) continue;
    P x;
    const Rational t = num / den;
    const KVXResult rc = KVXPolyConstruction::ConstructIntersection(a, b, o, n, x);
    ASSERT_EQ(rc, t.Sign() >= 0 && Compare(t, Rational(1)) <= 0 ? KVX_S_OK : KVX_S_FALSE);
    ExpectExactlyRounded(grid, x, PointOnSegment(a, b, t));
  }
}

TEST(KVXPolyConstruction, NoSinglePoint) {
  const P untouched(7, 7, 7);
  struct Case {
    const char* name;
    KVXResult (*run)(P&);
  };
  const Case cases[] = {
      {"parallel segments",
       [](P& x) { return KVXPolyConstruction::ConstructIntersection(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(3, 1, 0), x); }},
      {"a point segment",
       [](P& x) { return KVXPolyConstruction::ConstructIntersection(P(1, 1, 1), P(1, 1, 1), P(0, 1, 0), P(3, 1, 0), x); }},
      {"segment parallel to the triangle",
       [](P& x) {
         return KVXPolyConstruction::ConstructIntersection(P(0, 0, 1), P(1, 0, 1), P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), x);
       }},
      {"degenerate triangle",
       [](P& x) {
         return KVXPolyConstruction::ConstructIntersection(P(0, 0, -1), P(0, 0, 1), P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), x);
       }},
      {"segment in the plane",
       [](P& x) {
         return KVXPolyConstruction::ConstructIntersection(P(0, 0, 0), P(1, 0, 0), P(0, 0, 0), KVXMathVector(0, 0, 1), x);
       }},
      {"NaN",
       [](P& x) {
         return KVXPolyConstruction::ConstructIntersection(P(0, 0, NAN), P(1, 0, 0), P(0, 0, 0), KVXMathVector(1, 0, 0), x);
       }},
      {"infinite normal",
       [](P& x) {
         return KVXPolyConstruction::ConstructIntersection(P(0, 0, 0), P(1, 0, 0), P(0, 0, 0), KVXMathVector(INFINITY, 0, 0),
                                                           x);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P x = untouched;
    EXPECT_EQ(c.run(x), KVX_E_FAIL);
    EXPECT_EQ(x, untouched);
  }
  // Lines that meet outside the pieces, and skew segments.
  P x;
  EXPECT_EQ(KVXPolyConstruction::ConstructIntersection(P(0, 0, 0), P(1, 0, 0), P(3, -1, 0), P(3, 1, 0), x), KVX_S_FALSE);
  EXPECT_EQ(x, P(3, 0, 0));
  EXPECT_EQ(KVXPolyConstruction::ConstructIntersection(P(0, 0, 0), P(4, 0, 0), P(1, -1, 1), P(1, 1, 1), x), KVX_S_FALSE);
  EXPECT_EQ(x, P(1, 0, 0));
  EXPECT_EQ(KVXPolyConstruction::ConstructIntersection(P(0, 0, 0), P(4, 0, 0), P(1, -1, 0), P(1, 1, 0), x), KVX_S_OK);
  EXPECT_EQ(x, P(1, 0, 0));
  // An exact result on the grid comes back exactly.
  EXPECT_EQ(KVXPolyConstruction::ConstructIntersection(P(0, 0, -1), P(0, 0, 3), P(0, 0, 0.5), KVXMathVector(0, 0, 2), x),
            KVX_S_OK);
  EXPECT_EQ(x, P(0, 0, 0.5));
}

}  // namespace
