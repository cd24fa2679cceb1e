/*
 * Finds where a line meets a plane by dividing the origin's signed distance by the rate at which
 * that distance changes along the direction; outputs are written only on success.
 */
#include "KVXMathLine.h"

#include <cmath>

#include "KVXMathPlane.h"

int KVXMathLine::Intersect(const KVXMathLine& iLine, const KVXMathPlane& iPlane, double& oParameter,
                           KVXMathPoint& oPoint, double iTolerance) {
  const KVXMathVector& direction = iLine.GetDirection();
  const KVXMathVector normal = iPlane.GetNormal();
  const double length = direction.Norm(), normalLength = normal.Norm();
  if (!(length > 0.0) || !(normalLength > 0.0) || !std::isfinite(length)) return 0;
  const double dot = direction.Dot(normal) / normalLength;
  if (!(std::fabs(dot) > std::fabs(iTolerance) * length)) return 0;
  // An origin at distance 6 with dot -2 gives s = 3, counted in lengths of the direction.
  const double s = -iPlane.GetSignedDistance(iLine.GetOrigin()) / dot;
  if (!std::isfinite(s)) return 0;
  oParameter = s;
  oPoint = iLine.EvalPoint(s);
  return 1;
}
