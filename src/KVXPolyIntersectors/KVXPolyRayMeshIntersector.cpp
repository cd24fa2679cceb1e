/*
 * Walks the iterator's triangles once, reads the corners of each from the mesh, tests them against
 * the ray and copies the nearest hit so far into the caller's result.
 */
#include "KVXPolyRayMeshIntersector.h"

#include "KVXPolyRayTriangleIntersector.h"

KVXResult KVXPolyRayMeshIntersector::Run(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection,
                                         const KVXIPolyMesh& iMesh, KVXIPolyMeshTriangleIterator& iTriangles,
                                         Result& oResult) const {
  iTriangles.Begin();
  if (iTriangles.End()) return KVX_S_FALSE;
  const KVXPolyRayTriangleIntersector test(_tolerance);
  KVXResult status = KVX_S_OK;
  bool kept = false;
  for (; !iTriangles.End(); ++iTriangles) {
    const int t = iTriangles.Get();
    int v[3] = {0, 0, 0};
    KVXMathPoint p[3];
    status = iMesh.GetTriangle(t, v);
    // Stops at the first failed read, so a triangle with an unreadable corner never reaches the
    // test.
    for (int k = 0; k < 3 && status >= 0; ++k) status = iMesh.GetVertexPosition(v[k], p[k]);
    if (status < 0) continue;
    KVXPolyRayTriangleIntersector::Result hit;
    status = test.Run(iOrigin, iDirection, p[0], p[1], p[2], hit, nullptr);
    if (status != 0) continue;
    // The first hit is taken whatever oResult held before; later only a strictly smaller parameter
    // replaces it, so parameters 5, 3, 3 keep the second triangle.
    if (!kept || oResult.parameter > hit.parameter) {
      kept = true;
      oResult.triangle = t;
      oResult.parameter = hit.parameter;
      oResult.weights[0] = hit.weights[0];
      oResult.weights[1] = hit.weights[1];
      oResult.weights[2] = hit.weights[2];
    }
  }
  // status still holds the outcome of the last triangle visited, because each pass overwrites it.
  if (status < 0) return status;
  return kept ? KVX_S_OK : KVX_S_FALSE;
}

KVXResult KVXPolyRayMeshIntersector::Run(const KVXMathPoint&, const KVXMathVector&,
                                         const KVXPolyRayMeshIntersectorAccelerator&, Result&) const {
  return KVX_E_FAIL;
}
