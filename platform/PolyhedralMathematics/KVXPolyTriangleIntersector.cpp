#include "KVXPolyTriangleIntersector.h"

#include <cmath>
#include <utility>

#include "internal/KVXPolyIntersectionKernels.h"

namespace {

using namespace KVXPolyIntersectionKernels;

// One end of the contact of a triangle with the other triangle's plane: where
// it lies on the triangle, and two of the triangle's vertices (a, b) on
// either side of that plane (or one on it) whose line holds the end, which is
// what the exact ordering along the planes' common line needs.
struct End {
  Feature feature;
  int a = 0, b = 0;
};

// The contact of a triangle with the other plane: a segment from start to
// end along N0 x N1, or a single point.
struct Interval {
  End start, end;
  bool single = false;
  // The contact runs along a bar of the triangle (two vertices on the plane):
  // its inner points lie on that bar, not in the interior.
  Feature inner = Interior();
};

// iSide: the triangle's vertices against the other plane (not all of one
// strict sign, not all 0). The triangle is counter-clockwise around its own
// normal N, and seen from N the other plane's positive side lies to the right
// of N x Nother, so along N x Nother the contact starts on the bar entering
// the lone vertex when that vertex is on the positive side.
Interval BuildInterval(const int iSide[3]) {
  Interval iv;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    if (iSide[i] == 0 && iSide[j] != 0 && iSide[j] == iSide[k]) {
      // Only vertex i touches the plane.
      iv.start.feature = Vertex(i);
      iv.start.a = i;
      iv.start.b = j;
      iv.end = iv.start;
      iv.single = true;
      return iv;
    }
  }
  int k = 0;
  while (k < 3 && !(iSide[k] != 0 && iSide[(k + 1) % 3] != iSide[k] && iSide[(k + 2) % 3] != iSide[k])) ++k;
  const int km = (k + 2) % 3, kp = (k + 1) % 3;
  End before, after;  // on the bars (km, k) and (k, kp)
  before.feature = iSide[km] == 0 ? Vertex(km) : Bar(km);
  before.a = km;
  before.b = k;
  after.feature = iSide[kp] == 0 ? Vertex(kp) : Bar(k);
  after.a = k;
  after.b = kp;
  if (iSide[k] > 0) {
    iv.start = before;
    iv.end = after;
  } else {
    iv.start = after;
    iv.end = before;
  }
  if (iSide[km] == 0 && iSide[kp] == 0) iv.inner = Bar(kp);
  return iv;
}

inline int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

template <class K>
int IntersectCoplanar(const K& k, KVXPolyIntersectionPoint oPoints[2], int& oCount) {
  int x = 0, y = 1, sign0 = 0;
  if (!ChooseProjection(k, 0, x, y, sign0)) return KVXPolyTriangleIntersector::DegenerateTriangle;
  const int sign1 = k.Orient2(3, 4, 5, x, y);
  if (sign1 == 0) return KVXPolyTriangleIntersector::Error;
  // The interiors are disjoint exactly when a bar's line of one triangle has
  // the whole other triangle on its closed outer side.
  bool separated = false;
  for (int t = 0; t < 2 && !separated; ++t) {
    const int base = 3 * t, other = 3 - base, sign = t == 0 ? sign0 : sign1;
    for (int i = 0; i < 3 && !separated; ++i) {
      const int p = base + i, q = base + (i + 1) % 3;
      separated = true;
      for (int j = 0; j < 3 && separated; ++j) separated = sign * k.Orient2(p, q, other + j, x, y) <= 0;
    }
  }
  if (!separated) return KVXPolyTriangleIntersector::CoplanarOverlap;

  // Touching or apart: the contact lies on the boundaries of both, so the bars
  // of each triangle against the other one find its ends.
  Feature found[2][2];
  int count = 0;
  for (int t = 0; t < 2; ++t) {
    const int base = 3 * t, other = 3 - base, otherSign = t == 0 ? sign1 : sign0;
    for (int i = 0; i < 3; ++i) {
      Contact contacts[2];
      const int n = ClipSegmentInPlane(k, other, otherSign, base + i, base + (i + 1) % 3, x, y, contacts);
      if (n < 0) return KVXPolyTriangleIntersector::Error;
      for (int c = 0; c < n; ++c) {
        Feature own;
        if (contacts[c].onSegment.kind == KVXPolyIntersectionPoint::AtSegmentEnd)
          own = Vertex((i + contacts[c].onSegment.local) % 3);
        else
          own = Bar(i);
        const Feature on0 = t == 0 ? own : contacts[c].onTriangle;
        const Feature on1 = t == 0 ? contacts[c].onTriangle : own;
        bool known = false;
        for (int m = 0; m < count && !known; ++m) known = found[m][0] == on0 && found[m][1] == on1;
        if (known) continue;
        if (count == 2) return KVXPolyTriangleIntersector::Error;
        found[count][0] = on0;
        found[count][1] = on1;
        ++count;
      }
    }
  }
  for (int m = 0; m < count; ++m) SetRecord(oPoints[m], found[m][0], found[m][1]);
  oCount = count;
  return count;
}

