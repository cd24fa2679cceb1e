#pragma once
// Intersection of a ray or a segment with one triangle, with a tolerance.
//
// The ray starts at O and runs along D (any non-zero vector); its points are
// O + t D. The triangle P1 P2 P3 is widened by the tolerance in its own plane:
// a point of the plane counts as on the triangle when it lies at most the
// tolerance outside each of its three sides. The test then reports a hit when
//   - O lies within the tolerance of the triangle's plane and its projection
//     on the plane is on the widened triangle: a hit at t = 0, and O is said to
//     lie on the triangle; or else
//   - the ray is not parallel to the plane and meets it at a point of the
//     widened triangle, with t between 0 and the segment's length (each end
//     extended by the tolerance measured along the ray).
// A ray lying in the plane of a triangle that O is not on gives no hit. A
// degenerate triangle (collinear corners) is the segment between its two
// farthest corners (a point when all three coincide), widened by the
// tolerance in every direction: the ray hits it where it passes within the
// tolerance, at the parameter of its closest approach (0, O on the triangle,
// when O itself is that close); its weights put the point on that segment, the
// third corner weighing 0. Slivers of a closed mesh thus join the hit
// triangles on either side of them. The weights of a hit are the
// barycentric coordinates of the hit point (of the projection of O for a hit
// at t = 0) for P1, P2, P3: they sum to 1 and may be slightly negative within
// the tolerance.
//
// The test is a pure function of its arguments: the same doubles give the
// same answer, bit for bit, whichever caller runs it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXResult.h"

class KVXPolyRayTriangleIntersector {
 public:
  // What a hit gives: the ray parameter and the weights of P1, P2, P3.
  struct Result {
    double parameter = 0.0;
    double weights[3] = {2.0, 2.0, 2.0};
  };

  explicit KVXPolyRayTriangleIntersector(double iTolerance) : _tolerance(iTolerance) {}
  double GetTolerance() const { return _tolerance; }

  // 0 when the ray (O, D) meets the triangle P1 P2 P3 (oResult written), 1 when
  // it does not (oResult untouched), KVX_E_INVALIDARG for a zero or non-finite
  // direction. When ioOnTriangle is not null it receives 1 when O lies on the
  // triangle, else 0 (set on a hit only).
  KVXResult Run(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection, const KVXMathPoint& iP1,
                const KVXMathPoint& iP2, const KVXMathPoint& iP3, Result& oResult,
                unsigned char* ioOnTriangle) const;

  // The test itself on raw coordinates, for callers that keep their own
  // arrays. iLength is the segment's length in units of D (a very large value
  // for a ray). Returns true on a hit and then writes oParameter, oWeights and
  // oOnTriangle. D must be non-zero.
  static inline bool Intersect(const double iO[3], const double iD[3], double iLength, const double iP1[3],
                               const double iP2[3], const double iP3[3], double iTolerance,
                               double& oParameter, double oWeights[3], bool& oOnTriangle);

 private:
  // Intersect for collinear corners (see the class comment).
  static inline bool IntersectCollinear(const double iO[3], const double iD[3], double iLength, const double iP1[3],
                                        const double iP2[3], const double iP3[3], double iTolerance,
                                        double& oParameter, double oWeights[3], bool& oOnTriangle);

  double _tolerance;
};

inline bool KVXPolyRayTriangleIntersector::IntersectCollinear(const double iO[3], const double iD[3], double iLength,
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

inline bool KVXPolyRayTriangleIntersector::Intersect(const double iO[3], const double iD[3], double iLength,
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
    return IntersectCollinear(iO, iD, iLength, iP1, iP2, iP3, iTolerance, oParameter, oWeights, oOnTriangle);

  // pvec = D x e2, det = e1 . pvec = -(D . n); qvec = w x e1, and s = e2 . qvec.
  const double px = iD[1] * e2z - iD[2] * e2y, py = iD[2] * e2x - iD[0] * e2z, pz = iD[0] * e2y - iD[1] * e2x;
  double det = e1x * px + e1y * py + e1z * pz;
  const double dd = iD[0] * iD[0] + iD[1] * iD[1] + iD[2] * iD[2];
  if (det * det <= 1e-30 * dd * nn) return false;  // parallel to the plane (or no plane)
  double ub = wx * px + wy * py + wz * pz;  // b det
  // For det < 0 every value changes sign (flipping the sign bit, as a
  // negation does), without a branch on a sign that is as often one as the
  // other.
  const std::uint64_t flip = det < 0.0 ? 0x8000000000000000ull : 0ull;
  auto negateIf = [flip](double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) ^ flip); };
  det = negateIf(det);
  ub = negateIf(ub);
  // Every test below only refuses, so their order does not change the answer:
  // the weight of P2 goes first, as it needs neither qvec nor the other two.
  const double slack2 = tol2 * det * det;
  if (ub < 0.0 && ub * ub * nn > slack2 * e22()) return false;
  const double qx = wy * e1z - wz * e1y, qy = wz * e1x - wx * e1z, qz = wx * e1y - wy * e1x;
  const double vb = negateIf(iD[0] * qx + iD[1] * qy + iD[2] * qz);  // c det
  const double tb = negateIf(e2x * qx + e2y * qy + e2z * qz);        // t det
  // Parameter within [0, length], each end widened by the tolerance along the ray.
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
