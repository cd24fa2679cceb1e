#pragma once
// The decisions shared by the triangle-triangle and triangle-segment
// intersectors, written once over a "kernel" that gives exact signs on a
// handful of points addressed by index:
//   Orient(i, j, k, l)     sign of ((p_j - p_i) x (p_k - p_i)) . (p_l - p_i)
//   Orient2(i, j, k, x, y) sign of the same 2D product on coordinates x, y
//   Side(t, i)             Orient(t, t + 1, t + 2, i)
//   Degenerate(t)          whether p_t, p_t+1, p_t+2 are colinear
//   Equal(i, j)            whether p_i = p_j
//   Coord(i, c)            coordinate c of p_i (a hint for choosing projections)
// GridKernel works on integer grid coordinates, ExactKernel on doubles
// through the exact arithmetic. Every decision is a sign of an orientation of
// input points, so both give the same exact answers.
//
// Internal to KVXPlatform's exact arithmetic; not part of the host interface.
#include <cmath>
#include <cstdint>

#include "../KVXPolyExactArithmetic.h"
#include "../KVXPolyIntersectionPoint.h"
#include "KVXPolyGridPredicates.h"
#include "KVXMathPoint.h"
#include "KVXMathPoint2D.h"

namespace KVXPolyIntersectionKernels {

namespace GP = KVXPolyGridPredicates;

constexpr int kMaxPoints = 6;

class GridKernel {
 public:
  // False when a point is not on the arithmetic's grid.
  bool Load(const KVXPolyExactArithmetic& iArithmetic, const KVXMathPoint* const* iPoints, int iCount) {
    for (int i = 0; i < iCount; ++i)
      if (!iArithmetic.GetGridCoordinates(*iPoints[i], _k[i])) return false;
    _normalDone[0] = _normalDone[1] = false;
    return true;
  }
  int Orient(int i, int j, int k, int l) const { return GP::Orient3D(_k[i], _k[j], _k[k], _k[l]); }
  int Orient2(int i, int j, int k, int x, int y) const {
    return GP::SignOf(GP::Orient2DValue(_k[i], _k[j], _k[k], x, y));
  }
  int Side(int t, int i) const {
    const std::int64_t* n = Normal(t);
    const std::int64_t* o = _k[t];
    const GP::Int128 v = static_cast<GP::Int128>(n[0]) * (_k[i][0] - o[0]) +
                         static_cast<GP::Int128>(n[1]) * (_k[i][1] - o[1]) +
                         static_cast<GP::Int128>(n[2]) * (_k[i][2] - o[2]);
    return GP::SignOf(v);
  }
  bool Degenerate(int t) const {
    const std::int64_t* n = Normal(t);
    return n[0] == 0 && n[1] == 0 && n[2] == 0;
  }
  bool Equal(int i, int j) const { return _k[i][0] == _k[j][0] && _k[i][1] == _k[j][1] && _k[i][2] == _k[j][2]; }
  double Coord(int i, int c) const { return static_cast<double>(_k[i][c]); }

 private:
  // Normals are cached per triangle: t is 0 (points 0-2) or 3 (points 3-5).
  const std::int64_t* Normal(int t) const {
    const int slot = t == 0 ? 0 : 1;
    if (!_normalDone[slot]) {
      const std::int64_t* a = _k[t];
      const std::int64_t* b = _k[t + 1];
      const std::int64_t* c = _k[t + 2];
      const std::int64_t ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
      const std::int64_t vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
      _normal[slot][0] = uy * vz - uz * vy;
      _normal[slot][1] = uz * vx - ux * vz;
      _normal[slot][2] = ux * vy - uy * vx;
      _normalDone[slot] = true;
    }
    return _normal[slot];
  }

  std::int64_t _k[kMaxPoints][3];
  mutable std::int64_t _normal[2][3];
  mutable bool _normalDone[2] = {false, false};
};

class ExactKernel {
 public:
  ExactKernel(const KVXPolyExactArithmetic& iArithmetic, const KVXMathPoint* const* iPoints, int iCount)
      : _arithmetic(iArithmetic) {
    for (int i = 0; i < iCount; ++i) _p[i] = iPoints[i];
  }
  int Orient(int i, int j, int k, int l) const { return _arithmetic.Orientation3D(*_p[i], *_p[j], *_p[k], *_p[l]); }
  int Orient2(int i, int j, int k, int x, int y) const {
    return _arithmetic.Orientation2D(KVXMathPoint2D((*_p[i])[x], (*_p[i])[y]), KVXMathPoint2D((*_p[j])[x], (*_p[j])[y]),
                                     KVXMathPoint2D((*_p[k])[x], (*_p[k])[y]));
  }
  int Side(int t, int i) const { return Orient(t, t + 1, t + 2, i); }
  bool Degenerate(int t) const { return _arithmetic.AreColinear(*_p[t], *_p[t + 1], *_p[t + 2]); }
  bool Equal(int i, int j) const { return *_p[i] == *_p[j]; }
  double Coord(int i, int c) const { return (*_p[i])[c]; }

