#pragma once
// Curves on a mesh written as vertex paths, and a list that owns its curves.
#include <initializer_list>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyUtil.h"

namespace kvxtest {

// A new curve on iMesh through the listed vertices, at their positions (one
// reference for the caller).
inline KVXPolyMCurve* VertexPath(KVXIPolyMesh* iMesh, const std::vector<int>& iVertices) {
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
