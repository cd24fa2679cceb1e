/*
 * Finds the triangles whose xy projection turns clockwise. The ids are first copied into a plain
 * array, a parallel loop marks one flag per array position, and a serial pass turns the marks back
 * into ids. When boundary triangles are ignored, a vertex neighbourhood is fetched first and held
 * until return.
 */
#include "KVXPolyMeshTerrainChecker.h"

#include <atomic>

#include "KVXIPolyMesh.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXMathPoint.h"
#include "KVXTaskParallel.h"
#include "internal/KVXPolyMeshWatershedUtil.h"

KVXResult KVXPolyMeshTerrainChecker::GetOverhangingTriangles(std::vector<int>& ioTriangles) const {
  KVXIPolySurfaceVertexFacetNeighborhood* neighborhood = nullptr;
  if (_ignoreBoundary) {
    neighborhood = _mesh.GetVertexFacetNeighborhood();
    if (!neighborhood) return KVX_E_FAIL;
  }
  struct Release {
    KVXIPolySurfaceVertexFacetNeighborhood* n;
    ~Release() {
      if (n) n->Release();
    }
  } release{neighborhood};
  std::vector<int> triangles;
  if (!kvxwatershed::CollectTriangleIds(_mesh, triangles)) return KVX_E_FAIL;

  // Each worker marks its own entries; the marked ids are gathered in the
  // iterator's order afterwards.
  std::vector<char> overhanging(triangles.size(), 0);
  std::atomic<bool> failed{false};
  const KVXIPolyMesh& mesh = _mesh;
  const int* ids = triangles.data();
  // Each k has its own char, so workers write without a lock; the packed bits of a
  // std::vector<bool> would be shared between them.
  KVXTaskParallel::For(static_cast<std::int64_t>(triangles.size()), [&](std::int64_t k) {
    const int t = ids[k];
    if (neighborhood) {
      int v[3];
      if (mesh.GetTriangle(t, v) < 0) {
        failed = true;
        return;
      }
      for (const int vertex : v)
        if (neighborhood->IsBoundaryVertex(vertex)) return;
    }
    KVXMathPoint p[3];
    if (mesh.GetTrianglePositions(t, p) < 0) {
      failed = true;
      return;
    }
    // Twice the signed projected area: (0,0), (1,0), (0,1) gives 1 and is not listed, (0,0),
    // (0,1), (1,0) gives -1 and is.
    const double c = (p[1].GetX() - p[0].GetX()) * (p[2].GetY() - p[0].GetY()) -
                     (p[1].GetY() - p[0].GetY()) * (p[2].GetX() - p[0].GetX());
    if (c < 0) overhanging[k] = 1;
  });
  for (std::size_t k = 0; k < triangles.size(); ++k)
    if (overhanging[k]) ioTriangles.push_back(triangles[k]);
  return failed ? KVX_E_FAIL : KVX_S_OK;
}
