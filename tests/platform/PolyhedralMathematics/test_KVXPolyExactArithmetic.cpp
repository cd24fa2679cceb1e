/*
 * Checks snapping to a power-of-two grid and the sign predicates built on top of it. The snapping
 * tests compare results with properties that can be read off in doubles, while the orientation,
 * colinearity and vertical-ray tests take their expected answers from exact rational arithmetic.
 * Generators place points on or within a hair of a degenerate position, where rounding could flip
 * a sign. The same inputs go to a gridded and a floating object, since a predicate's answer must
 * not depend on the mode.
 */
#include "KVXPolyExactArithmetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "KVXExactReference.h"

namespace {

using P = KVXMathPoint;

// ---------------------------------------------------------------------------
// Grid and snapping

TEST(KVXPolyExactArithmeticGrid, ModesAndLimits) {
  const KVXPolyExactArithmetic floating;
  EXPECT_EQ(floating.GetMode(), 2);
  EXPECT_FALSE(floating.IsGridded());
  EXPECT_EQ(floating.GetGridStep(), 0.0);
  double v = 0.1234567;
  floating.Grid(v);
  EXPECT_EQ(v, 0.1234567);

  // The largest coordinate is 2^24 steps: 2^24 * 2^-20 = 16. A float has a 24-bit significand, so
  // each multiple up to that bound fits it exactly.
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -20);
  EXPECT_EQ(grid.GetMode(), 0);
  EXPECT_EQ(grid.GetGridStep(), std::ldexp(1.0, -20));
  EXPECT_EQ(grid.GetMaximumCoordinate(), 16.0f);
  // The largest coordinate is itself a grid value, in float and double.
  float m = grid.GetMaximumCoordinate();
  grid.Grid(m);
  EXPECT_EQ(m, 16.0f);

  // An exponent that is too large is lowered to the limit instead of being refused, which keeps
  // the largest coordinate finite as a float.
  const KVXPolyExactArithmetic clamped(KVXPolyExactArithmetic::GridMode, 1000);
  EXPECT_EQ(clamped.GetStepExponent(), KVXPolyExactArithmetic::MaxStepExponent);
  EXPECT_TRUE(std::isfinite(clamped.GetMaximumCoordinate()));
}

TEST(KVXPolyExactArithmeticGrid, SnapsToNearestMonotoneIdempotent) {
  // The ends are float limits: 2^-149 is the smallest positive float, and with step 2^103 the
  // largest coordinate is 2^127, still a finite float.
  for (int exponent : {-149, -60, -20, 0, 7, 103}) {
    SCOPED_TRACE(exponent);
    const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, exponent);
    const double h = grid.GetGridStep();
    const double maximum = grid.GetMaximumCoordinate();
    std::mt19937_64 rng(static_cast<unsigned>(exponent + 1000));
    std::uniform_real_distribution<double> any(-1.1, 1.1);
    std::vector<double> values;
    // The factor reaches 1.1, so some values fall outside the grid and exercise clamping as well
    // as rounding.
    for (int i = 0; i < 2000; ++i) values.push_back(any(rng) * maximum);
    // Exact half steps and their neighbours probe the ties.
    for (int k = -5; k <= 5; ++k) {
      const double tie = (k + 0.5) * h;
      values.insert(values.end(), {tie, std::nextafter(tie, 1e300), std::nextafter(tie, -1e300)});
    }
    values.insert(values.end(), {0.0, -0.0, maximum, -maximum, 2 * maximum, -1e300, 1e300});
    // The monotonicity check compares each result only with the one before it, so the inputs must
    // be in ascending order.
    std::sort(values.begin(), values.end());
    double previous = -INFINITY;
    for (double x : values) {
      double g = x;
      grid.Grid(g);
      EXPECT_LE(previous, g) << "not monotone at " << x;
      previous = g;
      double again = g;
      grid.Grid(again);
      EXPECT_EQ(again, g) << "not idempotent at " << x;
      EXPECT_TRUE(grid.IsOnGrid(g));
      EXPECT_LE(std::fabs(g), maximum);
      // Values past the maximum are clamped and may move by far more than half a step, so the
      // nearest-value bound holds only inside the range.
      if (std::fabs(x) <= maximum) {
        // Nearest: no grid value closer (ties go to the even multiple).
        EXPECT_LE(std::fabs(g - x), 0.5 * h) << x;
        // On an exact tie the multiple must be even: 0.5 h goes to 0 and 1.5 h goes to 2 h.
        if (std::fabs(g - x) == 0.5 * h) {
          EXPECT_EQ(std::fmod(g / h, 2.0), 0.0) << x;
        }
      }
      // The float detour is lossless on grid values.
      float f = static_cast<float>(g);
      EXPECT_EQ(static_cast<double>(f), g);
      grid.Grid(f);
      EXPECT_EQ(static_cast<double>(f), g);
    }
  }
}

