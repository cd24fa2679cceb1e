/*
 * Splits mesh triangles that hold several distinct curve points in their interior, pass after
 * pass. Each pass lists the crowded triangles, bisects them while recording the splits in a map,
 * and uses that map to carry the curves over to the changed mesh before counting again. The
 * working state is set up by Run and dropped at its end, with a reference held on the mesh in
 * between.
 */
#include "KVXPolyCurveRefineOper.h"

#include <algorithm>
#include <vector>

#include "KVXFatalError.h"
#include "KVXPolyLocalBisectionRefineOper.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyMeshCurveUpdateOper.h"

KVXPolyCurveRefineOper::KVXPolyCurveRefineOper(const KVXTolerance* iTolerance) : _tolerance(iTolerance) {}

KVXPolyCurveRefineOper::~KVXPolyCurveRefineOper() { Reset(); }

void KVXPolyCurveRefineOper::Reset() {
  if (_mesh) _mesh->Release();
  _mesh = nullptr;
  delete _topoUtil;
  _topoUtil = nullptr;
  _TrianglesToRefine.Size(0);
  _curves.RemoveAll();
}

bool KVXPolyCurveRefineOper::Run(KVXIPolyMesh* iMesh, KVXListPtrKVXPolyMCurve& ioMeshCurves,
                                 KVXPolyRefineMap* ioRefineMap) {
  Reset();
  _refineMap = ioRefineMap;
  // Cleared before the early returns, so the caller's map holds no old splits even when nothing is
  // refined.
  if (_refineMap) _refineMap->Clear();
  if (!iMesh) return true;
  for (int i = 1; i <= ioMeshCurves.Size(); ++i)
    if (ioMeshCurves[i] && ioMeshCurves[i]->GetPolyMesh() != iMesh) return true;
  _curves = ioMeshCurves;
  _mesh = iMesh;
  _mesh->AddRef();
  _topoUtil = new KVXPolyTopoUtil(_mesh);
  Refine();
  Reset();
  return true;
}

int KVXPolyCurveRefineOper::ComputeTrianglesToRefine() {
  if (!_mesh || !_topoUtil) return 0;
  const KVXTolerance& tolerance = _tolerance ? *_tolerance : KVXGetDefaultTolerance();
  const double d = tolerance.GetCheckedConfusionDistance();
  // The interior points of each triangle holding one, apart by at least d.
  std::vector<std::pair<int, KVXMathPoint>> inside;
  for (int i = 1; i <= _curves.Size(); ++i) {
    const KVXPolyMCurve* curve = _curves[i];
    if (!curve) continue;
    int n = curve->GetNumPoints();
    // A closed loop ends on a repeat of its first point, so 5 points are read as 4.
    if (curve->IsClosedLoop()) --n;
    for (int j = 1; j <= n; ++j) {
      KVXPolyMPoint p;
      curve->GetMeshPoint(j, p);
      if (p.GetType() != KVXPoly::eTriangle) continue;
      const int t = GetMeshPointTriangle(_mesh, _topoUtil, p);
      if (t > 0) inside.emplace_back(t, p.GetPosition());
    }
  }
  // Brings the points of one triangle together, so each triangle is listed at most once and in
  // increasing order; being stable, it keeps their order of arrival.
  std::stable_sort(
      inside.begin(), inside.end(),
      [](const std::pair<int, KVXMathPoint>& a, const std::pair<int, KVXMathPoint>& b) { return a.first < b.first; });
  KVX_ASSERT(_TrianglesToRefine.Size() == 0);
  _TrianglesToRefine.Size(0);
  for (std::size_t i = 0; i < inside.size();) {
    std::size_t end = i;
    while (end < inside.size() && inside[end].first == inside[i].first) ++end;
    // Distinct positions of this triangle, kept in order of arrival.
    std::vector<KVXMathPoint> distinct;
    // Two distinct points are enough, so the search stops there. Points are compared with kept
    // ones only: with d 0.1 and points at 0, 0.06 and 0.12 on a line, the second is dropped and
    // the third kept.
    for (std::size_t k = i; k < end && distinct.size() < 2; ++k) {
      bool known = false;
      for (const KVXMathPoint& q : distinct)
        if ((inside[k].second - q).Norm() < d) known = true;
      if (!known) distinct.push_back(inside[k].second);
    }
    if (distinct.size() > 1) _TrianglesToRefine.Append(inside[i].first);
    i = end;
  }
  return _TrianglesToRefine.Size();
}

bool KVXPolyCurveRefineOper::Refine() {
  if (!_mesh) return false;
  KVXPolyMeshCurveUpdateOper update(_tolerance);
  bool result = true;
  _TrianglesToRefine.Size(0);
  int count = ComputeTrianglesToRefine();
  while (count != 0) {
    if (_interiorOnly) {
      KVXRawCollint kept;
      for (int i = 1; i <= _TrianglesToRefine.Size(); ++i) {
        int n[3] = {0, 0, 0};
        // A neighbour index of 0 marks a free bar; a triangle whose neighbours cannot be read is
        // left out as well.
        if (KVXSucceeded(_mesh->GetTriangleNeighbors(_TrianglesToRefine[i], n)) && n[0] && n[1] && n[2])
          kept.Append(_TrianglesToRefine[i]);
      }
      _TrianglesToRefine = kept;
      // Without this exit the loop would not end: the crowded border triangles would be found
      // again on every pass with nothing split.
      if (kept.Size() == 0) break;
    }
    update.SetCurves(_curves);
    // A fresh map for each pass, so the curves are updated with this pass's splits alone, while
    // the caller's map gathers those of all passes.
    KVXPolyRefineMap map;
    KVXPolyLocalBisectionRefineOper bisection(nullptr);
    bisection.SetMesh(_mesh, &map);
    bisection.RunOnSelectedTriangles(_TrianglesToRefine, &map);
    if (_refineMap) _refineMap->Update(map);
    result = update.Update(&map);
    _TrianglesToRefine.Size(0);
    if (!result) break;
    count = ComputeTrianglesToRefine();
  }
  return result;
}
