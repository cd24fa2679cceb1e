#pragma once
// Helpers shared by the fast-mesh tests.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "KVXIPolyFastMesh.h"
#include "internal/KVXPolyFastMeshImpl.h"

namespace fastmeshtest {

using FastPtr = std::unique_ptr<KVXIPolyFastMesh>;

inline FastPtr Fast(KVXIPolyMesh& iMesh, KVXIPolyFastMesh::SpaceAcceleratorMode iMode = KVXIPolyFastMesh::UseVoxelTree,
                    double iTolerance = -1.0) {
  return FastPtr(KVXIPolyFastMesh::New(iMesh, iMode, iTolerance));
}

inline const KVXPolyFastMeshImpl& Impl(const KVXIPolyFastMesh& iFast) {
  return dynamic_cast<const KVXPolyFastMeshImpl&>(iFast);
}

// (parameter, triangle) of every hit, ordered by parameter then triangle: the
// order-free content of a hit list.
inline std::vector<std::pair<double, int>> Content(const KVXListValKVXPolyRayTriangleIntersectionResult& iHits) {
  std::vector<std::pair<double, int>> out;
  for (int i = 1; i <= iHits.Size(); ++i) out.emplace_back(iHits[i].parameter, iHits[i].triangle);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace fastmeshtest
