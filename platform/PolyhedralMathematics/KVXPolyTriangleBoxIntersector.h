#pragma once
// Triangle against axis-aligned box, by the separating-axis theorem (the box's
// three axes, the triangle's normal and the nine cross products of the
// triangle's sides with the box's axes).
//
// The box is grown by the tolerance on each side once, in doubles
// (low - tol, high + tol); from there every decision is exact for the doubles
// given: each side test is the sign of a determinant evaluated with a
// floating-point filter and, when the filter cannot decide, with exact
// expansion arithmetic. Both the triangle and the box are closed, so touching
// counts as meeting. Degenerate triangles (segments, points) are handled as
// the sets they are. Nothing is allocated.
//
// Exactness holds while the products of coordinate differences neither
// overflow nor underflow (coordinates of magnitudes between about 1e-140 and
// 1e140 and their differences).
#include "KVXMathBox.h"
#include "KVXMathPoint.h"

class KVXPolyTriangleBoxIntersector {
 public:
  // True when the triangle (iP0, iP1, iP2) meets the box given as three
  // (low, high) pairs, x first, grown by iTolerance. False for any non-finite
  // coordinate or tolerance, and when the grown box is empty (a negative
  // tolerance shrinks it).
  static bool Intersects(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                         const double iBox[3][2], double iTolerance);
  // The same for a KVXMathBox (false for an empty box).
  static bool Intersects(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                         const KVXMathBox& iBox, double iTolerance);
};
