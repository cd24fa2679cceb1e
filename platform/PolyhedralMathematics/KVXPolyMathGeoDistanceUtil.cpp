#include "KVXPolyMathGeoDistanceUtil.h"

#include <algorithm>
#include <cmath>

#include "KVXPolyPointTriangleDistance.h"

namespace {

// Sign of the volume of (a, b, c, d): positive when d lies on the side of the
// plane abc that its normal (b - a) x (c - a) points to.
double Orient(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c, const KVXMathPoint& d) {
  return ((b - a).Cross(c - a)).Dot(d - a);
}

// Whether the segment pq passes through the triangle t with its ends strictly
// on both sides of the triangle's plane; oPoint is the crossing.
bool Crosses(const KVXMathPoint& p, const KVXMathPoint& q, const KVXMathPoint t[3], KVXMathPoint& oPoint) {
  const double sp = Orient(t[0], t[1], t[2], p);
  const double sq = Orient(t[0], t[1], t[2], q);
  if (!((sp > 0.0 && sq < 0.0) || (sp < 0.0 && sq > 0.0))) return false;
  // The line pq meets the triangle when it turns the same way around its three sides.
  const double s0 = Orient(p, q, t[0], t[1]);
  const double s1 = Orient(p, q, t[1], t[2]);
  const double s2 = Orient(p, q, t[2], t[0]);
  const bool nonNegative = s0 >= 0.0 && s1 >= 0.0 && s2 >= 0.0;
  const bool nonPositive = s0 <= 0.0 && s1 <= 0.0 && s2 <= 0.0;
  if (!nonNegative && !nonPositive) return false;
  const double u = sp / (sp - sq);
  oPoint = p + (q - p) * u;
  return true;
}

}  // namespace

double KVXPolyMathGeoDistanceUtil::SqDistance_SegmentSegment(const KVXMathPoint& iP1, const KVXMathPoint& iQ1,
                                                            const KVXMathPoint& iP2, const KVXMathPoint& iQ2,
                                                            KVXMathPoint& oPoint1, KVXMathPoint& oPoint2) {
  const KVXMathVector d1 = iQ1 - iP1;
  const KVXMathVector d2 = iQ2 - iP2;
  const KVXMathVector r = iP1 - iP2;
  const double a = d1.SquareNorm();
  const double e = d2.SquareNorm();
  const double f = d2.Dot(r);
  double s = 0.0, t = 0.0;
  if (a <= 0.0 && e <= 0.0) {
    s = t = 0.0;
  } else if (a <= 0.0) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = d1.Dot(r);
    if (e <= 0.0) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = d1.Dot(d2);
      const double denom = a * e - b * b;
      // Parallel sides: any s will do; start from the first end.
      s = denom > 1e-14 * a * e ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      if (t < 0.0) {
        t = 0.0;
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1.0) {
        t = 1.0;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  oPoint1 = iP1 + d1 * s;
  oPoint2 = iP2 + d2 * t;
  return oPoint1.SquareDistanceTo(oPoint2);
}

KVXResult KVXPolyMathGeoDistanceUtil::SqDistanceMin_TriangleTriangle(const KVXMathPoint iT1[3],
                                                                   const KVXMathPoint iT2[3],
                                                                   double& oSquaredDistance, KVXMathPoint& oPoint1,
                                                                   KVXMathPoint& oPoint2, double iSquareTolerance,
                                                                   double iCubeTolerance) {
  (void)iCubeTolerance;
  for (int k = 0; k < 3; ++k)
    if (!iT1[k].IsFinite() || !iT2[k].IsFinite()) return KVX_E_INVALIDARG;

  // A side of one passing through the other: the triangles cross.
  KVXMathPoint x;
  for (int k = 0; k < 3; ++k) {
    if (Crosses(iT1[k], iT1[(k + 1) % 3], iT2, x) || Crosses(iT2[k], iT2[(k + 1) % 3], iT1, x)) {
      oSquaredDistance = 0.0;
      oPoint1 = x;
      oPoint2 = x;
      return KVX_S_OK;
    }
  }

  double best = -1.0;
  KVXMathPoint best1, best2;
  auto keep = [&](double d, const KVXMathPoint& p1, const KVXMathPoint& p2) {
    if (best < 0.0 || d < best) {
      best = d;
      best1 = p1;
      best2 = p2;
    }
  };
  const double location = iSquareTolerance > 0.0 ? std::sqrt(iSquareTolerance) : 0.0;
  const KVXPolyPointTriangleDistance toTriangle(location, 0.0);
  for (int side = 0; side < 2; ++side) {
    const KVXMathPoint* from = side == 0 ? iT1 : iT2;
    const KVXMathPoint* onto = side == 0 ? iT2 : iT1;
    for (int k = 0; k < 3; ++k) {
      KVXPolyPointTriangleDistance::Result r;
      if (toTriangle.Run(from[k], onto[0], onto[1], onto[2], r) != KVX_S_OK) continue;
      const KVXMathPoint q(r.weights[0] * onto[0].GetX() + r.weights[1] * onto[1].GetX() + r.weights[2] * onto[2].GetX(),
                           r.weights[0] * onto[0].GetY() + r.weights[1] * onto[1].GetY() + r.weights[2] * onto[2].GetY(),
                           r.weights[0] * onto[0].GetZ() + r.weights[1] * onto[1].GetZ() + r.weights[2] * onto[2].GetZ());
      if (side == 0)
        keep(r.distance, from[k], q);
      else
        keep(r.distance, q, from[k]);
    }
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      KVXMathPoint p1, p2;
      const double d = SqDistance_SegmentSegment(iT1[i], iT1[(i + 1) % 3], iT2[j], iT2[(j + 1) % 3], p1, p2);
      keep(d, p1, p2);
    }
  if (best < 0.0) return KVX_E_INVALIDARG;
  oSquaredDistance = best;
  oPoint1 = best1;
  oPoint2 = best <= 0.0 ? best1 : best2;
  return KVX_S_OK;
}
