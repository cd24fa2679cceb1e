#pragma once
// Exact intersection of two triangles.
//
// Every decision (contact or not, where the contact lies on each triangle,
// the order of a segment's ends) is a sign of an orientation of the input
// vertices, so the answer is exact and no coordinate is constructed. Grid
// points of a grid arithmetic take the integer path; other points are decided
// by the arithmetic's exact predicates.
//
// Results of Intersect:
//   0   no contact; also a coplanar pair when coplanar pairs are ignored
//   1   the triangles meet in one point (one record)
//   2   they meet along a segment (two records, the first one starting the
//       segment along N0 x N1, where Ni = (p1 - p0) x (p2 - p0) of triangle i
//       in the order given; for a coplanar pair the records follow a bar)
//   3   a coplanar pair whose interiors overlap (no record)
//  -6   a triangle is degenerate (its corners are colinear; no record)
//  -2   an error: a coordinate that is not finite, or signs that contradict
//       each other (not expected)
//
// Records (KVXPolyIntersectionPoint): element 0 is the first triangle,
// element 1 the second, with the kind of contact (1 vertex, 2 bar, 3 interior)
// and the local index in the corner order given; the element indices are
// left 0 for the caller to fill.
#include "KVXMathPoint.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyIntersectionPoint.h"

class KVXPolyTriangleIntersector {
 public:
  static constexpr int NoContact = 0;
  static constexpr int PointContact = 1;
  static constexpr int SegmentContact = 2;
  static constexpr int CoplanarOverlap = 3;
  static constexpr int Error = -2;
  static constexpr int DegenerateTriangle = -6;

  // The arithmetic is not owned and must outlive the intersector.
  explicit KVXPolyTriangleIntersector(const KVXPolyExactArithmetic& iArithmetic);

  // From now on a coplanar pair answers 0 whatever its contact (the booleans
  // find those contacts through the neighbouring triangles).
  void IgnoreCoplanarTriangles(bool iIgnore = true) { _ignoreCoplanar = iIgnore; }
  bool AreCoplanarTrianglesIgnored() const { return _ignoreCoplanar; }

  // Triangles (p0, p1, p2) and (q0, q1, q2); result codes above.
  int Intersect(const KVXMathPoint iFirst[3], const KVXMathPoint iSecond[3]);
  int Intersect(const KVXMathPoint& p0, const KVXMathPoint& p1, const KVXMathPoint& p2, const KVXMathPoint& q0,
                const KVXMathPoint& q1, const KVXMathPoint& q2);
  // Two triangles that share the corner s: (s, a0, b0) and (s, a1, b1). They
  // always meet at s, so 1 means "only there"; above 1 they meet along more.
  int Intersect(const KVXMathPoint& s, const KVXMathPoint& a0, const KVXMathPoint& b0, const KVXMathPoint& a1,
                const KVXMathPoint& b1);
  // Two triangles that share the bar (p, q): (p, q, r0) and (p, q, r1). They
  // always meet along the bar, so 2 means "only there" and 3 that they fold
  // onto each other (coplanar, on the same side of the bar).
  int Intersect(const KVXMathPoint& p, const KVXMathPoint& q, const KVXMathPoint& r0, const KVXMathPoint& r1);

  // The records of the last Intersect; oCount is 0, 1 or 2. The array lives
  // until the next Intersect.
  const KVXPolyIntersectionPoint* GetIntersectionPoints(int& oCount) const {
    oCount = _count;
    return _points;
  }

  // Side of p relative to the plane of (a, b, c): 1, 0, -1 with the sign of
  // the arithmetic's Orientation3D(a, b, c, p).
  int GetPosition(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c, const KVXMathPoint& p) const {
    return _arithmetic->Orientation3D(a, b, c, p);
  }

  const KVXPolyExactArithmetic& GetExactArithmetic() const { return *_arithmetic; }

 private:
  const KVXPolyExactArithmetic* _arithmetic;
  bool _ignoreCoplanar = false;
  int _count = 0;
  KVXPolyIntersectionPoint _points[2];
};
