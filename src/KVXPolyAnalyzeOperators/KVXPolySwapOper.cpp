/*
 * Lists the triangles a selection leaves out by first marking the selection in a byte table
 * indexed by triangle, then walking the mesh's indices upwards.
 */
#include "KVXPolySwapOper.h"

#include <vector>

#include "KVXPolyRunGuard.h"

KVXPolySwapOper::KVXPolySwapOper(const KVXIPolyMesh& iMesh) : KVXPolyAnalyzeOper(iMesh) {}
KVXPolySwapOper::~KVXPolySwapOper() = default;

KVXResult KVXPolySwapOper::SwapTriangles(const KVXRawCollint& iSelection, KVXRawCollint& oComplement) const {
  if (!_mesh) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolySwapOper::SwapTriangles", [&] {
    const int max = _mesh->GetMaxTriangleIndex();
    std::vector<unsigned char> selected(static_cast<std::size_t>(max > 0 ? max : 0) + 1, 0);
    for (int t : iSelection)
      if (t >= 1 && t <= max) selected[static_cast<std::size_t>(t)] = 1;
    // Cleared only once the selection has been read into the marks, because both arguments may be
    // the same list.
    oComplement.RemoveAll(KVXCollec::KeepAllocation);
    for (int t = 1; t <= max; ++t)
      if (!selected[static_cast<std::size_t>(t)] && _mesh->IsTriangle(t)) oComplement.Append(t);
    return KVX_S_OK;
  });
}
