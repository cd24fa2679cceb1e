/*
 * Walks the triangles once and looks at each one's three bars and three corners. A bar with more
 * than two triangles is counted from its smallest triangle, a vertex when a corner first reaches
 * it. The counts build up in locals and are stored only after the whole pass has succeeded, so a
 * failed read leaves both at 0.
 */
#include "KVXPolyMeshChecker.h"

#include "KVXIPolySurfaceIterators.h"
#include "KVXPolyBitSet.h"
#include "KVXRawCollint.h"

KVXResult KVXPolyMeshChecker::Run() {
  _nbNonManifoldBars = 0;
  _nbNonManifoldVertices = 0;
  if (!_mesh) return KVX_E_INVALIDARG;
  if (!_checkBars && !_checkVertices) return KVX_S_OK;
  KVXIPolyMeshTriangleIterator* it = _mesh->GetTriangleIterator();
  if (!it) return KVX_E_FAIL;

  const int maxVertex = _mesh->GetMaxVertexIndex();
  KVXPolyBitSet seen(maxVertex > 0 ? static_cast<std::size_t>(maxVertex) + 1 : 1);
  KVXRawCollint barTriangles;
  int bars = 0, vertices = 0;
  KVXResult rc = KVX_S_OK;
  for (it->Begin(); !it->End() && KVXSucceeded(rc); ++*it) {
    const int t = it->Get();
    int v[3] = {0, 0, 0};
    rc = _mesh->GetTriangle(t, v[0], v[1], v[2]);
    if (KVXFailed(rc)) break;
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      if (_checkBars && _mesh->GetNbTrianglesAroundBar(a, b) > 2) {
        // Counted once, from the bar's smallest triangle.
        rc = _mesh->GetTrianglesAroundBar(a, b, barTriangles);
        // This leaves only the corner loop; the outer loop then stops on rc, so the iterator is
        // still released below.
        if (KVXFailed(rc)) break;
        int smallest = t;
        for (int i = 1; i <= barTriangles.Size(); ++i)
          if (barTriangles[i] < smallest) smallest = barTriangles[i];
        if (smallest == t) ++bars;
      }
      if (_checkVertices && a > 0 && a <= maxVertex && !seen.Test(static_cast<std::size_t>(a))) {
        seen.Set(static_cast<std::size_t>(a));
        if (!_mesh->IsManifoldVertex(a)) ++vertices;
      }
    }
  }
  it->Release();
  if (KVXFailed(rc)) return rc;
  _nbNonManifoldBars = bars;
  _nbNonManifoldVertices = vertices;
  return KVX_S_OK;
}