TEST(KVXPolyExactArithmeticGrid, FloatSnapAndPoints) {
  // With a step of 1/16, 0.53 is 8.48 steps and snaps to 8 (0.5), -0.47 is -7.52 steps and snaps
  // to -8 (-0.5), and 1/3 is 5.33 steps and snaps to 5 (0.3125).
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -4);
  float f = 0.53f;
  grid.Grid(f);
  EXPECT_EQ(f, 0.5f);
  KVXMathPoint p(0.53, -0.47, 1.0 / 3.0);
  grid.Normalize(p);
  EXPECT_EQ(p, KVXMathPoint(0.5, -0.5, 0.3125));
  KVXMathPoint2D q(0.03, -0.03);
  grid.Normalize(q);
  EXPECT_EQ(q.GetX(), 0.0);
  EXPECT_EQ(q.GetY(), 0.0);
  EXPECT_FALSE(std::signbit(q.GetY()));  // no negative zero on the grid
  // The coordinates come back as whole step counts. 0.51 is 8.16 steps, so the later call has to
  // fail, and it must not overwrite the counts already stored.
  std::int64_t k[3] = {7, 7, 7};
  EXPECT_TRUE(grid.GetGridCoordinates(p, k));
  EXPECT_EQ(k[0], 8);
  EXPECT_EQ(k[1], -8);
  EXPECT_EQ(k[2], 5);
  EXPECT_FALSE(grid.GetGridCoordinates(KVXMathPoint(0.51, 0, 0), k));
  EXPECT_EQ(k[0], 8);  // untouched on failure
  EXPECT_FALSE(grid.IsOnGrid(std::nan("")));
  double nan = std::nan("");
  grid.Grid(nan);
  EXPECT_TRUE(std::isnan(nan));
}

// ---------------------------------------------------------------------------
// Orientation against exact rational evaluation

struct Quad {
  P a, b, c, d;
};

// Four points of which the last lies on the plane of the first three (in grid
// units, so exactly) and is then moved by at most one grid step.
std::vector<Quad> NearCoplanarGridQuads(const KVXPolyExactArithmetic& grid, unsigned seed, int count) {
  // Works in whole grid steps so that the coplanar point carries no rounding. The base point stays
  // within 2^22 steps and each edge component within 2^20; with weights up to 3, d reaches at most
  // 10 * 2^20 + 1 steps, below the grid's limit of 2^24.
  std::mt19937_64 rng(seed);
  const double h = grid.GetGridStep();
  const long long range = 1LL << 22;
  std::uniform_int_distribution<long long> coord(-range, range);
  std::uniform_int_distribution<int> small(-3, 3), nudge(-1, 1), axis(0, 2);
  std::vector<Quad> quads;
  while (static_cast<int>(quads.size()) < count) {
    long long a[3], u[3], v[3], d[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = coord(rng);
      u[i] = coord(rng) / 4;
      v[i] = coord(rng) / 4;
    }
    const int s = small(rng), t = small(rng);
    for (int i = 0; i < 3; ++i) d[i] = a[i] + s * u[i] + t * v[i];
    // About a third of the nudges are 0 and leave d exactly on the plane; these supply the zeros
    // that the caller counts.
    d[axis(rng)] += nudge(rng);
    auto pt = [&](const long long* k) { return P(k[0] * h, k[1] * h, k[2] * h); };
    const long long b[3] = {a[0] + u[0], a[1] + u[1], a[2] + u[2]};
    const long long c[3] = {a[0] + v[0], a[1] + v[1], a[2] + v[2]};
    quads.push_back({pt(a), pt(b), pt(c), pt(d)});
  }
  return quads;
}