 private:
  const KVXPolyExactArithmetic& _arithmetic;
  const KVXMathPoint* _p[kMaxPoints] = {};
};

// Where a point lies on a triangle or a segment (kinds of KVXPolyIntersectionPoint).
struct Feature {
  int kind = KVXPolyIntersectionPoint::Undefined;
  int local = 0;
  bool operator==(const Feature& o) const { return kind == o.kind && local == o.local; }
};

struct Contact {
  Feature onTriangle;
  Feature onSegment;
};

inline Feature Vertex(int i) { return {KVXPolyIntersectionPoint::OnVertex, i}; }
inline Feature Bar(int i) { return {KVXPolyIntersectionPoint::OnBar, i}; }
inline Feature Interior() { return {KVXPolyIntersectionPoint::InInterior, 0}; }
inline Feature SegmentEnd(int i) { return {KVXPolyIntersectionPoint::AtSegmentEnd, i}; }
inline Feature SegmentInterior() { return {KVXPolyIntersectionPoint::InSegment, 0}; }

// Location on a triangle of a point that lies in it (closed), from the signs
// of the point against the triangle's three bars (0 = on bar i's line).
inline Feature FromBarSigns(const int iSigns[3]) {
  int zeros = 0, nonZero = -1;
  for (int i = 0; i < 3; ++i) {
    if (iSigns[i] == 0)
      ++zeros;
    else
      nonZero = i;
  }
  if (zeros == 0) return Interior();
  if (zeros == 1) {
    for (int i = 0; i < 3; ++i)
      if (iSigns[i] == 0) return Bar(i);
  }
  if (zeros == 2) return Vertex((nonZero + 2) % 3);  // the vertex both zero bars share
  return Interior();  // only a degenerate triangle gets here
}

// Drops the coordinate along which the triangle (t, t+1, t+2) is not seen
// edge-on; the largest normal component is tried first. oSign is the
// triangle's orientation in the projection (never 0 for a triangle that is not
// degenerate). False for a degenerate triangle.
template <class K>
bool ChooseProjection(const K& k, int t, int& oX, int& oY, int& oSign) {
  double n[3];
  for (int d = 0; d < 3; ++d) {
    const int x = (d + 1) % 3, y = (d + 2) % 3;
    n[d] = std::fabs((k.Coord(t + 1, x) - k.Coord(t, x)) * (k.Coord(t + 2, y) - k.Coord(t, y)) -
                     (k.Coord(t + 1, y) - k.Coord(t, y)) * (k.Coord(t + 2, x) - k.Coord(t, x)));
  }
  int order[3] = {0, 1, 2};
  for (int i = 0; i < 2; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (n[order[j]] > n[order[i]]) {
        const int tmp = order[i];
        order[i] = order[j];
        order[j] = tmp;
      }
  for (int d : order) {
    const int x = (d + 1) % 3, y = (d + 2) % 3;
    const int s = k.Orient2(t, t + 1, t + 2, x, y);
    if (s != 0) {
      oX = x;
      oY = y;
      oSign = s;
      return true;
    }
  }
  return false;
}

// Contact of the segment (a, b) with the closed triangle (t, t+1, t+2), all in
// one plane, decided in the projection (x, y) where the triangle has
// orientation iTriSign. Fills up to two contacts ordered from a to b and
// answers their number (0, 1 or 2), or -2 when the signs contradict each
// other (not expected).
template <class K>
int ClipSegmentInPlane(const K& k, int t, int iTriSign, int a, int b, int x, int y, Contact oContacts[2]) {
  int oa[3], ob[3];
  for (int i = 0; i < 3; ++i) {
    const int p = t + i, q = t + (i + 1) % 3;
    oa[i] = iTriSign * k.Orient2(p, q, a, x, y);
    ob[i] = iTriSign * k.Orient2(p, q, b, x, y);
    if (oa[i] < 0 && ob[i] < 0) return 0;
  }
  const bool aIn = oa[0] >= 0 && oa[1] >= 0 && oa[2] >= 0;
  const bool bIn = ob[0] >= 0 && ob[1] >= 0 && ob[2] >= 0;
  int line[3] = {0, 0, 0};  // side of each triangle vertex against the line (a, b)
  if (!aIn || !bIn)
    for (int i = 0; i < 3; ++i) line[i] = k.Orient2(a, b, t + i, x, y);
  auto crossesBar = [&](int i) { return line[i] * line[(i + 1) % 3] <= 0; };
  auto crossing = [&](int i) -> Feature {
    if (line[i] == 0) return Vertex(i);
    if (line[(i + 1) % 3] == 0) return Vertex((i + 1) % 3);
    return Bar(i);
  };

  Contact start, end;
  if (aIn) {
    start = {FromBarSigns(oa), SegmentEnd(0)};
  } else {
    // The segment enters through the bar whose line a lies outside of and
    // that the line (a, b) meets within the bar.
    int i = 0;
    while (i < 3 && !(oa[i] < 0 && crossesBar(i))) ++i;
    if (i == 3) return 0;
    if (ob[i] == 0)
      start = {FromBarSigns(ob), SegmentEnd(1)};
    else
      start = {crossing(i), SegmentInterior()};
  }
  if (bIn) {
    end = {FromBarSigns(ob), SegmentEnd(1)};
  } else {
    int j = 0;
    while (j < 3 && !(ob[j] < 0 && crossesBar(j))) ++j;
    if (j == 3) return -2;
    if (oa[j] == 0)
      end = {FromBarSigns(oa), SegmentEnd(0)};
    else
      end = {crossing(j), SegmentInterior()};
  }
  oContacts[0] = start;
  const bool samePoint =
      (start.onSegment.kind == KVXPolyIntersectionPoint::AtSegmentEnd && start.onSegment == end.onSegment) ||
      (start.onTriangle.kind == KVXPolyIntersectionPoint::OnVertex && start.onTriangle == end.onTriangle);
  if (samePoint) return 1;
  oContacts[1] = end;
  return 2;
}

inline void SetRecord(KVXPolyIntersectionPoint& oRecord, const Feature& iOn0, const Feature& iOn1) {
  oRecord.SetUndefinedIntersection();
  oRecord.SetLocation(0, iOn0.kind, iOn0.local);
  oRecord.SetLocation(1, iOn1.kind, iOn1.local);
}

}  // namespace KVXPolyIntersectionKernels
