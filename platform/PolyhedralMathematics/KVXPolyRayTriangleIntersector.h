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
// A ray lying in the plane of a triangle that O is not on, and a degenerate
// triangle (collinear corners), give no hit. The weights of a hit are the
// barycentric coordinates of the hit point (of the projection of O for a hit
// at t = 0) for P1, P2, P3: they sum to 1 and may be slightly negative within
// the tolerance.
//
// The test is a pure function of its arguments: the same doubles give the
// same answer, bit for bit, whichever caller runs it.
#include <cmath>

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
  double _tolerance;
};

inline bool KVXPolyRayTriangleIntersector::Intersect(const double iO[3], const double iD[3], double iLength,
                                                     const double iP1[3], const double iP2[3],
                                                     const double iP3[3], double iTolerance,
                                                     double& oParameter, double oWeights[3],
                                                     bool& oOnTriangle) {
  const double e1x = iP2[0] - iP1[0], e1y = iP2[1] - iP1[1], e1z = iP2[2] - iP1[2];
  const double e2x = iP3[0] - iP1[0], e2y = iP3[1] - iP1[1], e2z = iP3[2] - iP1[2];
  const double nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
  const double nn = nx * nx + ny * ny + nz * nz;
  const double e11 = e1x * e1x + e1y * e1y + e1z * e1z;
  const double e22 = e2x * e2x + e2y * e2y + e2z * e2z;
  // Collinear corners (to the precision of doubles) leave no plane to meet.
  if (!(nn > 1e-28 * e11 * e22)) return false;

  const double wx = iO[0] - iP1[0], wy = iO[1] - iP1[1], wz = iO[2] - iP1[2];
  const double s = wx * nx + wy * ny + wz * nz;  // |n| times the signed distance of O to the plane
  const double tol2 = iTolerance * iTolerance;

  // Barycentric weights of the projection of V = P1 + (vx, vy, vz) on the
  // plane, and whether that projection lies on the widened triangle. Outside
  // a side by the distance h means a weight of -h |side| / |n|, hence the
  // squared comparisons without roots.
  auto onWidened = [&](double vx, double vy, double vz, double w[3]) {
    // b = ((v x e2) . n) / nn, c = ((e1 x v) . n) / nn
    const double bx = vy * e2z - vz * e2y, by = vz * e2x - vx * e2z, bz = vx * e2y - vy * e2x;
    const double cx = e1y * vz - e1z * vy, cy = e1z * vx - e1x * vz, cz = e1x * vy - e1y * vx;
    const double b = (bx * nx + by * ny + bz * nz) / nn;
    const double c = (cx * nx + cy * ny + cz * nz) / nn;
    const double a = 1.0 - b - c;
    w[0] = a;
    w[1] = b;
    w[2] = c;
    if (a >= 0.0 && b >= 0.0 && c >= 0.0) return true;
    if (b < 0.0 && b * b * nn > tol2 * e22) return false;
    if (c < 0.0 && c * c * nn > tol2 * e11) return false;
    if (a < 0.0) {
      const double fx = e2x - e1x, fy = e2y - e1y, fz = e2z - e1z;
      if (a * a * nn > tol2 * (fx * fx + fy * fy + fz * fz)) return false;
    }
    return true;
  };

  double w[3];
  if (s * s <= tol2 * nn && onWidened(wx, wy, wz, w)) {
    oParameter = 0.0;
    oWeights[0] = w[0];
    oWeights[1] = w[1];
    oWeights[2] = w[2];
    oOnTriangle = true;
    return true;
  }

  const double dd = iD[0] * iD[0] + iD[1] * iD[1] + iD[2] * iD[2];
  const double dn = iD[0] * nx + iD[1] * ny + iD[2] * nz;
  if (dn * dn <= 1e-30 * dd * nn) return false;  // parallel to the plane
  const double t = -s / dn;
  if (t < 0.0 && t * t * dd > tol2) return false;
  if (t > iLength && (t - iLength) * (t - iLength) * dd > tol2) return false;
  if (!onWidened(wx + t * iD[0], wy + t * iD[1], wz + t * iD[2], w)) return false;
  oParameter = t;
  oWeights[0] = w[0];
  oWeights[1] = w[1];
  oWeights[2] = w[2];
  oOnTriangle = false;
  return true;
}