// Doubles off any grid: the fourth point is computed on the plane in floating
// point (so it misses it by a rounding error), then nudged by a few ulps.
std::vector<Quad> NearCoplanarFloatingQuads(unsigned seed, int count) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> coord(-1.0, 1.0), weight(-2.0, 2.0);
  std::uniform_int_distribution<int> ulps(-2, 2), axis(0, 2);
  std::vector<Quad> quads;
  while (static_cast<int>(quads.size()) < count) {
    const P a(coord(rng), coord(rng), coord(rng)), b(coord(rng), coord(rng), coord(rng)),
        c(coord(rng), coord(rng), coord(rng));
    const double s = weight(rng), t = weight(rng);
    P d = a + (b - a) * s + (c - a) * t;
    const int n = ulps(rng), ax = axis(rng);
    // Each pass moves one ulp, so n = -2 lowers the coordinate twice. With these ranges no
    // coordinate of d exceeds about 9 in size, so the targets 10 and -10 always lie on the
    // intended side.
    for (int i = 0; i < std::abs(n); ++i) d[ax] = std::nextafter(d[ax], n > 0 ? 10.0 : -10.0);
    quads.push_back({a, b, c, d});
  }
  return quads;
}

// Same sign convention as the exact predicate, but evaluated in plain doubles; it serves only to
// show that the inputs are hard.
int Orientation3DNaive(const Quad& q) {
  const double v = ((q.b - q.a) ^ (q.c - q.a)) * (q.d - q.a);
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

TEST(KVXPolyExactArithmeticOrientation, Orientation3DMatchesExactOnNearDegenerateSets) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -18);
  const KVXPolyExactArithmetic floating;
  struct Case {
    const char* name;
    std::vector<Quad> quads;
  };
  const std::vector<Case> cases = {{"grid points", NearCoplanarGridQuads(grid, 1, 3000)},
                                   {"unsnapped doubles", NearCoplanarFloatingQuads(2, 3000)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int zeros = 0, naiveWrong = 0;
    for (const Quad& q : c.quads) {
      const int expected = kvxref::Orient3D(q.a, q.b, q.c, q.d);
      ASSERT_EQ(grid.Orientation3D(q.a, q.b, q.c, q.d), expected);
      // Both identities must hold exactly, zeros included; a sign guessed from a rounded
      // determinant could break them when the arguments are reordered.
      ASSERT_EQ(floating.Orientation3D(q.a, q.b, q.c, q.d), expected);
      // Antisymmetric under a swap, invariant under a cyclic shift of (a, b, c).
      ASSERT_EQ(floating.Orientation3D(q.b, q.a, q.c, q.d), -expected);
      ASSERT_EQ(grid.Orientation3D(q.b, q.c, q.a, q.d), expected);
      zeros += expected == 0;
      naiveWrong += Orientation3DNaive(q) != expected;
    }
    // The sets are degenerate enough to matter: exact zeros on the grid, and
    // signs that a plain double determinant gets wrong off it.
    if (std::string(c.name) == "grid points") {
      EXPECT_GT(zeros, 100);
    } else {
      EXPECT_GT(naiveWrong, 100);
    }
  }
}

TEST(KVXPolyExactArithmeticOrientation, SignConventions) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, 0);
  const P a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  // Counter-clockwise in xy: above the plane is positive.
  EXPECT_EQ(grid.Orientation2D(a, b, c), 1);
  EXPECT_EQ(grid.Orientation3D(a, b, c, P(0.25, 0.25, 1)), 1);
  EXPECT_EQ(grid.Orientation3D(a, b, c, P(5, 7, -1)), -1);
  EXPECT_EQ(grid.Orientation3D(a, b, c, P(5, 7, 0)), 0);
  EXPECT_EQ(grid.Orientation3D(a, c, b, P(0.25, 0.25, 1)), -1);
  // Going up the y axis and then to the x axis turns clockwise: 0 * 0 - 1 * 1 = -1.
  EXPECT_EQ(grid.Orientation2D(KVXMathPoint2D(0, 0), KVXMathPoint2D(0, 1), KVXMathPoint2D(1, 0)), -1);
  // Non-finite input answers 0.
  EXPECT_EQ(grid.Orientation3D(a, b, c, P(NAN, 0, 1)), 0);
  EXPECT_EQ(grid.Orientation2D(a, b, P(INFINITY, 1, 0)), 0);
}

