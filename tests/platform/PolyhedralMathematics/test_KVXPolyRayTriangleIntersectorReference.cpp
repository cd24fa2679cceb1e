#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "KVXPolyRayTriangleIntersector.h"
#include "KVXTestRayTriangleCases.h"
#include "KVXTolerance.h"

namespace {

// The test as it was first written (branches on the sign of the determinant,
// the weights and the parameter computed before any of them is checked),
// kept here as the reference of the answers, bit for bit.
bool ReferenceIntersectCollinear(const double iO[3], const double iD[3], double iLength,
                                                              const double iP1[3], const double iP2[3],
                                                              const double iP3[3], double iTolerance,
                                                              double& oParameter, double oWeights[3],
                                                              bool& oOnTriangle) {
  const double* p[3] = {iP1, iP2, iP3};
  auto dist2 = [](const double* a, const double* b) {
    return (b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]);
  };
  // The longest side spans the third corner.
  int i = 0, j = 1;
  double ee = dist2(p[0], p[1]);
  if (const double l = dist2(p[1], p[2]); l > ee) i = 1, j = 2, ee = l;
  if (const double l = dist2(p[2], p[0]); l > ee) i = 2, j = 0, ee = l;
  const double e[3] = {p[j][0] - p[i][0], p[j][1] - p[i][1], p[j][2] - p[i][2]};
  const double r[3] = {iO[0] - p[i][0], iO[1] - p[i][1], iO[2] - p[i][2]};
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  auto clamp = [](double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); };
  const double tol2 = iTolerance * iTolerance;
  // Squared distance between O + t D and the segment's point of parameter s.
  auto gap2 = [&](double t, double s) {
    double g = 0.0;
    for (int a = 0; a < 3; ++a) {
      const double d = r[a] + t * iD[a] - s * e[a];
      g += d * d;
    }
    return g;
  };
  auto accept = [&](double t, double s, bool on) {
    oParameter = t;
    oWeights[i] = 1.0 - s;
    oWeights[j] = s;
    oWeights[3 - i - j] = 0.0;
    oOnTriangle = on;
    return true;
  };
  const double f = dot(e, r);
  // O itself within the tolerance of the segment.
  const double s0 = ee > 0.0 ? clamp(f / ee, 0.0, 1.0) : 0.0;
  if (gap2(0.0, s0) <= tol2) return accept(0.0, s0, true);
  // Closest approach of the ray (t in [0, length]) and the segment (s in [0, 1]).
  const double a = dot(iD, iD), b = dot(iD, e), c = dot(iD, r);
  if (!(a > 0.0)) return false;
  double t = 0.0, s = 0.0;
  if (ee > 0.0) {
    const double denom = a * ee - b * b;
    t = denom > 1e-24 * a * ee ? clamp((b * f - c * ee) / denom, 0.0, iLength) : 0.0;
    s = (f + t * b) / ee;
    if (s < 0.0 || s > 1.0) {
      s = clamp(s, 0.0, 1.0);
      t = clamp((s * b - c) / a, 0.0, iLength);
    }
  } else {
    t = clamp(-c / a, 0.0, iLength);
  }
  if (!(gap2(t, s) <= tol2)) return false;
  return accept(t, s, false);
}

