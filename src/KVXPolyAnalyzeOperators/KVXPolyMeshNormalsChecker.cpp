/*
 * Both Check overloads feed one routine that walks the mesh's triangles, computes each unit normal
 * from the vertex positions and takes its dot product with the normals stored at the three
 * corners. The two layers and the iterator are acquired before the guarded run starts, so a
 * missing one returns early, and the held references outlive the lambda that captures them.
 */
#include "KVXPolyMeshNormalsChecker.h"

#include "KVXPolyHeldRef.h"
#include "KVXPolyRunGuard.h"

namespace {

// Unit normal of the triangle (p0, p1, p2) in its orientation; false when the
// triangle has no area to give it a direction.
bool UnitTriangleNormal(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2, KVXMathVector& oNormal) {
  // The order of the factors carries the orientation: exchanging two corners turns the normal
  // round.
  oNormal = (iP1 - iP0) ^ (iP2 - iP0);
  return oNormal.Normalize() > 0.0;
}

KVXResult CheckNormals(const KVXIPolyMesh& iMesh, KVXSetOfInt& ioVertices, KVXSetOfInt* ioTriangles, double iThreshold) {
  KVXPolyHeldRef<KVXIPolySurfaceVertexNormalConstLayer> normals(iMesh.GetVertexNormalConstLayer());
  if (!normals) return KVX_E_FAIL;
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionConstLayer> positions(iMesh.GetVertexPositionConstLayer());
  if (!positions) return KVX_E_FAIL;
  KVXPolyHeldRef<KVXIPolyMeshTriangleIterator> it(iMesh.GetTriangleIterator());
  if (!it) return KVX_E_FAIL;

  return KVXPolyGuardedRun("KVXPolyMeshNormalsChecker::Check", [&]() -> KVXResult {
    bool found = false;
    for (it->Begin(); !it->End(); ++*it) {
      const int t = it->Get();
      int v[3] = {0, 0, 0};
      const KVXResult rt = iMesh.GetTriangle(t, v);
      if (rt < 0) return rt;
      KVXMathPoint p[3];
      const KVXResult r0 = positions->Get(v[0], p[0]);
      const KVXResult r1 = positions->Get(v[1], p[1]);
      const KVXResult r2 = positions->Get(v[2], p[2]);
      // One negative code keeps the OR negative, so a caller that tests for < 0 sees the failure
      // whichever corner caused it.
      if (r0 < 0 || r1 < 0 || r2 < 0) return r0 | r1 | r2;
      KVXMathVector n;
      if (!UnitTriangleNormal(p[0], p[1], p[2], n)) continue;
      int disagreeing = 0;
      for (int k = 2; k >= 0; --k) {
        KVXMathVector stored;
        if (normals->Get(v[k], stored) < 0) continue;
        if (stored.Dot(n) < iThreshold) {
          ioVertices.Insert(v[k]);
          ++disagreeing;
          found = true;
        }
      }
      // A corner whose normal could not be read adds nothing to the count, so a triangle with such
      // a corner stays out of the set even when the other two disagree.
      if (disagreeing == 3 && ioTriangles) ioTriangles->Insert(t);
    }
    return found ? 1 : 0;
  });
}

}  // namespace

KVXResult KVXPolyMeshNormalsChecker::Check(const KVXIPolyMesh& iMesh, KVXSetOfInt& ioVertices, KVXSetOfInt& ioTriangles,
                                           double iThreshold) {
  return CheckNormals(iMesh, ioVertices, &ioTriangles, iThreshold);
}

KVXResult KVXPolyMeshNormalsChecker::Check(const KVXIPolyMesh& iMesh, KVXSetOfInt& ioVertices, double iThreshold) {
  return CheckNormals(iMesh, ioVertices, nullptr, iThreshold);
}
