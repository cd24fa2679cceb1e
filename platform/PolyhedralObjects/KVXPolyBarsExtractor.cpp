#include "KVXPolyBarsExtractor.h"

#include <new>

#include "KVXRawCollint.h"

KVXResult KVXPolyBarsExtractor::Run(const KVXIPolyMesh& iMesh, KVXPolyBars& ioBars) {
  const int maxBarBefore = ioBars.GetMaxBarIndex();
  const int maxVertexBefore = ioBars.GetMaxVertexIndex();
  // A set that never held a bar needs no look-up per bar: each vertex gives the
  // bars to its higher neighbours, so no bar comes twice, and the index is
  // built once at the end instead of growing bar by bar.
  const bool fresh = maxBarBefore == 0;
  KVXResult result = KVX_S_OK;
  try {
    const int maxVertex = iMesh.GetMaxVertexIndex();
    if (fresh) {
      // A closed mesh has 3/2 bars per triangle; an open one a few more.
      const long long estimate = 3LL * iMesh.GetNbTriangles() / 2 + 16;
      if (estimate < 0x7fffffff) ioBars.ReserveStorage(static_cast<int>(estimate), maxVertex);
    }
    KVXRawCollint around;
    for (int v = 1; v <= maxVertex && result >= 0; ++v) {
      if (!iMesh.IsVertex(v) || iMesh.GetVerticesAroundVertex(v, around) < 0) continue;
      for (int w : around) {
        if (w <= v) continue;
        if (fresh) {
          ioBars.AppendUnindexed(v, w);
        } else if ((result = ioBars.AddBar(v, w)) < 0) {
          break;
        }
      }
    }
    if (fresh && result >= 0) ioBars.RebuildIndex(static_cast<std::size_t>(ioBars.GetNbBars()));
  } catch (const std::bad_alloc&) {
    result = KVX_E_OUTOFMEMORY;
  }
  if (result < 0) {
    if (fresh) {
      ioBars.RemoveAll();
    } else {
      ioBars.RollBackTo(maxBarBefore, maxVertexBefore);
    }
    return result;
  }
  return KVX_S_OK;
}
