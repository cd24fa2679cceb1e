#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KVXPolyTriangleBoxIntersector.h"

namespace {

using P = KVXMathPoint;

struct Case {
  const char* name;
  P a, b, c;
  double tolerance;
  bool expected;
};

// The unit box [0, 1]^3 throughout.
const double kUnit[3][2] = {{0, 1}, {0, 1}, {0, 1}};

TEST(KVXPolyTriangleBoxIntersector, SeparatingAxes) {
  const Case cases[] = {
      {"inside", {0.2, 0.2, 0.2}, {0.8, 0.2, 0.2}, {0.2, 0.8, 0.2}, 0, true},
      {"beyond x", {1.5, 0, 0}, {2, 1, 0}, {1.5, 0, 1}, 0, false},
      {"below z", {0, 0, -2}, {1, 0, -2}, {0, 1, -1.5}, 0, false},
      {"crosses a face", {0.5, 0.5, 0.5}, {2, 0.5, 0.5}, {0.5, 2, 0.5}, 0, true},
      {"box inside a large triangle", {-10, -10, 0.5}, {10, -10, 0.5}, {0, 10, 0.5}, 0, true},
      // Its box overlaps the unit box, its plane cuts it, but a side's cross
      // axis separates it from the corner (1, 1, *).
      {"cut off by a side", {0.9, 1.3, 0.5}, {1.3, 0.9, 0.5}, {1.3, 1.3, 0.5}, 0, false},
      {"side axis, close", {0.9, 1.3, 0}, {1.3, 0.9, 0}, {1.3, 1.3, 1}, 0, false},
      {"side axis, through the corner", {0.75, 1.25, 0.5}, {1.25, 0.75, 0.5}, {1.5, 1.5, 0.5}, 0, true},
      // Only the plane separates: x + y + z = 3.3 misses the box, whose
      // corner (1, 1, 1) has x + y + z = 3.
      {"plane separates", {3.3, 0, 0}, {0, 3.3, 0}, {0, 0, 3.3}, 0, false},
      {"plane through the corner", {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, 0, true},
      {"vertex on a face", {1, 0.5, 0.5}, {2, 0.5, 0.5}, {2, 0.6, 0.5}, 0, true},
      {"side on an edge", {1, 1, -1}, {1, 1, 2}, {2, 2, 0}, 0, true},
      {"segment through", {-1, -1, -1}, {2, 2, 2}, {3, 3, 3}, 0, true},
      {"segment past a corner", {1.5, 0, 0.5}, {0, 1.5, 0.5}, {3, -1.5, 0.5}, 0, true},
      {"segment missing", {1.5, 0.7, 0.5}, {0.7, 1.5, 0.5}, {2.3, -0.1, 0.5}, 0, false},
      {"point inside", {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, 0, true},
      {"point outside", {1.5, 0.5, 0.5}, {1.5, 0.5, 0.5}, {1.5, 0.5, 0.5}, 0, false},
      {"gap of 0.5, tolerance 0.5", {1.5, 0, 0}, {1.5, 1, 0}, {1.5, 0, 1}, 0.5, true},
      {"gap of 0.5, tolerance 0.49", {1.5, 0, 0}, {1.5, 1, 0}, {1.5, 0, 1}, 0.49, false},
      {"negative tolerance shrinks", {0.95, 0.5, 0.5}, {0.97, 0.5, 0.5}, {0.96, 0.6, 0.5}, -0.1, false},
      {"negative tolerance, still inside", {0.5, 0.5, 0.5}, {0.6, 0.5, 0.5}, {0.5, 0.6, 0.5}, -0.1, true},
      {"negative tolerance empties the box", {0.5, 0.5, 0.5}, {0.6, 0.5, 0.5}, {0.5, 0.6, 0.5}, -0.6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every vertex order and orientation gives the same answer.
    const P v[3] = {c.a, c.b, c.c};
    const int orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    for (const auto& o : orders)
      EXPECT_EQ(KVXPolyTriangleBoxIntersector::Intersects(v[o[0]], v[o[1]], v[o[2]], kUnit, c.tolerance), c.expected);
  }
}

TEST(KVXPolyTriangleBoxIntersector, NonFiniteInputIsRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const P in(0.5, 0.5, 0.5), in2(0.6, 0.5, 0.5);
  EXPECT_FALSE(KVXPolyTriangleBoxIntersector::Intersects(in, in2, P(nan, 0.5, 0.5), kUnit, 0));
  EXPECT_FALSE(KVXPolyTriangleBoxIntersector::Intersects(in, in2, P(0.5, inf, 0.5), kUnit, 0));
  EXPECT_FALSE(KVXPolyTriangleBoxIntersector::Intersects(in, in2, in, kUnit, nan));
  EXPECT_FALSE(KVXPolyTriangleBoxIntersector::Intersects(in, in2, in, kUnit, inf));
  const double nanBox[3][2] = {{0, nan}, {0, 1}, {0, 1}};
  EXPECT_FALSE(KVXPolyTriangleBoxIntersector::Intersects(in, in2, in, nanBox, 0));
  EXPECT_FALSE(KVXPolyTriangleBoxIntersector::Intersects(in, in2, in, KVXMathBox(), 0));
  EXPECT_TRUE(KVXPolyTriangleBoxIntersector::Intersects(in, in2, in, KVXMathBox(P(0, 0, 0), P(1, 1, 1)), 0));
}

// Decisions that rounded double arithmetic gets wrong: the box corner
// (h, h, h) and the plane x + y + z = A of the triangle (A, 0, 0), (0, A, 0),
// (0, 0, A), with A = fl(3 h).
TEST(KVXPolyTriangleBoxIntersector, ExactOnTheDoublesGiven) {
  {
    // h = 0.125: A = 0.375 exactly, the plane passes through the corner.
    const double h = 0.125, a = 3 * h;
    const double box[3][2] = {{0, h}, {0, h}, {0, h}};
    EXPECT_TRUE(KVXPolyTriangleBoxIntersector::Intersects(P(a, 0, 0), P(0, a, 0), P(0, 0, a), box, 0));
  }
  {
    // h = fl(0.1): fl(3 h) exceeds 3 h by about 2.8e-17, so the plane clears
    // the corner by that much and the box is missed.
    const double h = 0.1, a = 3 * h;
    ASSERT_GT(a, 0.3);
    const double box[3][2] = {{0, h}, {0, h}, {0, h}};
    EXPECT_FALSE(KVXPolyTriangleBoxIntersector::Intersects(P(a, 0, 0), P(0, a, 0), P(0, 0, a), box, 0));
    EXPECT_TRUE(KVXPolyTriangleBoxIntersector::Intersects(P(a, 0, 0), P(0, a, 0), P(0, 0, a), box, 1e-15));
  }
  {
    // A side through a box edge at large offsets: the segment from
    // (X, X + 1, .) to (X + 1, X, .) passes through (X + 0.5, X + 0.5, .),
    // the box corner, exactly; one ulp further out it misses.
    const double x = 1e8;
    const double box[3][2] = {{x - 1, x + 0.5}, {x - 1, x + 0.5}, {0, 1}};
    EXPECT_TRUE(KVXPolyTriangleBoxIntersector::Intersects(P(x, x + 1, 0.5), P(x + 1, x, 0.5), P(x + 2, x + 2, 0.5),
                                                          box, 0));
    const double shift = std::nextafter(x + 1, 2 * x) - (x + 1);
    EXPECT_FALSE(KVXPolyTriangleBoxIntersector::Intersects(P(x, x + 1 + shift, 0.5), P(x + 1 + shift, x, 0.5),
                                                           P(x + 2, x + 2, 0.5), box, 0));
  }
}

// Integer points of about 2^40 with differences of about 2^30: products of
// differences do not fit a double, and a box corner lying exactly on the
// triangle's plane has to be found on it, not a rounding error away.
TEST(KVXPolyTriangleBoxIntersector, CornerOnThePlaneAtLargeCoordinates) {
  std::mt19937_64 rng(23);
  auto randomPoint = [&](double base) {
    const auto r = [&] { return static_cast<double>(static_cast<std::int64_t>(rng() % (1ull << 30)) * 4); };
    return P(base + r(), base + r(), base + r());
  };
  int rounds = 0;
  for (int attempt = 0; attempt < 10000 && rounds < 300; ++attempt) {
    const double base = std::ldexp(1.0, 40);
    const P a = randomPoint(base), b = randomPoint(base), c = randomPoint(base);
    using I = __int128;
    const I r[3] = {I(b[0] - a[0]), I(b[1] - a[1]), I(b[2] - a[2])};
    const I t[3] = {I(c[0] - a[0]), I(c[1] - a[1]), I(c[2] - a[2])};
    const I n[3] = {r[1] * t[2] - r[2] * t[1], r[2] * t[0] - r[0] * t[2], r[0] * t[1] - r[1] * t[0]};
    if (!(n[0] > 0 && n[1] > 0 && n[2] > 0)) continue;
    ++rounds;
    // Inside the triangle and exactly on its plane (all differences are
    // multiples of 4).
    const P q(a[0] + (b[0] - a[0]) / 4 + (c[0] - a[0]) / 4, a[1] + (b[1] - a[1]) / 4 + (c[1] - a[1]) / 4,
              a[2] + (b[2] - a[2]) / 4 + (c[2] - a[2]) / 4);
    const double span = std::ldexp(1.0, 35);
    const double touching[3][2] = {{q[0] - span, q[0]}, {q[1] - span, q[1]}, {q[2] - span, q[2]}};
    const double below[3][2] = {{q[0] - span, q[0] - 1}, {q[1] - span, q[1] - 1}, {q[2] - span, q[2] - 1}};
    ASSERT_TRUE(KVXPolyTriangleBoxIntersector::Intersects(a, b, c, touching, 0)) << "attempt " << attempt;
    ASSERT_FALSE(KVXPolyTriangleBoxIntersector::Intersects(a, b, c, below, 0)) << "attempt " << attempt;
    ASSERT_TRUE(KVXPolyTriangleBoxIntersector::Intersects(a, b, c, below, 1)) << "attempt " << attempt;
  }
  EXPECT_EQ(rounds, 300);
}

// A reference by clipping the triangle against the box's six planes: safe
// answers only, away from touching.
std::vector<P> Clip(std::vector<P> poly, const double box[3][2]) {
  for (int k = 0; k < 3 && !poly.empty(); ++k) {
    for (int side = 0; side < 2 && !poly.empty(); ++side) {
      std::vector<P> out;
      auto inside = [&](const P& p) { return side == 0 ? p[k] >= box[k][0] : p[k] <= box[k][1]; };
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const P& s = poly[i];
        const P& e = poly[(i + 1) % poly.size()];
        const double bound = box[k][side];
        if (inside(e)) {
          if (!inside(s)) {
            const double t = (bound - s[k]) / (e[k] - s[k]);
            out.push_back(s + (e - s) * t);
          }
          out.push_back(e);
        } else if (inside(s)) {
          const double t = (bound - s[k]) / (e[k] - s[k]);
          out.push_back(s + (e - s) * t);
        }
      }
      poly.swap(out);
    }
  }
  return poly;
}

TEST(KVXPolyTriangleBoxIntersector, AgreesWithClippingAwayFromContact) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> coord(-1.0, 2.0), size(0.01, 1.5);
  int decided = 0;
  for (int round = 0; round < 20000; ++round) {
    const P c(coord(rng), coord(rng), coord(rng));
    const double s = size(rng);
    std::uniform_real_distribution<double> offset(-s, s);
    const P a(c[0] + offset(rng), c[1] + offset(rng), c[2] + offset(rng));
    const P b(c[0] + offset(rng), c[1] + offset(rng), c[2] + offset(rng));
    const P d(c[0] + offset(rng), c[1] + offset(rng), c[2] + offset(rng));
    const double margin = 1e-7;
    const double shrunk[3][2] = {{margin, 1 - margin}, {margin, 1 - margin}, {margin, 1 - margin}};
    const double grown[3][2] = {{-margin, 1 + margin}, {-margin, 1 + margin}, {-margin, 1 + margin}};
    const bool surelyIn = !Clip({a, b, d}, shrunk).empty();
    const bool surelyOut = Clip({a, b, d}, grown).empty();
    if (!surelyIn && !surelyOut) continue;
    ++decided;
    ASSERT_EQ(KVXPolyTriangleBoxIntersector::Intersects(a, b, d, kUnit, 0), surelyIn) << "round " << round;
  }
  EXPECT_GT(decided, 19000);
}

}  // namespace