TEST(KVXPolyExactArithmeticOrientation, Orientation2DAndColinearityOnNearlyColinearTriples) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -20);
  const KVXPolyExactArithmetic floating;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coord(-3.0, 3.0), weight(-2.0, 3.0);
  std::uniform_int_distribution<int> ulps(-1, 1), step(-1, 1);
  int zeros = 0;
  for (int i = 0; i < 4000; ++i) {
    P a(coord(rng), coord(rng), coord(rng)), b(coord(rng), coord(rng), coord(rng));
    const bool onGrid = i % 2 == 0;
    if (onGrid) {
      grid.Normalize(a);
      grid.Normalize(b);
    }
    P c;
    if (onGrid) {
      // An exact multiple along the line (in grid units), then one step off.
      const int m = static_cast<int>(weight(rng) * 4);
      // m runs from about -7 to 11, so c can leave the grid's range of 16 and be clamped off the
      // line. That does no harm, because the expected values are computed from the final c.
      c = a + (b - a) * static_cast<double>(m);
      grid.Normalize(c);
      c[i % 3] += step(rng) * grid.GetGridStep();
    } else {
      c = a + (b - a) * weight(rng);
      // A draw of 0 aims at -10 just as -1 does, so c is moved by an ulp even then.
      c[i % 3] = std::nextafter(c[i % 3], ulps(rng) > 0 ? 10.0 : -10.0);
    }
    // Sees only x and y. When the nudge falls on z this can still be 0 while the three points are
    // no longer colinear in space, hence the separate cross product below.
    const int expected = kvxref::Orient2D(a.GetX(), a.GetY(), b.GetX(), b.GetY(), c.GetX(), c.GetY());
    ASSERT_EQ(grid.Orientation2D(a, b, c), expected);
    ASSERT_EQ(floating.Orientation2D(KVXMathPoint2D(a.GetX(), a.GetY()), KVXMathPoint2D(b.GetX(), b.GetY()),
                                     KVXMathPoint2D(c.GetX(), c.GetY())),
              expected);
    const kvxref::V3 ra = kvxref::V3::Of(a), rb = kvxref::V3::Of(b), rc = kvxref::V3::Of(c);
    const bool colinear = kvxref::Cross(rb - ra, rc - ra).IsZero();
    ASSERT_EQ(grid.AreColinear(a, b, c), colinear);
    ASSERT_EQ(floating.AreColinear(a, b, c), colinear);
    zeros += colinear;
  }
  EXPECT_GT(zeros, 200);
  // Two equal points are colinear with anything.
  EXPECT_TRUE(floating.AreColinear(P(1, 2, 3), P(1, 2, 3), P(-4, 0.1, 9)));
  EXPECT_TRUE(floating.AreColinear(KVXMathPoint2D(1, 2), KVXMathPoint2D(3, 4), KVXMathPoint2D(5, 6)));
}

TEST(KVXPolyExactArithmeticOrientation, CompareLeftRight) {
  const KVXPolyExactArithmetic a;
  struct Case {
    KVXMathPoint2D p, q;
    int expected;
  };
  // x decides first, then y, then z for points in space; -1 means the first point comes earlier.
  // Zeros of either sign count as equal.
  const Case cases[] = {{{0, 0}, {1, -5}, -1}, {{1, 0}, {1, 2}, -1}, {{1, 2}, {1, 2}, 0}, {{2, 0}, {1, 9}, 1},
                        {{1, 3}, {1, 2}, 1},   {{-0.0, 0}, {0.0, 0}, 0}};
  for (const Case& c : cases) EXPECT_EQ(a.CompareLeftRight(c.p, c.q), c.expected);
  EXPECT_EQ(a.CompareLeftRight(P(1, 2, 3), P(1, 2, 4)), -1);
  EXPECT_EQ(a.CompareLeftRight(P(1, 2, 3), P(1, 2, 3)), 0);
  EXPECT_EQ(a.CompareLeftRight(P(1, 3, 0), P(1, 2, 9)), 1);
}

