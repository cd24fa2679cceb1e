#pragma once
// The per-triangle tests of the bar collapse's geometric checks, written with
// the header-inline vector arithmetic so that the fan loop makes them in
// place, without calls (and without the platform library's call for the side
// lengths and corner cosines).
#include "KVXMathPoint.h"
#include "KVXMathVector.h"

namespace KVXPolyCollapseTriangleShape {

// The normal test refuses a triangle whose normal turns by more than 60
// degrees: the cosine between old and new unit normals below one half.
constexpr double kMinimumNormalCosine = 0.5;

// Whether the triangle (iA, iB) around a vertex keeps its normal within the
// allowed turn when the vertex moves from iOld to iNew.
inline bool NormalTurnsLittle(const KVXMathPoint& iOld, const KVXMathPoint& iNew, const KVXMathPoint& iA,
                              const KVXMathPoint& iB) {
  KVXMathVector before = (iA - iOld).Cross(iB - iOld);
  KVXMathVector after = (iA - iNew).Cross(iB - iNew);
  before.Normalize();
  after.Normalize();
  const double cosine = before.Dot(after);
  // A triangle without area before or after keeps a zero normal (Normalize
  // leaves it as it is): the cosine is 0 and the collapse is refused. Only a
  // NaN, from a corner that is not a number, is taken as no evidence of a turn.
  return !(cosine < kMinimumNormalCosine);
}

// Whether the triangle (iP0, iP1, iP2) has every side at least iMinimumLength
// long and every corner's cosine at most iMostCosine, the side lengths and
// corner cosines worked out as KVXPolyTriangleUtil::
// GetTriangleEdgeLengthsAngleCosines does, operation for operation.
inline bool IsWellShaped(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                         double iMinimumLength, double iMostCosine) {
  const KVXMathVector side0 = iP1 - iP0, side1 = iP2 - iP1, side2 = iP0 - iP2;
  const double length0 = side0.Norm(), length1 = side1.Norm(), length2 = side2.Norm();
  // At a corner the outgoing side and the incoming one, reversed; a corner
  // with a side of no length counts as closed (cosine 1).
  auto cosine = [](const KVXMathVector& iOut, double iOutLength, const KVXMathVector& iIn, double iInLength) {
    const double lengths = iOutLength * iInLength;
    if (!(lengths > 0.0)) return 1.0;
    const double c = -iOut.Dot(iIn) / lengths;
    return c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
  };
  const double cosine0 = cosine(side0, length0, side2, length2);
  const double cosine1 = cosine(side1, length1, side0, length0);
  const double cosine2 = cosine(side2, length2, side1, length1);
  return length0 >= iMinimumLength && length1 >= iMinimumLength && length2 >= iMinimumLength &&
         cosine0 <= iMostCosine && cosine1 <= iMostCosine && cosine2 <= iMostCosine;
}

}  // namespace KVXPolyCollapseTriangleShape
