#pragma once
// Triangulates one simple polygon given as an ordered set of 3D points lying
// (nearly) in a known plane. The points are taken to the plane's frame, their
// 2D box is enlarged to a smaller side of 10 when it is below that, and they
// are snapped onto the grid of an exact arithmetic (a floating one when the
// tolerance's scale is not 1) before the polygon tools cut them into
// triangles. Every decision is exact; the cost is quadratic in the number of
// points (meant for the small polygons of a re-tessellated triangle).
#include <vector>

#include "KVXMathPlane.h"
#include "KVXMathPoint2D.h"
#include "KVXMathSetOfPoints.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyPolygon2D.h"
#include "KVXRawCollint.h"
#include "KVXTolerance.h"

class KVXPolyTriangulateOperator {
 public:
  // iTolerance is not owned and may be null (scale 1).
  explicit KVXPolyTriangulateOperator(const KVXTolerance* iTolerance);

  // Appends three 0-based point indices per triangle, in the polygon's
  // orientation, to oTriangles. True when exactly n - 2 triangles came out
  // for n points. False for a polygon that crosses or touches itself, has no
  // area (its points on one line), cannot be put on a grid (a non-finite
  // coordinate) or cannot be cut; the triangles appended before the failure
  // stay. Points with equal snapped coordinates share one polygon vertex,
  // reported as the index of its first point.
  bool Triangulate(const KVXMathSetOfPoints& iPoints, const KVXMathPlane& iPlane, KVXRawCollint& oTriangles);

  // Builds the one face of the points (equal points share a vertex) in
  // ioPolygon and triangulates it. KVX_E_FAIL without arithmetic or points;
  // else the first failing code of the polygon tools, or 0.
  long ConstructPolygonAndTriangulate(const KVXPolyExactArithmetic* iArithmetic, const KVXMathPoint2D* iPoints,
                                      int iCount, KVXPolyPolygon2D& ioPolygon);
  // KVX_E_FAIL when two sides of the closed polygon meet other than at points
  // of exactly equal coordinates at their ends (touching counts as meeting),
  // or without arithmetic or points; else 0.
  static long CheckSelfIntersections(const KVXPolyExactArithmetic* iArithmetic, const KVXMathPoint2D* iPoints,
                                     int iCount);

  // The scale factor the last Triangulate applied to the 2D points (1 when
  // none was needed).
  double GetLastPointScale() const { return _lastPointScale; }
  // Whether the last Triangulate worked with an arithmetic made here (a
  // floating one, the tolerance's scale not being 1) rather than with the
  // grid arithmetic of the normalisation.
  bool LastUsedOwnArithmetic() const { return _lastOwnArithmetic; }

 private:
  // Multiplies every coordinate by 10 / m when the smaller side m of the
  // points' box is above 0 and below 10.
  void ScalePoints2D(std::vector<KVXMathPoint2D>& ioPoints);

  const KVXTolerance* _tolerance;
  double _scale = 1.0;
  double _lastPointScale = 1.0;
  bool _lastOwnArithmetic = false;
  // Point index (0-based) of each polygon vertex, by vertex number - 1.
  std::vector<int> _vertexPoint;
};