bool ReferenceIntersect(const double iO[3], const double iD[3], double iLength,
                                                     const double iP1[3], const double iP2[3],
                                                     const double iP3[3], double iTolerance,
                                                     double& oParameter, double oWeights[3],
                                                     bool& oOnTriangle) {
  // Moller-Trumbore in homogeneous form: the weights and the parameter are
  // kept multiplied by the determinant until the hit is accepted, so a miss
  // costs no division. A weight w outside the triangle by the distance h is
  // -h |side| / |n|; the widened tests compare squares, without roots.
  const double e1x = iP2[0] - iP1[0], e1y = iP2[1] - iP1[1], e1z = iP2[2] - iP1[2];
  const double e2x = iP3[0] - iP1[0], e2y = iP3[1] - iP1[1], e2z = iP3[2] - iP1[2];
  const double wx = iO[0] - iP1[0], wy = iO[1] - iP1[1], wz = iO[2] - iP1[2];
  const double nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
  const double nn = nx * nx + ny * ny + nz * nz;
  const double tol2 = iTolerance * iTolerance;
  const double s = wx * nx + wy * ny + wz * nz;  // |n| times the signed distance of O to the plane

  auto e11 = [&]() { return e1x * e1x + e1y * e1y + e1z * e1z; };
  auto e22 = [&]() { return e2x * e2x + e2y * e2y + e2z * e2z; };
  auto e33 = [&]() {
    const double fx = e2x - e1x, fy = e2y - e1y, fz = e2z - e1z;
    return fx * fx + fy * fy + fz * fz;
  };
  // Collinear corners (to the precision of doubles) leave no plane to meet.
  auto degenerate = [&]() { return !(nn > 1e-28 * e11() * e22()); };
  // Within the tolerance of the triangle's box? Near a sharp corner the
  // widened sides meet far beyond the tolerance: the box keeps every hit
  // within the tolerance of the triangle's extent, where spatial indexes
  // built on the triangles' boxes look for it.
  auto nearBox = [&](double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
      const double lo = std::min(iP1[a], std::min(iP2[a], iP3[a])) - iTolerance;
      const double hi = std::max(iP1[a], std::max(iP2[a], iP3[a])) + iTolerance;
      if (!(p[a] >= lo && p[a] <= hi)) return false;
    }
    return true;
  };
  // Weights a, b, c, all scaled by q > 0: on the triangle widened by the tolerance?
  auto onWidened = [&](double a, double b, double c, double q) {
    if (a >= 0.0 && b >= 0.0 && c >= 0.0) return true;
    const double limit = tol2 * q * q;
    if (b < 0.0 && b * b * nn > limit * e22()) return false;
    if (c < 0.0 && c * c * nn > limit * e11()) return false;
    if (a < 0.0 && a * a * nn > limit * e33()) return false;
    return true;
  };

  if (s * s <= tol2 * nn && nn > 0.0) {
    // O within the tolerance of the plane: its projection, b = ((w x e2) . n) / nn, c = ((e1 x w) . n) / nn.
    const double bx = wy * e2z - wz * e2y, by = wz * e2x - wx * e2z, bz = wx * e2y - wy * e2x;
    const double cx = e1y * wz - e1z * wy, cy = e1z * wx - e1x * wz, cz = e1x * wy - e1y * wx;
    const double b = bx * nx + by * ny + bz * nz;
    const double c = cx * nx + cy * ny + cz * nz;
    const double a = nn - b - c;
    if (onWidened(a, b, c, nn) && nearBox(iO[0], iO[1], iO[2]) && !degenerate()) {
      oParameter = 0.0;
      oWeights[1] = b / nn;
      oWeights[2] = c / nn;
      oWeights[0] = 1.0 - oWeights[1] - oWeights[2];
      oOnTriangle = true;
      return true;
    }
  }
  if (degenerate())
    return ReferenceIntersectCollinear(iO, iD, iLength, iP1, iP2, iP3, iTolerance, oParameter, oWeights, oOnTriangle);

  // pvec = D x e2, det = e1 . pvec = -(D . n); qvec = w x e1, and s = e2 . qvec.
  const double px = iD[1] * e2z - iD[2] * e2y, py = iD[2] * e2x - iD[0] * e2z, pz = iD[0] * e2y - iD[1] * e2x;
  double det = e1x * px + e1y * py + e1z * pz;
  const double dd = iD[0] * iD[0] + iD[1] * iD[1] + iD[2] * iD[2];
  if (det * det <= 1e-30 * dd * nn) return false;  // parallel to the plane (or no plane)
  const double qx = wy * e1z - wz * e1y, qy = wz * e1x - wx * e1z, qz = wx * e1y - wy * e1x;
  double ub = wx * px + wy * py + wz * pz;               // b det
  double vb = iD[0] * qx + iD[1] * qy + iD[2] * qz;      // c det
  double tb = e2x * qx + e2y * qy + e2z * qz;            // t det
  if (det < 0.0) {
    det = -det;
    ub = -ub;
    vb = -vb;
    tb = -tb;
  }
  // Parameter within [0, length], each end widened by the tolerance along the ray.
  const double slack2 = tol2 * det * det;
  if (tb < 0.0 && tb * tb * dd > slack2) return false;
  const double over = tb - iLength * det;
  if (over > 0.0 && over * over * dd > slack2) return false;
  const double ab = det - ub - vb;
  if (!onWidened(ab, ub, vb, det)) return false;
  const double inv = 1.0 / det;
  const double t = tb * inv;
  if (!nearBox(iO[0] + t * iD[0], iO[1] + t * iD[1], iO[2] + t * iD[2])) return false;
  oParameter = t;
  oWeights[1] = ub * inv;
  oWeights[2] = vb * inv;
  oWeights[0] = 1.0 - oWeights[1] - oWeights[2];
  oOnTriangle = false;
  return true;
}

