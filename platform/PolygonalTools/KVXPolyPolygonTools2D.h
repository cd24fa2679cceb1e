#pragma once
// Queries on the faces of a planar polygon graph.
#include "KVXMathPoint2D.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyPolygon2D.h"

class KVXPolyPolygonTools2D {
 public:
  // True when every listed face has exactly three vertices (also for a
  // polygon without faces).
  static bool IsTriangular(const KVXPolyPolygon2D& iPolygon);
  // The three vertices of a triangular face in its orientation order. 0;
  // KVX_E_INVALIDARG for a null face or one of more than three vertices.
  static long GetTriangularFace(const KVXPolyFace2D* iFace, KVXPolyVertex2D* oVertices[3]);

  // Where iPoint lies against the closed polygon of iNbPoints corners (either
  // orientation; edge k runs from corner k to corner k + 1, cyclically),
  // decided with the exact predicates of iArithmetic: 1 strictly inside
  // (non-zero winding), 0 on the boundary, -1 outside. On the boundary
  // oEdge is the first edge holding the point, otherwise -1. A polygon of
  // fewer than three corners, or with no area, has no inside: its points are
  // on its edges or outside.
  static int IsInsidePolygon(const KVXMathPoint2D* iPoints, int iNbPoints, const KVXMathPoint2D& iPoint,
                             const KVXPolyExactArithmetic& iArithmetic, int& oEdge);
  // The same without the edge, or with it given through a pointer (null for none).
  static int IsInsidePolygon(const KVXMathPoint2D* iPoints, int iNbPoints, const KVXMathPoint2D& iPoint,
                             const KVXPolyExactArithmetic& iArithmetic, int* oEdge = nullptr) {
    int edge = -1;
    const int where = IsInsidePolygon(iPoints, iNbPoints, iPoint, iArithmetic, edge);
    if (oEdge) *oEdge = edge;
    return where;
  }
};

// Turning of the closed polygon of iNbPoints points (edge k from point k to
// point k + 1, cyclically), decided exactly: 1 counter-clockwise (positive
// signed area), -1 clockwise, 0 no area (fewer than three points, all on one
// line, or parts that cancel) or a null array. On a grid the signed area is
// summed exactly in 128-bit integers; otherwise the turn at the lowest, then
// leftmost, point decides (exact for a simple polygon).
int KVXPolyArePointsTurningCCW(const KVXPolyExactArithmetic& iArithmetic, const KVXMathPoint2D* iPoints, int iNbPoints);
