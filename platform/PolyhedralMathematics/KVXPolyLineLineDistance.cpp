#include "KVXPolyLineLineDistance.h"

#include <cmath>

int KVXPolyLineLineDistance(const KVXMathPoint& iP1, const KVXMathVector& iD1, const KVXMathPoint& iP2,
                            const KVXMathVector& iD2, double& oDistance, double iEpsilon, double* oParameter1,
                            double* oParameter2) {
  oDistance = 0.0;
  const double a = iD1.SquareNorm();
  const double c = iD2.SquareNorm();
  const KVXMathVector w = iP2 - iP1;
  if (!(a > 0.0) || !std::isfinite(a) || !std::isfinite(c) || !std::isfinite(w.SquareNorm())) return 2;

  // Distance from P2 to the first line, for the parallel and degenerate cases.
  auto pointToLine1 = [&]() {
    const KVXMathVector perp = w - iD1 * (w.Dot(iD1) / a);
    return perp.Norm();
  };
  const KVXMathVector n = iD1.Cross(iD2);
  const double nn = n.SquareNorm();
  if (!(c > 0.0) || nn <= iEpsilon * iEpsilon * a * c) {
    oDistance = pointToLine1();
    return 1;
  }
  // Distance between skew lines: the component of w along the common normal.
  oDistance = std::fabs(w.Dot(n)) / std::sqrt(nn);
  if (oParameter1 || oParameter2) {
    // s D1 - t D2 = w projected: solve with the common normal.
    const double s = w.Cross(iD2).Dot(n) / nn;
    const double t = w.Cross(iD1).Dot(n) / nn;
    if (oParameter1) *oParameter1 = s;
    if (oParameter2) *oParameter2 = t;
  }
  return 0;
}
