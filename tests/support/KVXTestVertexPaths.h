#pragma once
// Curves on a mesh written as vertex paths, and a list that owns its curves.
#include <initializer_list>
#include <utility>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyUtil.h"
#include "KVXTestMeshes.h"

namespace kvxtest {

// Appends to ioCurve a point at each of the listed vertices of iMesh, at its
// position.
inline void AppendVertexPoints(KVXPolyMCurve& ioCurve, KVXIPolyMesh* iMesh, const std::vector<int>& iVertices) {
  for (int v : iVertices) {
    KVXPolyMPoint p;
    KVXMathPoint x;
    iMesh->GetVertexPosition(v, x);
    p.SetVertex(v);
    p.SetPosition(x);
    ioCurve.AppendPoint(p);
  }
}

// A new curve on iMesh through the listed vertices, at their positions (one
// reference for the caller).
inline KVXPolyMCurve* VertexPath(KVXIPolyMesh* iMesh, const std::vector<int>& iVertices) {
  auto* c = new KVXPolyMCurve(iMesh);
  AppendVertexPoints(*c, iMesh, iVertices);
  return c;
}

// The vertices HeightFieldVertex(iN, i, j) of the listed (i, j) cells, in order.
inline std::vector<int> HeightFieldPath(int iN, std::initializer_list<std::pair<int, int>> iCells) {
  std::vector<int> v;
  for (const auto& [i, j] : iCells) v.push_back(HeightFieldVertex(iN, i, j));
  return v;
}

// Owns the curves of a list (one reference each) for the life of a test.
class OwnedCurves : public KVXListPtrKVXPolyMCurve {
 public:
  OwnedCurves() = default;
  OwnedCurves(std::initializer_list<KVXPolyMCurve*> iCurves) {
    for (KVXPolyMCurve* c : iCurves) Append(c);
  }
  ~OwnedCurves() override { KVXPolyUtil::ReleaseObjects(*this); }
};

}  // namespace kvxtest
