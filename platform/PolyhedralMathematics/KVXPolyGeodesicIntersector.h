#pragma once
// Crossing test of two sectors around one apex V. The path from W to p
// around V is the sector (V, W, p); it crosses the segment (B, C) when the
// sectors (V, W, p) and (V, B, C) meet along one ray from V. Every test is an
// exact Orientation3D with V first: W and p lie on opposite sides of the
// plane (V, B, C), B and C on opposite sides of the plane (V, W, p), and the
// two sectors meet on the same half of the line where those planes meet.
//
// Zero orientations: the four points in one plane with V is the degenerate
// configuration; a single zero puts the crossing at an end of (W, p) or of
// (B, C), which GetEndOfPath / GetEndOfSegment name. The arithmetic is not
// owned and must outlive the intersector.
#include "KVXMathPoint.h"
#include "KVXPolyExactArithmetic.h"

class KVXPolyGeodesicIntersector {
 public:
  KVXPolyGeodesicIntersector(const KVXPolyExactArithmetic& iArithmetic, const KVXMathPoint& iApex)
      : _arithmetic(&iArithmetic), _apex(iApex) {}

  // 1 when the path from W to p crosses (B, C) (ends included), 0 when it
  // does not, -1 undecided: the degenerate configuration (IsDegenerate) or a
  // sector that is a line through V (W, V, p or B, V, C aligned).
  int Intersect(const KVXMathPoint& iW, const KVXMathPoint& iP, const KVXMathPoint& iB, const KVXMathPoint& iC);

  // Of the last Intersect: W, p, B and C in one plane with V.
  bool IsDegenerate() const { return _degenerate; }
  // Of the last crossing: -1 inside (W, p), 0 at W, 1 at p.
  int GetEndOfPath() const { return _endOfPath; }
  // Of the last crossing: -1 inside (B, C), 0 at B, 1 at C.
  int GetEndOfSegment() const { return _endOfSegment; }

  // Orientation3D(V, a, b, c).
  int Determinant(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iC) const {
    return _arithmetic->Orientation3D(_apex, iA, iB, iC);
  }

  // For p in the plane of (V, B, C): p within the sector from B to C (its
  // bounding rays included). False when (V, B, C) is degenerate or p lies
  // off that plane.
  bool IsPointWithinSector(const KVXMathPoint& iB, const KVXMathPoint& iC, const KVXMathPoint& iP) const;

 private:
  const KVXPolyExactArithmetic* _arithmetic;
  KVXMathPoint _apex;
  bool _degenerate = false;
  int _endOfPath = -1;
  int _endOfSegment = -1;
};