// Height of the plane of t at (p.x, p.y), exactly.
kvxref::Rational HeightAt(const P t[3], const P& p) {
  // Requires a plane that is not vertical, since n.z is the divisor; p's own z is ignored. For
  // (0,0,0), (1,0,1), (0,1,0) the normal is (-1, 0, 1), so at x = 0.25 the height is 0 - (-0.25) /
  // 1 = 0.25.
  const kvxref::V3 a = kvxref::V3::Of(t[0]), b = kvxref::V3::Of(t[1]), c = kvxref::V3::Of(t[2]);
  const kvxref::V3 n = kvxref::Cross(b - a, c - a);
  const kvxref::Rational dx = kvxref::Rational::FromDouble(p.GetX()) - a.x;
  const kvxref::Rational dy = kvxref::Rational::FromDouble(p.GetY()) - a.y;
  return a.z - (n.x * dx + n.y * dy) / n.z;
}

TEST(KVXPolyExactArithmeticOrientation, CompareTrianglesAlongVerticalRay) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -16);
  const KVXPolyExactArithmetic floating;
  // Table: two triangles under p.
  const P p(0.25, 0.25, 10);
  const P low[3] = {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)};
  const P high[3] = {P(0, 0, 1), P(0, 1, 1), P(1, 0, 1)};  // clockwise: orientation must not matter
  const P tilted[3] = {P(0, 0, 0), P(1, 0, 1), P(0, 1, 0)};  // height 0.25 at p
  const P vertical[3] = {P(0, 0, 0), P(1, 1, 0), P(0, 0, 1)};
  // The result is 1 when the second triangle's plane is higher at p, and -1 when it is lower. It
  // is 0 when the heights agree, as for low and tilted at x = 0, or when a triangle is vertical
  // and has no single height.
  EXPECT_EQ(grid.CompareTrianglesAlongVerticalRay(p, low, high), 1);
  EXPECT_EQ(grid.CompareTrianglesAlongVerticalRay(p, high, low), -1);
  EXPECT_EQ(grid.CompareTrianglesAlongVerticalRay(p, low, tilted), 1);
  EXPECT_EQ(grid.CompareTrianglesAlongVerticalRay(P(0, 0.5, 3), low, tilted), 0);
  EXPECT_EQ(grid.CompareTrianglesAlongVerticalRay(p, low, vertical), 0);

  // Random planes that cross near the query point, on and off the grid,
  // against exact heights.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> coord(-4.0, 4.0), tiny(-1e-6, 1e-6);
  int ties = 0;
  for (int i = 0; i < 1500; ++i) {
    // q need not lie over either triangle; the heights compared are those of the full planes.
    P t1[3], t2[3], q(coord(rng), coord(rng), 5.0);
    for (int k = 0; k < 3; ++k) {
      t1[k] = P(coord(rng), coord(rng), coord(rng));
      t2[k] = t1[k];
      t2[k][2] += (i % 3 == 0) ? 0.0 : tiny(rng);  // same plane, or nearly
    }
    if (i % 2 == 0) {
      // The step 2^-16 is about 1.5e-5, so offsets below 1e-6 usually vanish in snapping and add
      // further ties.
      for (int k = 0; k < 3; ++k) {
        grid.Normalize(t1[k]);
        grid.Normalize(t2[k]);
      }
      grid.Normalize(q);
    }
    const int o1 = floating.Orientation2D(t1[0], t1[1], t1[2]), o2 = floating.Orientation2D(t2[0], t2[1], t2[2]);
    int expected = 0;
    // A zero xy orientation means a vertical plane, for which HeightAt would divide by zero; such
    // pairs are expected to give 0.
    if (o1 != 0 && o2 != 0) expected = Compare(HeightAt(t2, q), HeightAt(t1, q));
    ASSERT_EQ(grid.CompareTrianglesAlongVerticalRay(q, t1, t2), expected) << i;
    ASSERT_EQ(floating.CompareTrianglesAlongVerticalRay(q, t1, t2), expected) << i;
    ties += expected == 0;
  }
  EXPECT_GT(ties, 100);
}

}  // namespace
