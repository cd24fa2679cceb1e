/*
 * Finds the mesh vertices that lie on free bars, either as a list or as a count. Both runs share
 * one walk that takes a callback, so the list and the count follow the same rule. The walk works
 * from flags per triangle side when the mesh is the concrete one, and otherwise questions the mesh
 * vertex by vertex.
 */
#include "KVXPolyGetBoundaryVerticesOper.h"

#include <new>
#include <vector>

#include "KVXPolyMeshArrays.h"
#include "KVXPolyRunGuard.h"

KVXPolyGetBoundaryVerticesOper::KVXPolyGetBoundaryVerticesOper(const KVXIPolyMesh* iMesh) : KVXPolyAnalyzeOper(iMesh) {}
KVXPolyGetBoundaryVerticesOper::~KVXPolyGetBoundaryVerticesOper() = default;

namespace {

// Calls iOnVertex(v) for every boundary vertex, increasing. The concrete mesh
// has its boundary sides marked at once and their ends taken; when memory for
// that runs out, or for any other mesh, each vertex is asked of the mesh.
template <class OnVertex>
void ForEachBoundaryVertex(const KVXIPolyMesh& iMesh, OnVertex&& iOnVertex) {
  const int max = iMesh.GetMaxVertexIndex();
  if (const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(iMesh)) {
    const KVXPolyMeshArrays arrays(*concrete);
    std::vector<unsigned char> onBoundary;
    try {
      std::vector<unsigned char> sides;
      arrays.MarkBoundarySides(sides);
      // Indexed by vertex number, so slot 0 is unused. The extra slot also keeps the array
      // non-empty when max is 0, which lets an empty array mean that marking failed.
      onBoundary.assign(static_cast<std::size_t>(max) + 1, 0);
      for (int t = 1; t <= arrays.MaxTriangle(); ++t) {
        // Three flags per triangle, from triangle 1: triangle 2 has bytes 3 to 5.
        const unsigned char* free = sides.data() + 3 * (t - 1);
        if (!(free[0] | free[1] | free[2])) continue;
        const int* u = arrays.Triangle(t);
        for (int k = 0; k < 3; ++k)
          if (free[k])
            onBoundary[static_cast<std::size_t>(u[k])] = onBoundary[static_cast<std::size_t>(u[(k + 1) % 3])] = 1;
      }
    } catch (const std::bad_alloc&) {
      // No vertex has been reported yet, so the slower walk below starts afresh without repeating
      // any.
      onBoundary.clear();
    }
    if (!onBoundary.empty()) {
      for (int v = 1; v <= max; ++v)
        if (onBoundary[static_cast<std::size_t>(v)]) iOnVertex(v);
      return;
    }
  }
  for (int v = 1; v <= max; ++v)
    if (iMesh.IsVertex(v) && iMesh.IsBoundaryVertex(v)) iOnVertex(v);
}

}  // namespace

KVXResult KVXPolyGetBoundaryVerticesOper::Run(KVXRawCollint& oVertices) {
  if (!_mesh) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyGetBoundaryVerticesOper::Run", [&] {
    oVertices.RemoveAll();
    ForEachBoundaryVertex(*_mesh, [&oVertices](int v) { oVertices.Append(v); });
    return KVX_S_OK;
  });
}

KVXResult KVXPolyGetBoundaryVerticesOper::Run(int& oCount) {
  oCount = 0;
  if (!_mesh) return KVX_E_FAIL;
  int count = 0;
  ForEachBoundaryVertex(*_mesh, [&count](int) { ++count; });
  oCount = count;
  return KVX_S_OK;
}
