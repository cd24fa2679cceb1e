#pragma once
// Queries on the faces of a planar polygon graph.
#include "KVXPolyPolygon2D.h"

class KVXPolyPolygonTools2D {
 public:
  // True when every listed face has exactly three vertices (also for a
  // polygon without faces).
  static bool IsTriangular(const KVXPolyPolygon2D& iPolygon);
  // The three vertices of a triangular face in its orientation order. 0;
  // KVX_E_INVALIDARG for a null face or one of more than three vertices.
  static long GetTriangularFace(const KVXPolyFace2D* iFace, KVXPolyVertex2D* oVertices[3]);
};
