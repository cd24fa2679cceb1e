/*
 * Adapts point and vector objects to the raw-coordinate test of Intersect, with KVXMathInfinite as
 * the length so that the segment acts as a ray.
 */
#include "KVXPolyRayTriangleIntersector.h"

#include "KVXTolerance.h"

KVXResult KVXPolyRayTriangleIntersector::Run(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection,
                                             const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                                             const KVXMathPoint& iP3, Result& oResult,
                                             unsigned char* ioOnTriangle) const {
  const double dd = iDirection.SquareNorm();
  // The negated comparison also rejects NaN, and a direction whose squared length overflows is
  // refused too.
  if (!(dd > 0.0) || !std::isfinite(dd)) return KVX_E_INVALIDARG;
  double o[3], d[3] = {iDirection.GetX(), iDirection.GetY(), iDirection.GetZ()}, p1[3], p2[3], p3[3];
  iOrigin.GetCoord(o);
  iP1.GetCoord(p1);
  iP2.GetCoord(p2);
  iP3.GetCoord(p3);
  double t = 0.0, w[3];
  bool on = false;
  if (!Intersect(o, d, KVXMathInfinite, p1, p2, p3, _tolerance, t, w, on)) return KVX_S_FALSE;
  // The parameter counts in units of iDirection, which is not normalized: direction (0, 0, 2)
  // reaching a plane 6 away gives 3.
  oResult.parameter = t;
  oResult.weights[0] = w[0];
  oResult.weights[1] = w[1];
  oResult.weights[2] = w[2];
  if (ioOnTriangle) *ioOnTriangle = on ? 1 : 0;
  return KVX_S_OK;
}
