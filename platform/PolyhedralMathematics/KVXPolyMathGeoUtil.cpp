/*
 * Projects the point onto the segment's line, clamps the parameter to [0, 1] and squares the
 * remaining offset; coincident ends use t = 0.
 */
#include "KVXPolyMathGeoUtil.h"

double KVXPolyMathGeoUtil::ComputeSquareDistance(const KVXMathPoint& iA, const KVXMathPoint& iB,
                                                 const KVXMathPoint& iP) {
  const KVXMathVector ab = iB - iA, ap = iP - iA;
  const double length = ab.Dot(ab);
  double t = length > 0.0 ? ap.Dot(ab) / length : 0.0;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  const KVXMathVector d = ap - ab * t;
  return d.Dot(d);
}
