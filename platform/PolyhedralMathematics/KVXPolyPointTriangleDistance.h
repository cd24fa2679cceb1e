#pragma once
// Closest point of a triangle P1 P2 P3 to a point: squared distance, where the
// closest point lies, and its barycentric weights. Exact in the sense of
// floating point (no tolerance moves the closest point or the distance); the
// two tolerances only classify the location and detect flat triangles.
//
// Location codes: 0 inside, 1 on bar P1-P2, 2 on bar P2-P3, 3 on bar P1-P3,
// 4 at P1, 5 at P2, 6 at P3. The closest point is w1 P1 + w2 P2 + w3 P3 with
// w1 + w2 + w3 = 1 and every weight in [0, 1].
//
// Degenerate triangles (a needle, a cap, all three corners equal) are handled
// as the union of their bars; the answer is always the closest point of the
// closed triangle.
#include "KVXMathPoint.h"
#include "KVXResult.h"

class KVXPolyPointTriangleDistance {
 public:
  struct Result {
    // Squared distance from the point to the triangle; -1 before any run.
    double distance = -1.0;
    int location = 7;
    double weights[3] = {2.0, 2.0, 2.0};
  };

  // iLocationTolerance: a length; the closest point counts as at a vertex
  // (or on a bar) when it lies within this distance of it. Zero, negative or
  // NaN: only an exact vertex or bar position counts.
  // iFlatnessTolerance: a length; a triangle whose smallest height is at most
  // this is handled as its three bars. Zero, negative or NaN: only triangles
  // flat to rounding are.
  KVXPolyPointTriangleDistance(double iLocationTolerance, double iFlatnessTolerance);

  double GetLocationTolerance() const { return _locationTolerance; }
  double GetFlatnessTolerance() const { return _flatnessTolerance; }

  // 0 with the result filled. KVX_E_INVALIDARG, with the result untouched,
  // when a coordinate is not finite or the squared distance overflows.
  KVXResult Run(const KVXMathPoint& iPoint, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                const KVXMathPoint& iP3, Result& oResult) const;

 private:
  double _locationTolerance;
  double _flatnessTolerance;
};
