#pragma once
// Check of a set of segments between 2D points for crossings, with the exact
// predicates of an arithmetic.
#include "KVXMathPoint2D.h"
#include "KVXPolyExactArithmetic.h"

class KVXPolyCheckOper2D {
 public:
  static constexpr int NoCrossing = 0;
  static constexpr int PointIntersection = 1;
  static constexpr int SegmentIntersection = 2;
  static constexpr int DegenerateSegment = -5;

  // The arithmetic is not owned and must outlive the operator.
  explicit KVXPolyCheckOper2D(const KVXPolyExactArithmetic& iArithmetic) : _arithmetic(&iArithmetic) {}

  // Segments k = 0 .. iNbPairs - 1 run from point iPairs[2k] to point
  // iPairs[2k + 1] (0-based numbers into iPoints). Two segments that meet
  // only at an end they share (the same number, or points at the same place)
  // do not cross. oCode:
  //  - DegenerateSegment (-5): a segment of zero length (s1, e1 its ends);
  //  - PointIntersection (1): two segments (s1, e1) and (s2, e2) meet at one
  //    point, crossing or touching;
  //  - SegmentIntersection (2): two collinear segments overlap along a piece;
  //  - NoCrossing (0): none of these (all outputs -1).
  // oClosest is the end, among the four, nearest to where they meet (for an
  // overlap, an end of one segment lying on the other). The first problem
  // found is given; zero-length segments are looked for first.
  // 0; KVX_E_INVALIDARG for a null array with entries, a negative count or a
  // point number out of range.
  long Run(const KVXMathPoint2D* iPoints, int iNbPoints, const int* iPairs, int iNbPairs, int& oCode, int& oS1,
           int& oE1, int& oS2, int& oE2, int& oClosest) const;

 private:
  const KVXPolyExactArithmetic* _arithmetic;
};