template <class K>
int IntersectTriangles(const K& k, bool iIgnoreCoplanar, KVXPolyIntersectionPoint oPoints[2], int& oCount) {
  oCount = 0;
  if (k.Degenerate(0) || k.Degenerate(3)) return KVXPolyTriangleIntersector::DegenerateTriangle;
  int s[3], t[3];
  for (int i = 0; i < 3; ++i) s[i] = k.Side(3, i);
  if ((s[0] > 0 && s[1] > 0 && s[2] > 0) || (s[0] < 0 && s[1] < 0 && s[2] < 0))
    return KVXPolyTriangleIntersector::NoContact;
  if (s[0] == 0 && s[1] == 0 && s[2] == 0) {
    if (iIgnoreCoplanar) return KVXPolyTriangleIntersector::NoContact;
    return IntersectCoplanar(k, oPoints, oCount);
  }
  for (int j = 0; j < 3; ++j) t[j] = k.Side(0, 3 + j);
  if ((t[0] > 0 && t[1] > 0 && t[2] > 0) || (t[0] < 0 && t[1] < 0 && t[2] < 0))
    return KVXPolyTriangleIntersector::NoContact;

  // Both triangles cross the line L common to the two planes; compare the
  // ends of the two contacts along D = N0 x N1. For X on the line (a, b) of
  // triangle 0 and Y on the line (c, d) of triangle 1, both on L:
  //   Orient(a, b, c, d) = -((b - a) . N1) ((c - d) . N0) (D . (Y - X)) / |D|^2,
  // so the sign of D . (X - Y) is that of Orient(a, b, c, d) times the signs
  // of (b - a) . N1 and (c - d) . N0, which the vertex sides give.
  // Seen from N1, Pi0's positive side lies to the right of N1 x N0 = -D, so
  // triangle 1's contact comes out reversed.
  const Interval i0 = BuildInterval(s);
  Interval i1 = BuildInterval(t);
  std::swap(i1.start, i1.end);
  auto compare = [&](const End& x, const End& y) {
    return k.Orient(x.a, x.b, 3 + y.a, 3 + y.b) * Sign(s[x.b] - s[x.a]) * Sign(t[y.a] - t[y.b]);
  };
  const int startVsEnd = compare(i0.start, i1.end);
  if (startVsEnd > 0) return KVXPolyTriangleIntersector::NoContact;
  const int endVsStart = compare(i0.end, i1.start);
  if (endVsStart < 0) return KVXPolyTriangleIntersector::NoContact;
  const int startVsStart = compare(i0.start, i1.start);
  const int endVsEnd = compare(i0.end, i1.end);

  Feature first0, first1, last0, last1;
  if (startVsStart > 0) {
    first0 = i0.start.feature;
    first1 = startVsEnd == 0 ? i1.end.feature : i1.inner;
  } else if (startVsStart < 0) {
    first1 = i1.start.feature;
    first0 = endVsStart == 0 ? i0.end.feature : i0.inner;
  } else {
    first0 = i0.start.feature;
    first1 = i1.start.feature;
  }
  if (endVsEnd < 0) {
    last0 = i0.end.feature;
    last1 = endVsStart == 0 ? i1.start.feature : i1.inner;
  } else if (endVsEnd > 0) {
    last1 = i1.end.feature;
    last0 = startVsEnd == 0 ? i0.start.feature : i0.inner;
  } else {
    last0 = i0.end.feature;
    last1 = i1.end.feature;
  }
  SetRecord(oPoints[0], first0, first1);
  if (i0.single || i1.single || startVsEnd == 0 || endVsStart == 0) {
    oCount = 1;
    return KVXPolyTriangleIntersector::PointContact;
  }
  SetRecord(oPoints[1], last0, last1);
  oCount = 2;
  return KVXPolyTriangleIntersector::SegmentContact;
}

bool AllFinite(const KVXMathPoint* const* iPoints, int iCount) {
  for (int i = 0; i < iCount; ++i)
    if (!std::isfinite(iPoints[i]->GetX()) || !std::isfinite(iPoints[i]->GetY()) ||
        !std::isfinite(iPoints[i]->GetZ()))
      return false;
  return true;
}

}  // namespace

KVXPolyTriangleIntersector::KVXPolyTriangleIntersector(const KVXPolyExactArithmetic& iArithmetic)
    : _arithmetic(&iArithmetic) {}

int KVXPolyTriangleIntersector::Intersect(const KVXMathPoint iFirst[3], const KVXMathPoint iSecond[3]) {
  return Intersect(iFirst[0], iFirst[1], iFirst[2], iSecond[0], iSecond[1], iSecond[2]);
}

int KVXPolyTriangleIntersector::Intersect(const KVXMathPoint& p0, const KVXMathPoint& p1, const KVXMathPoint& p2,
                                          const KVXMathPoint& q0, const KVXMathPoint& q1, const KVXMathPoint& q2) {
  _count = 0;
  const KVXMathPoint* points[6] = {&p0, &p1, &p2, &q0, &q1, &q2};
  if (_arithmetic->IsGridded()) {
    GridKernel grid;
    if (grid.Load(*_arithmetic, points, 6)) return IntersectTriangles(grid, _ignoreCoplanar, _points, _count);
  }
  if (!AllFinite(points, 6)) return Error;
  const ExactKernel exact(*_arithmetic, points, 6);
  return IntersectTriangles(exact, _ignoreCoplanar, _points, _count);
}

int KVXPolyTriangleIntersector::Intersect(const KVXMathPoint& s, const KVXMathPoint& a0, const KVXMathPoint& b0,
                                          const KVXMathPoint& a1, const KVXMathPoint& b1) {
  return Intersect(s, a0, b0, s, a1, b1);
}

int KVXPolyTriangleIntersector::Intersect(const KVXMathPoint& p, const KVXMathPoint& q, const KVXMathPoint& r0,
                                          const KVXMathPoint& r1) {
  return Intersect(p, q, r0, p, q, r1);
}
