#pragma once
// First triangle that a ray meets among the triangles an iterator yields, by
// testing each one (the ray counterpart of the brute-force point-to-mesh
// distance). The triangle test is KVXPolyRayTriangleIntersector with the
// tolerance given to the constructor.
#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXResult.h"

// An acceleration structure for the second Run: not provided.
class KVXPolyRayMeshIntersectorAccelerator;

class KVXPolyRayMeshIntersector {
 public:
  // The caller's record; Run writes it only when it finds a hit.
  struct Result {
    int triangle = 0;
    double parameter = 0.0;    // hit = origin + parameter x direction
    double weights[3] = {2.0, 2.0, 2.0};  // for the vertices in GetTriangle order
  };

  explicit KVXPolyRayMeshIntersector(double iTolerance) : _tolerance(iTolerance) {}
  double GetTolerance() const { return _tolerance; }

  // Tests every triangle of iTriangles (from Begin) against the ray from
  // iOrigin along iDirection and keeps the hit of smallest parameter (of
  // equal parameters, the triangle met first). A triangle whose vertices or
  // positions cannot be read, or that the test refuses, is skipped.
  // Returns 0 when a hit was kept, 1 when none (oResult untouched), and the
  // negative code of the last triangle visited when that one failed, even
  // when a hit was kept before.
  KVXResult Run(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection, const KVXIPolyMesh& iMesh,
                KVXIPolyMeshTriangleIterator& iTriangles, Result& oResult) const;

  // The accelerated form is not provided: always KVX_E_FAIL.
  KVXResult Run(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection,
                const KVXPolyRayMeshIntersectorAccelerator& iAccelerator, Result& oResult) const;

 private:
  double _tolerance;
};
