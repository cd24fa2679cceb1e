/*
 * Classifies the contact of a segment with a triangle from signs alone, without computing a
 * contact point. Both public overloads lead to one template, run on the grid kernel when it loads
 * all five points and on the exact kernel otherwise. The template splits on whether the segment
 * lies in the triangle's plane, and leaves its records and their count in the members that
 * GetIntersectionPoints reads.
 */
#include "KVXPolyTriangleSegmentIntersector.h"

#include <cmath>

#include "internal/KVXPolyIntersectionKernels.h"

namespace {

using namespace KVXPolyIntersectionKernels;

// Points 0-2: the triangle; 3, 4: the segment (a, b).
template <class K>
int IntersectTriangleSegment(const K& k, KVXPolyIntersectionPoint oPoints[2], int& oCount) {
  oCount = 0;
  if (k.Degenerate(0)) return KVXPolyTriangleSegmentIntersector::DegenerateTriangle;
  if (k.Equal(3, 4)) return KVXPolyTriangleSegmentIntersector::DegenerateSegment;
  const int sa = k.Side(0, 3), sb = k.Side(0, 4);
  // A product of 0 means an end on the plane, which may still touch the triangle, so only ends
  // strictly on the same side are dismissed.
  if (sa * sb > 0) return KVXPolyTriangleSegmentIntersector::NoContact;
  if (sa == 0 && sb == 0) {
    int x = 0, y = 1, sign = 0;
    if (!ChooseProjection(k, 0, x, y, sign)) return KVXPolyTriangleSegmentIntersector::DegenerateTriangle;
    Contact contacts[2];
    const int n = ClipSegmentInPlane(k, 0, sign, 3, 4, x, y, contacts);
    if (n < 0) return KVXPolyTriangleSegmentIntersector::Error;
    for (int i = 0; i < n; ++i) SetRecord(oPoints[i], contacts[i].onTriangle, contacts[i].onSegment);
    oCount = n;
    // The count doubles as the result code: 0, 1 and 2 are NoContact, PointContact and
    // SegmentContact.
    return n;
  }
  // The line (a, b) leaves the plane, and it crosses the closed triangle when
  // it turns the same way (or not at all) around the three bars.
  int around[3];
  bool positive = false, negative = false;
  for (int i = 0; i < 3; ++i) {
    around[i] = k.Orient(3, 4, i, (i + 1) % 3);
    positive = positive || around[i] > 0;
    negative = negative || around[i] < 0;
  }
  // Swapping a and b flips all three signs, so either turn is accepted: (1, 1, 0) is a contact on
  // a bar's line, (1, -1, 0) a miss.
  if (positive && negative) return KVXPolyTriangleSegmentIntersector::NoContact;
  // At most one of sa and sb is 0 here; otherwise they are opposite and the crossing falls
  // strictly between the ends.
  const Feature onSegment = sa == 0 ? SegmentEnd(0) : (sb == 0 ? SegmentEnd(1) : SegmentInterior());
  SetRecord(oPoints[0], FromBarSigns(around), onSegment);
  oCount = 1;
  return KVXPolyTriangleSegmentIntersector::PointContact;
}

bool AllFinite(const KVXMathPoint* const* iPoints, int iCount) {
  for (int i = 0; i < iCount; ++i)
    if (!std::isfinite(iPoints[i]->GetX()) || !std::isfinite(iPoints[i]->GetY()) ||
        !std::isfinite(iPoints[i]->GetZ()))
      return false;
  return true;
}

}  // namespace

KVXPolyTriangleSegmentIntersector::KVXPolyTriangleSegmentIntersector(const KVXPolyExactArithmetic& iArithmetic)
    : _arithmetic(&iArithmetic) {}

int KVXPolyTriangleSegmentIntersector::Intersect(const KVXMathPoint iTriangle[3], const KVXMathPoint& a,
                                                 const KVXMathPoint& b) {
  return Intersect(iTriangle[0], iTriangle[1], iTriangle[2], a, b);
}

int KVXPolyTriangleSegmentIntersector::Intersect(const KVXMathPoint& p0, const KVXMathPoint& p1,
                                                 const KVXMathPoint& p2, const KVXMathPoint& a,
                                                 const KVXMathPoint& b) {
  // Cleared first so that the Error return below does not leave the previous call's records on
  // offer.
  _count = 0;
  const KVXMathPoint* points[5] = {&p0, &p1, &p2, &a, &b};
  if (_arithmetic->IsGridded()) {
    GridKernel grid;
    if (grid.Load(*_arithmetic, points, 5)) return IntersectTriangleSegment(grid, _points, _count);
  }
  if (!AllFinite(points, 5)) return Error;
  const ExactKernel exact(*_arithmetic, points, 5);
  return IntersectTriangleSegment(exact, _points, _count);
}
