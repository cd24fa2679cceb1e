#pragma once
// Vertex-path curves and their read-back for the curve creation tests.
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyUtil.h"

namespace createtest {

// A new curve on iMesh through the listed vertices, at their positions.
inline KVXPolyMCurve* Path(KVXIPolyMesh* iMesh, const std::vector<int>& iVertices) {
  auto* c = new KVXPolyMCurve(iMesh);
  for (int v : iVertices) {
    KVXPolyMPoint p;
    KVXMathPoint x;
    iMesh->GetVertexPosition(v, x);
    p.SetVertex(v);
    p.SetPosition(x);
    c->AppendPoint(p);
  }
  return c;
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

// Owns the curves of a list (one reference each) for the life of a test.
class OwnedCurves : public KVXListPtrKVXPolyMCurve {
 public:
  OwnedCurves() = default;
  OwnedCurves(std::initializer_list<KVXPolyMCurve*> iCurves) {
    for (KVXPolyMCurve* c : iCurves) Append(c);
  }
  ~OwnedCurves() override { KVXPolyUtil::ReleaseObjects(*this); }
};

}  // namespace createtest
