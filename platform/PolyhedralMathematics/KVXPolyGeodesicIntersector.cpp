#include "KVXPolyGeodesicIntersector.h"

#include "KVXPolyProjectOntoCartesianPlane.h"
#include "KVXPolyTriangleUtil.h"

int KVXPolyGeodesicIntersector::Intersect(const KVXMathPoint& iW, const KVXMathPoint& iP, const KVXMathPoint& iB,
                                          const KVXMathPoint& iC) {
  _degenerate = false;
  _endOfPath = -1;
  _endOfSegment = -1;
  // Sides of B and C against the plane of the path, of W and p against the
  // plane of the segment.
  const int oB = Determinant(iW, iP, iB);
  const int oC = Determinant(iW, iP, iC);
  const int oW = Determinant(iB, iC, iW);
  const int oP = Determinant(iB, iC, iP);
  if (oB == 0 && oC == 0 && oW == 0 && oP == 0) {
    _degenerate = true;
    return -1;
  }
  // Both points of one pair on the other's plane, the four not coplanar:
  // that pair is aligned with V, a sector without a plane.
  if ((oB == 0 && oC == 0) || (oW == 0 && oP == 0)) return -1;
  if (oB * oC > 0 || oW * oP > 0) return 0;
  // Same half: on the great-circle picture the arcs (W, p) and (B, C) cross
  // when the side of B against (W, p) agrees with the side of p against
  // (B, C); the other sign is the antipodal meeting.
  const int sidePath = oB != 0 ? oB : -oC;
  const int sideSegment = oP != 0 ? oP : -oW;
  if (sidePath != sideSegment) return 0;
  if (oW == 0) _endOfPath = 0;
  if (oP == 0) _endOfPath = 1;
  if (oB == 0) _endOfSegment = 0;
  if (oC == 0) _endOfSegment = 1;
  return 1;
}

bool KVXPolyGeodesicIntersector::IsPointWithinSector(const KVXMathPoint& iB, const KVXMathPoint& iC,
                                                     const KVXMathPoint& iP) const {
  if (Determinant(iB, iC, iP) != 0) return false;
  KVXMathPoint2D v, b, c;
  const int code = KVXPolyTriangleUtil::ProjectTriangleTo2D(_apex, iB, iC, v, b, c);
  if (_arithmetic->Orientation2D(v, b, c) <= 0) return false;
  KVXMathPoint2D p;
  KVXPolyProjectOntoCartesianPlane(code, iP, p);
  return _arithmetic->Orientation2D(v, b, p) >= 0 && _arithmetic->Orientation2D(v, p, c) >= 0;
}
