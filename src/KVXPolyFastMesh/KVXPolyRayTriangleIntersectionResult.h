#pragma once
// One hit of a ray (or segment) with a triangle of a mesh.
//
// Fields, public as in any plain value: the ray parameter (hit = origin +
// parameter x direction, with the ray's own direction vector), the barycentric
// weights of the hit for the triangle's first, second and third vertex (the
// order of KVXIPolyMesh::GetTriangle; 2.0 marks a weight never set), the
// triangle (0 when not set) and three integers given to the constructor, where
// the fast mesh's ray query puts the triangle's vertices in GetTriangle order.
#include "KVXIPolyMesh.h"
#include "KVXMathDirection.h"
#include "KVXMathPoint.h"
#include "KVXResult.h"

class KVXPolyRayTriangleIntersectionResult {
 public:
  // Parameter 0.0, weights 2.0, triangle 0, vertices (iA, iB, iC).
  explicit KVXPolyRayTriangleIntersectionResult(int iA = -1, int iB = -1, int iC = -1)
      : weights{2.0, 2.0, 2.0}, vertices{iA, iB, iC} {}
  KVXPolyRayTriangleIntersectionResult(const KVXPolyRayTriangleIntersectionResult&) = default;
  KVXPolyRayTriangleIntersectionResult& operator=(const KVXPolyRayTriangleIntersectionResult&) = default;

  int GetTriangleIdx() const { return triangle; }

  // oPoint = iOrigin + parameter x iDirection, for the ray that made the hit.
  // Always 0.
  KVXResult GetIntersectionPointOnRay(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection,
                                      KVXMathPoint& oPoint) const;
  // oPoint = w1 P1 + w2 P2 + w3 P3 with the corners from GetTrianglePositions.
  // Returns the mesh call's result; on its failure oPoint is left alone.
  KVXResult GetIntersectionPointOnTriangle(const KVXIPolyMesh& iMesh, KVXMathPoint& oPoint) const;

  double parameter = 0.0;
  double weights[3];
  int triangle = 0;
  int vertices[3];
};
