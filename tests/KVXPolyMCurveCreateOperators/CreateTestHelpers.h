#pragma once
// Vertex-path curves and their read-back for the curve creation tests.
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyUtil.h"
#include "KVXTestVertexPaths.h"

namespace createtest {

// A new curve on iMesh through the listed vertices, at their positions.
inline KVXPolyMCurve* Path(KVXIPolyMesh* iMesh, const std::vector<int>& iVertices) {
  return kvxtest::VertexPath(iMesh, iVertices);
}

inline std::vector<int> Vertices(const KVXPolyMCurve& iCurve) {
  KVXRawCollint path;
  iCurve.GetVertexPath(path);
  return {path.begin(), path.end()};
}

inline std::vector<std::vector<int>> AllVertices(const KVXListPtrKVXPolyMCurve& iCurves) {
  std::vector<std::vector<int>> all;
  for (int i = 1; i <= iCurves.Size(); ++i) all.push_back(iCurves[i] ? Vertices(*iCurves[i]) : std::vector<int>{});
  return all;
}

using kvxtest::OwnedCurves;

}  // namespace createtest
