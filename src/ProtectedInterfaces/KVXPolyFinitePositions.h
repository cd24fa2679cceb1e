#pragma once
// Positions far from the unit scale: operators that compute geometry refuse
// positions that are not finite (an infinite or NaN coordinate makes lengths,
// tolerances and loop bounds meaningless; the check reads every live vertex
// once, before the mesh is touched), and measure huge and tiny ones without
// overflow or underflow.
#include <algorithm>
#include <cmath>

#include "KVXGMQOutput.h"
#include "KVXIPolySurface.h"
#include "KVXMathPoint.h"
#include "KVXResult.h"

// The distance between two points without overflow or underflow: squared
// differences beyond about 1e154 overflow and below 1e-154 underflow, so
// those are measured on halved differences (std::hypot). Elsewhere the plain
// square root, bit for bit what KVXMathPoint::DistanceTo gives.
inline double KVXPolyRobustDistance(const KVXMathPoint& iA, const KVXMathPoint& iB) {
  const double squared = iA.SquareDistanceTo(iB);
  if (squared < 1e300 && squared > 1e-300) return std::sqrt(squared);
  return 2.0 * std::hypot(0.5 * iA.GetX() - 0.5 * iB.GetX(), 0.5 * iA.GetY() - 0.5 * iB.GetY(),
                          0.5 * iA.GetZ() - 0.5 * iB.GetZ());
}

// Brings a triangle of extreme size to the unit scale: when the largest
// coordinate difference of its corners is beyond 1e100 or below 1e-100 (its
// squared lengths would overflow or lose their digits), the corners are moved
// to the first one and divided by that difference (halved before subtracting,
// so that differences of finite coordinates stay finite). Directions and
// angles stay; lengths measured on the new corners times the answer are the
// true ones. Other triangles are left as they are, with 1.
inline double KVXPolyRescaleIfExtreme(KVXMathPoint ioCorners[3]) {
  double d[3][3];
  double scale = 0.0;
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) {
      d[k][c] = 0.5 * ioCorners[k][c] - 0.5 * ioCorners[0][c];
      scale = std::max(scale, std::fabs(d[k][c]));
    }
  if (!std::isfinite(scale) || scale == 0.0 || (scale <= 1e100 && scale >= 1e-100)) return 1.0;
  for (int k = 0; k < 3; ++k) ioCorners[k] = KVXMathPoint(d[k][0] / scale, d[k][1] / scale, d[k][2] / scale);
  return 2.0 * scale;
}

inline bool KVXPolyIsFinite(const KVXMathPoint& iPoint) {
  return std::isfinite(iPoint.GetX()) && std::isfinite(iPoint.GetY()) && std::isfinite(iPoint.GetZ());
}

// KVX_E_INVALIDARG, with "iWhere : vertex v has a non-finite position" on the
// diagnostic stream, for the first live vertex whose position is not finite;
// 0 otherwise (positions that cannot be read are left to the operator).
inline KVXResult KVXPolyCheckFinitePositions(const KVXIPolySurface& iSurface, const char* iWhere) {
  const int last = iSurface.GetMaxVertexIndex();
  for (int v = 1; v <= last; ++v) {
    KVXMathPoint p;
    if (!iSurface.IsVertex(v) || iSurface.GetVertexPosition(v, p) < 0 || KVXPolyIsFinite(p)) continue;
    KVXGMQOutput::GetOut() << iWhere << " : vertex " << v << " has a non-finite position\n";
    return KVX_E_INVALIDARG;
  }
  return KVX_S_OK;
}
