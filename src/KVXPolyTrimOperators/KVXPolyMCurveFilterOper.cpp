/*
 * Thins a mesh curve in one pass over its points, using a vector of kept points as a stack.
 * FilterCurve lets IsRedundant judge the last two kept points against each new one, and writes the
 * curve back only when a point was dropped. IsRedundant answers from point types and from the
 * topology helper made in the constructor, so filtering needs an operator built with a mesh.
 */
#include "KVXPolyMCurveFilterOper.h"

#include <vector>

#include "KVXFatalError.h"
#include "KVXPolyMPointClassifierOper.h"

KVXPolyMCurveFilterOper::KVXPolyMCurveFilterOper(KVXIPolyMesh* iMesh) {
  if (!iMesh) return;
  _mesh = iMesh;
  _mesh->AddRef();
  _topologyUtil = new KVXPolyTopoUtil(_mesh);
}

KVXPolyMCurveFilterOper::~KVXPolyMCurveFilterOper() {
  delete _topologyUtil;
  if (_mesh) _mesh->Release();
}

KVX_IMPLEMENT_METACLASS(KVXPolyMCurveFilterOper, KVXBaseUnknown)

bool KVXPolyMCurveFilterOper::Run(KVXPolyMCurve* ioCurve) { return FilterCurve(ioCurve); }

bool KVXPolyMCurveFilterOper::IsRedundant(const KVXPolyMPoint& iP, const KVXPolyMPoint& iQ,
                                          const KVXPolyMPoint& iR) const {
  const KVXPoly::MeshPointType p = iP.GetType(), q = iQ.GetType(), r = iR.GetType();
  if (p == KVXPoly::eBar && r == KVXPoly::eBar) {
    if (q == KVXPoly::eTriangle)
      return GetCommonTriangle(_mesh, _topologyUtil, iP, iQ) != 0 &&
             GetCommonTriangle(_mesh, _topologyUtil, iR, iQ) != 0;
    if (q == KVXPoly::eVertex || q == KVXPoly::eBar)
      return IsOnBarOf(_topologyUtil, iP, iQ) && IsOnBarOf(_topologyUtil, iP, iR);
    return false;
  }
  // Out along a bar and back: vertex 5, a point on bar (5, 8), vertex 5 again makes the bar point
  // redundant.
  if (p == KVXPoly::eVertex && q == KVXPoly::eBar && r == KVXPoly::eVertex) {
    int u = 0, w = 0, a = 0, b = 0;
    iP.GetVertex(u);
    iR.GetVertex(w);
    iQ.GetBar(a, b);
    return u == w && (u == a || u == b);
  }
  return false;
}

bool KVXPolyMCurveFilterOper::FilterCurve(KVXPolyMCurve* ioCurve) {
  if (!KVX_ASSERT(_topologyUtil)) return false;
  if (!ioCurve) return false;
  const int n = ioCurve->GetNumPoints();
  if (n < 3) return true;
  // The kept points never hold a redundant triple; a new point can only make
  // the triples that end at it redundant, so each removal is checked against
  // the point that came after it.
  std::vector<KVXPolyMPoint> kept;
  kept.reserve(static_cast<std::size_t>(n));
  bool removed = false;
  for (int i = 1; i <= n; ++i) {
    KVXPolyMPoint r;
    ioCurve->GetMeshPoint(i, r);
    while (kept.size() >= 2 && IsRedundant(kept[kept.size() - 2], kept.back(), r)) {
      kept.pop_back();
      removed = true;
    }
    // A pop needs two kept points and each new point is pushed, so the first and last points of
    // the curve survive.
    kept.push_back(r);
  }
  if (!removed) return true;
  ioCurve->RemoveAllPoints();
  for (const KVXPolyMPoint& point : kept) ioCurve->AppendPoint(point);
  return true;
}
