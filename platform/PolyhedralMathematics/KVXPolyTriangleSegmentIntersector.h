#pragma once
// Exact intersection of a triangle and a segment, decided from orientations
// of the input points only (see KVXPolyTriangleIntersector).
//
// Results of Intersect:
//   0   no contact
//   1   one point (one record)
//   2   the segment lies in the triangle's plane and meets the triangle along
//       a piece of itself (two records, in the order from the segment's first
//       end to its second)
//  -5   the segment is degenerate (its ends are equal)
//  -6   the triangle is degenerate (its corners are colinear)
//  -2   an error: a coordinate that is not finite, or signs that contradict
//       each other (not expected)
//
// Records: element 0 is the triangle (kind 1 vertex, 2 bar, 3 interior, local
// index in the corner order given), element 1 the segment (kind 1 at end 0 or
// 1, kind 2 inside it); element indices are left 0 for the caller.
#include "KVXMathPoint.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyIntersectionPoint.h"

class KVXPolyTriangleSegmentIntersector {
 public:
  static constexpr int NoContact = 0;
  static constexpr int PointContact = 1;
  static constexpr int SegmentContact = 2;
  static constexpr int Error = -2;
  static constexpr int DegenerateSegment = -5;
  static constexpr int DegenerateTriangle = -6;

  // The arithmetic is not owned and must outlive the intersector.
  explicit KVXPolyTriangleSegmentIntersector(const KVXPolyExactArithmetic& iArithmetic);

  int Intersect(const KVXMathPoint iTriangle[3], const KVXMathPoint& a, const KVXMathPoint& b);
  int Intersect(const KVXMathPoint& p0, const KVXMathPoint& p1, const KVXMathPoint& p2, const KVXMathPoint& a,
                const KVXMathPoint& b);

  // The records of the last Intersect; oCount is 0, 1 or 2. The array lives
  // until the next Intersect.
  const KVXPolyIntersectionPoint* GetIntersectionPoints(int& oCount) const {
    oCount = _count;
    return _points;
  }

  const KVXPolyExactArithmetic& GetExactArithmetic() const { return *_arithmetic; }

 private:
  const KVXPolyExactArithmetic* _arithmetic;
  int _count = 0;
  KVXPolyIntersectionPoint _points[2];
};
