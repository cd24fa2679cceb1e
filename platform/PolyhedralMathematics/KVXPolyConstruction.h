#pragma once
// Construction of intersection points.
//
// The point is computed exactly (a rational of the input coordinates, in
// 128-bit integers when the inputs share a small power-of-two scale, as grid
// points do, else on floating-point expansions) and returned rounded to a
// double "to odd": the exact value when it is a double, otherwise the nearer
// of its two neighbouring doubles whose last bit is 1. The point is not
// snapped; snapping it afterwards with KVXPolyExactArithmetic::Normalize
// gives the grid point nearest to the exact intersection (rounding to odd
// first keeps the second rounding from going astray on near-ties).
//
// Results: KVX_S_OK when the point lies on the given pieces (within both
// segments, within the segment for a triangle or a plane), KVX_S_FALSE when
// the lines meet outside them (the point of the lines is still given; for
// two segments also when they are not coplanar: then the point on the first
// segment's line whose projection meets the second one), KVX_E_FAIL with
// oPoint untouched when there is no single point (parallel or degenerate
// input) or a coordinate is not finite.
#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXResult.h"

class KVXPolyConstruction {
 public:
  // The segments (a, b) and (c, d).
  static KVXResult ConstructIntersection(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c,
                                         const KVXMathPoint& d, KVXMathPoint& oPoint);
  // The segment (a, b) and the plane of the triangle (p, q, r).
  static KVXResult ConstructIntersection(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& p,
                                         const KVXMathPoint& q, const KVXMathPoint& r, KVXMathPoint& oPoint);
  // The segment (a, b) and the plane through iOrigin with normal iNormal
  // (any length).
  static KVXResult ConstructIntersection(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& iOrigin,
                                         const KVXMathVector& iNormal, KVXMathPoint& oPoint);
  // Moves ioPoint to the nearest point of the closed box (each coordinate
  // clamped to the box's range); an empty box leaves it and gives KVX_E_FAIL.
  static KVXResult ProjectToBoundingBox(const KVXMathBox& iBox, KVXMathPoint& ioPoint);
};