struct Answer {
  bool hit = false;
  double parameter = 0.0;
  double weights[3] = {7.0, 7.0, 7.0};
  bool on = false;
};

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Same hit or miss; on a hit the same parameter, weights and on-triangle flag,
// bit for bit (NaN included).
::testing::AssertionResult SameAnswer(const double iO[3], const double iD[3], double iLength, const double iP[9],
                                      double iTolerance) {
  Answer ref, now;
  ref.hit = ReferenceIntersect(iO, iD, iLength, iP, iP + 3, iP + 6, iTolerance, ref.parameter, ref.weights, ref.on);
  now.hit = KVXPolyRayTriangleIntersector::Intersect(iO, iD, iLength, iP, iP + 3, iP + 6, iTolerance, now.parameter,
                                                     now.weights, now.on);
  bool same = ref.hit == now.hit && SameBits(ref.parameter, now.parameter) && ref.on == now.on;
  for (int k = 0; k < 3; ++k) same = same && SameBits(ref.weights[k], now.weights[k]);
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "hit " << ref.hit << " / " << now.hit << ", t " << ref.parameter << " / "
                                       << now.parameter << ", O (" << iO[0] << ", " << iO[1] << ", " << iO[2]
                                       << ") D (" << iD[0] << ", " << iD[1] << ", " << iD[2] << ")";
}

// Rays of every kind on triangles of every kind: aimed inside, at the sides
// and corners (within and beyond the tolerance), from either side of the
// plane, from the plane itself, nearly parallel to it, short segments; needle
// and collinear triangles; scales from 1e-6 to 1e6; non-finite coordinates.
TEST(KVXPolyRayTriangleIntersectorReference, AnswersOfTheFirstWritingBitForBit) {
  int hits = 0, misses = 0, onPlane = 0;
  kvxtest::ForEachRayTriangleCase([&](const kvxtest::RayTriangleCase& iCase) {
    const double *p = iCase.corners, *o = iCase.origin, *d = iCase.direction;
    const double tolerance = iCase.tolerance, length = iCase.length;
    ASSERT_TRUE(SameAnswer(o, d, length, p, tolerance)) << "case " << iCase.index;
    Answer a;
    if (KVXPolyRayTriangleIntersector::Intersect(o, d, length, p, p + 3, p + 6, tolerance, a.parameter, a.weights,
                                                 a.on)) {
      ++hits;
      onPlane += a.on;
    } else {
      ++misses;
    }
  });
  // Both answers and both kinds of hit are well represented.
  EXPECT_GT(hits, 40000);
  EXPECT_GT(misses, 40000);
  EXPECT_GT(onPlane, 1000);
}

}  // namespace
