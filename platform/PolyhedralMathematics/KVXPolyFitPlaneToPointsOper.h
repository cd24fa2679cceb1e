#pragma once
// Least-squares plane of a set of points: through their centroid, normal to
// the direction in which they spread least.
#include "KVXMathPlane.h"
#include "KVXMathPoint.h"
#include "KVXResult.h"

class KVXPolyFitPlaneToPointsOper {
 public:
  // oPlane: origin at the centroid, normal along the least-spread direction
  // (its sign is not settled), in-plane directions as KVXMathPlane chooses
  // them. KVX_E_FAIL, with oPlane untouched, for a null array, fewer than 3
  // points, a coordinate that is not finite, or points that all lie on one
  // line (or at one place).
  static KVXResult Fit(const KVXMathPoint* iPoints, int iCount, KVXMathPlane& oPlane);
};
