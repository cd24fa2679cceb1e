/*
 * Tests a z-parallel ray against a box: the origin's x and y must lie within the widened box,
 * after which it is enough that the box is not entirely behind the origin.
 */
#include "KVXPolyBVZRayIntersector.h"

KVXPolyBVZRayIntersector::KVXPolyBVZRayIntersector(const KVXMathBox& iVolume, const KVXMathPoint& iOrigin,
                                                   int iDirection, double iTolerance)
    : _hit(false) {
  if (iVolume.IsEmpty()) return;
  const double t = iTolerance > 0.0 ? iTolerance : 0.0;
  const KVXMathPoint& lo = iVolume.GetMin();
  const KVXMathPoint& hi = iVolume.GetMax();
  const double x = iOrigin.GetX(), y = iOrigin.GetY(), z = iOrigin.GetZ();
  if (!(lo.GetX() - t <= x && x <= hi.GetX() + t && lo.GetY() - t <= y && y <= hi.GetY() + t)) return;
  _hit = iDirection >= 0 ? z <= hi.GetZ() + t : z >= lo.GetZ() - t;
}
