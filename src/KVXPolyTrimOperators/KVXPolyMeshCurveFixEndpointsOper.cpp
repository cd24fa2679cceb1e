/*
 * Moves curve ends off triangle interiors by splitting the mesh under them. Run visits the curves
 * in order and calls FixPoint for each end that is a triangle point; FixPoint splits the triangle,
 * has the curves rewritten from a map of that one split, and merges it into the caller's map. Each
 * fix edits the mesh and curves that the next one reads, so points must be fetched again after a
 * fix.
 */
#include "KVXPolyMeshCurveFixEndpointsOper.h"

#include "KVXFatalError.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyMeshCurveUpdateOper.h"

KVXPolyMeshCurveFixEndpointsOper::KVXPolyMeshCurveFixEndpointsOper(KVXIPolyMesh* iMesh, const KVXTolerance* iTolerance)
    : _polygon(iMesh), _tolerance(iTolerance) {
  if (!_polygon) return;
  _polygon->AddRef();
  _topologyUtil = new KVXPolyTopoUtil(_polygon);
}

KVXPolyMeshCurveFixEndpointsOper::~KVXPolyMeshCurveFixEndpointsOper() {
  // The topology helper was built on the mesh, so it goes before the reference is released.
  delete _topologyUtil;
  if (_polygon) _polygon->Release();
}

bool KVXPolyMeshCurveFixEndpointsOper::FixPoint(const KVXPolyMPoint& iPoint, KVXListPtrKVXPolyMCurve& ioMeshCurves,
                                                KVXPolyRefineMap* ioTriangleMap) {
  KVXPolyMeshCurveUpdateOper update(_tolerance);
  KVXPolyRefineMap local;
  // The curves are handed over before the split, so a refusal here leaves the mesh unchanged.
  if (!update.SetCurves(ioMeshCurves)) return false;
  int triangle = 0;
  if (!SplitTriangleAtPoint(iPoint, triangle, &local)) return false;
  const bool result = update.Update(&local);
  // Merged even when the update failed, because the split is already in the mesh and the caller's
  // map has to show it.
  ioTriangleMap->Update(local);
  return result;
}

bool KVXPolyMeshCurveFixEndpointsOper::Run(KVXListPtrKVXPolyMCurve& ioMeshCurves, KVXPolyRefineMap* ioTriangleMap) {
  if (!KVX_ASSERT_TEXT(ioTriangleMap, "triangleMap")) return false;
  bool result = true;
  for (int i = 1; i <= ioMeshCurves.Size() && result; ++i) {
    KVXPolyMCurve* curve = ioMeshCurves[i];
    if (!curve || curve->GetNumPoints() == 0) continue;
    KVXPolyMPoint s, e;
    curve->GetStartPoint(s);
    curve->GetEndPoint(e);
    const bool open = s != e;
    if (s.GetType() == KVXPoly::eTriangle) result = FixPoint(s, ioMeshCurves, ioTriangleMap);
    if (result && open) {
      // Fixing the start may have split the triangle holding this end too, so the copy read
      // earlier can name a removed triangle. A closed curve skips this, its end being the start
      // already fixed.
      curve->GetEndPoint(e);
      if (e.GetType() == KVXPoly::eTriangle) result = FixPoint(e, ioMeshCurves, ioTriangleMap);
    }
  }
  return result;
}

bool KVXPolyMeshCurveFixEndpointsOper::SplitTriangleAtPoint(const KVXPolyMPoint& iPoint, int& oTriangle,
                                                            KVXPolyRefineMap* ioMap) {
  if (!KVX_ASSERT(_polygon) || !KVX_ASSERT(_topologyUtil) || !KVX_ASSERT(iPoint.GetType() == KVXPoly::eTriangle))
    return false;
  const int t = GetMeshPointTriangle(_polygon, _topologyUtil, iPoint);
  oTriangle = t;
  int a = 0, b = 0, c = 0;
  if (!t || KVXFailed(_polygon->GetTriangle(t, a, b, c))) return false;
  int w = 0;
  if (KVXFailed(_polygon->AddVertex(iPoint.GetPosition(), w))) return false;
  if (KVXFailed(_polygon->RemoveTriangle(t, 0))) {
    _polygon->RemoveVertex(w);
    return false;
  }
  int children[3] = {0, 0, 0};
  // Each child keeps one bar of (a, b, c) in its original direction, so all three have the
  // orientation of the split triangle.
  const int corners[3][3] = {{a, b, w}, {b, c, w}, {c, a, w}};
  for (int k = 0; k < 3; ++k) {
    if (KVXFailed(_polygon->AddTriangle(corners[k][0], corners[k][1], corners[k][2], children[k]))) {
      // Put the triangle back as it was.
      for (int j = 0; j < k; ++j) _polygon->RemoveTriangle(children[j], 0);
      int back = 0;
      _polygon->AddTriangle(a, b, c, back);
      _polygon->RemoveVertex(w);
      return false;
    }
  }
  if (ioMap) ioMap->UpdateTriangle(t, KVXRawCollint({children[0], children[1], children[2]}));
  return true;
}
