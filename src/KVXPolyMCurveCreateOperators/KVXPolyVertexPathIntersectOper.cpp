/*
 * Cuts paths in two passes: the first counts the visits of each vertex over the whole input, the
 * second breaks each path at its inner points whose vertex has a count of 2 or more. Counting must
 * finish before cutting starts, since a later path can make a cut point of a vertex in an earlier
 * one. Run takes curves and RunTest plain vertex lists, and both use the same counters.
 */
#include "KVXPolyVertexPathIntersectOper.h"

#include "KVXListOfInt.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveUtil.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolyVertexPathUtil.h"

KVXPolyVertexPathIntersectOper::KVXPolyVertexPathIntersectOper(KVXIPolyMesh* iMesh) : KVXPolyMCurveCreateOper(iMesh) {
  if (!_mesh) return;
  const int maxVertex = _mesh->GetMaxVertexIndex();
  if (maxVertex < 1) return;
  // One more than the highest index, so that vertex numbers, which start at 1, index the bits and
  // the counters directly.
  _isMeshVertex.Resize(maxVertex + 1);
  for (int v = 1; v <= maxVertex; ++v) {
    if (!_mesh->IsVertex(v)) continue;
    _meshVertices.Append(v);
    _isMeshVertex.Set(v);
  }
  _visits.assign(static_cast<std::size_t>(maxVertex) + 1, 0);
}

void KVXPolyVertexPathIntersectOper::CountVisit(int iVertex) {
  if (iVertex < 1 || iVertex >= static_cast<int>(_visits.size()) || !_isMeshVertex.Test(iVertex)) return;
  int& count = _visits[static_cast<std::size_t>(iVertex)];
  // Only the first visit records the vertex, so _visited holds no duplicates and clearing costs
  // the number of vertices touched, not the size of the mesh.
  if (count++ == 0) _visited.push_back(iVertex);
}

bool KVXPolyVertexPathIntersectOper::IsCutPoint(int iVertex) const {
  return iVertex >= 1 && iVertex < static_cast<int>(_visits.size()) &&
         _visits[static_cast<std::size_t>(iVertex)] >= 2;
}

void KVXPolyVertexPathIntersectOper::ClearVertexInfo() {
  for (int v : _visited) _visits[static_cast<std::size_t>(v)] = 0;
  _visited.clear();
}

KVXResult KVXPolyVertexPathIntersectOper::Run(const KVXListPtrKVXPolyMCurve& iCurves,
                                              KVXListPtrKVXPolyMCurve& oCurves) {
  return KVXPolyGuardedRun("KVXPolyVertexPathIntersectOper::Run", [&]() -> KVXResult {
    const int m = iCurves.Size();
    for (int c = 1; c <= m; ++c)
      if (iCurves[c] && !iCurves[c]->IsAVertexPath()) return KVX_E_FAIL;
    // A failed allocation leaves a run before its final clear, so counts may still stand here and
    // would add false cut points.
    ClearVertexInfo();
    std::vector<KVXRawCollint> paths(static_cast<std::size_t>(m) + 1);
    for (int c = 1; c <= m; ++c) {
      if (!iCurves[c]) continue;
      KVXRawCollint& path = paths[static_cast<std::size_t>(c)];
      iCurves[c]->GetVertexPath(path);
      for (int v : path) CountVisit(v);
    }
    for (int c = 1; c <= m; ++c) {
      KVXPolyMCurve* curve = iCurves[c];
      if (!curve) continue;
      const KVXRawCollint& path = paths[static_cast<std::size_t>(c)];
      KVXRawCollint breaks;
      // Breaks are positions in the path, not vertex numbers, and both ends are left out. For the
      // paths 1 2 3 4 and 5 3 6, vertex 3 has count 2, which gives break 3 in the first and break
      // 2 in the second.
      for (int k = 2; k < path.Size(); ++k)
        if (IsCutPoint(path[k])) breaks.Append(k);
      if (breaks.Size() == 0) {
        oCurves.Append(new KVXPolyMCurve(*curve));
      } else if (!KVXPolyMCurveUtil::BreakMeshCurve(curve, breaks, oCurves)) {
        break;
      }
    }
    ClearVertexInfo();
    return KVX_S_OK;
  });
}

KVXResult KVXPolyVertexPathIntersectOper::RunTest(const KVXListPtrKVXListOfInt& iPaths,
                                                  KVXListPtrKVXListOfInt& oPaths) {
  return KVXPolyGuardedRun("KVXPolyVertexPathIntersectOper::RunTest", [&]() -> KVXResult {
    const int m = iPaths.Size();
    ClearVertexInfo();
    for (int i = 1; i <= m; ++i) {
      const auto* path = static_cast<const KVXListOfInt*>(iPaths[i]);
      if (!path) continue;
      for (int v : *path) CountVisit(v);
    }
    for (int i = 1; i <= m; ++i) {
      auto* path = static_cast<KVXListOfInt*>(iPaths[i]);
      if (!path) continue;
      KVXRawCollint breaks;
      // In a single path 7 8 9 8, vertex 8 has count 2: position 2 becomes a break, while position
      // 4 is an end and is not tested.
      for (int k = 2; k < path->Size(); ++k)
        if (IsCutPoint((*path)[k])) breaks.Append(k);
      if (breaks.Size() == 0) {
        oPaths.Append(new KVXListOfInt(*path));
      } else if (!KVXPolyVertexPathUtil::BreakVertexPath(*path, breaks, oPaths)) {
        break;
      }
    }
    ClearVertexInfo();
    return KVX_S_OK;
  });
}
