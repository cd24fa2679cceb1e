#pragma once
// Rays and triangles of every kind for the ray-triangle tests, from one
// seeded stream: rays aimed inside, at the sides and corners (within and
// beyond the tolerance), from either side of the plane, from the plane
// itself, nearly parallel to it, away from it, short segments; needle,
// collinear and repeated-corner triangles; scales from 1e-6 to 1e6; now and
// then a corner or the origin not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "KVXTolerance.h"

namespace kvxtest {

struct RayTriangleCase {
  int index = 0;
  double corners[9] = {};  // P1, P2, P3
  double origin[3] = {};
  double direction[3] = {};
  double tolerance = 0.0;
  double length = 0.0;
};

// Calls iVisit(const RayTriangleCase&) on each of the 200,000 cases in turn;
// stops after a fatal test failure.
template <class Visit>
void ForEachRayTriangleCase(Visit&& iVisit) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(-1, 1), w(-0.2, 1.2);
  std::normal_distribution<double> g;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  RayTriangleCase c;
  double* p = c.corners;
  double* o = c.origin;
  double* d = c.direction;
  for (int q = 0; q < 200000; ++q) {
    c.index = q;
    const double scale = std::pow(10.0, static_cast<double>(q % 13) - 6.0);
    for (int k = 0; k < 9; ++k) p[k] = scale * u(rng);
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
    // A target in the plane, by weights that reach a little outside.
    const double b = w(rng), cw = w(rng);
    double target[3];
    for (int a = 0; a < 3; ++a) target[a] = (1 - b - cw) * p[a] + b * p[3 + a] + cw * p[6 + a];
    for (int a = 0; a < 3; ++a) o[a] = target[a] + scale * g(rng);
    for (int a = 0; a < 3; ++a) d[a] = target[a] - o[a];
    if (q % 7 == 1) {
      // From the plane itself.
      for (int a = 0; a < 3; ++a) o[a] = target[a];
      for (int a = 0; a < 3; ++a) d[a] = g(rng);
    }
    if (q % 7 == 2) {
      // Nearly along the plane.
      for (int a = 0; a < 3; ++a) d[a] = p[3 + a] - p[a] + 1e-12 * scale * g(rng);
    }
    if (q % 7 == 3)
      for (int a = 0; a < 3; ++a) d[a] = -d[a];  // away from the triangle
    c.tolerance = q % 3 == 0 ? 0.0 : scale * std::pow(10.0, -static_cast<double>(q % 5 + 1));
    c.length = q % 5 == 0 ? 0.5 + u(rng) : KVXMathInfinite;
    if (q % 997 == 5) p[q % 9] = nan;
    if (q % 991 == 6) p[q % 9] = inf;
    if (q % 983 == 7) o[q % 3] = nan;
    iVisit(static_cast<const RayTriangleCase&>(c));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace kvxtest
