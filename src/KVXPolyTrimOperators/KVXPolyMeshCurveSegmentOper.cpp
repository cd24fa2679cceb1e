/*
 * Builds a table from each listed triangle to the indices of the curve points touching it, then
 * cuts those indices into runs on request. Run must succeed before GetSegments can answer. It
 * visits the points in curve order, so each list is ascending, which the cutting in GetSegments
 * relies on.
 */
#include "KVXPolyMeshCurveSegmentOper.h"

#include "KVXFatalError.h"
#include "KVXPolyMPointClassifierOper.h"

KVXPolyMeshCurveSegmentOper::KVXPolyMeshCurveSegmentOper(KVXIPolyMesh* iMesh) : _polygon(iMesh) {
  if (!_polygon) return;
  _polygon->AddRef();
  _topoUtil = new KVXPolyTopoUtil(_polygon);
}

KVXPolyMeshCurveSegmentOper::~KVXPolyMeshCurveSegmentOper() {
  ClearTable();
  delete _topoUtil;
  if (_polygon) _polygon->Release();
}

void KVXPolyMeshCurveSegmentOper::ClearTable() {
  _table.clear();
  _built = false;
}

void KVXPolyMeshCurveSegmentOper::AddPoint(int iTriangle, int iIndex) {
  if (iTriangle == 0) return;
  const auto it = _table.find(iTriangle);
  // Triangles outside the list given to Run have no entry, so their points are dropped here.
  if (it != _table.end()) it->second.push_back(iIndex);
}

bool KVXPolyMeshCurveSegmentOper::Run(const KVXRawCollint& iTriangles, const KVXPolyMCurve* iMeshCurve) {
  if (!KVX_ASSERT(_polygon)) return false;
  if (!iMeshCurve || !iMeshCurve->IsRegular()) return false;
  // Cleared only after the checks above, so a rejected call keeps the earlier table.
  ClearTable();
  _table.reserve(static_cast<std::size_t>(iTriangles.Size()));
  // A triangle listed twice gets one entry, since emplace leaves an existing key alone.
  for (int i = 1; i <= iTriangles.Size(); ++i) _table.emplace(iTriangles[i], std::vector<int>());
  _built = true;

  KVXRawCollint around;
  for (int j = 1; j <= iMeshCurve->GetNumPoints(); ++j) {
    KVXPolyMPoint p;
    if (!iMeshCurve->GetMeshPoint(j, p)) continue;
    switch (p.GetType()) {
      case KVXPoly::eVertex: {
        int v = 0;
        p.GetVertex(v);
        if (KVXFailed(_polygon->GetTrianglesAroundVertex(v, around))) break;
        for (int k = 1; k <= around.Size(); ++k) AddPoint(around[k], j);
        break;
      }
      case KVXPoly::eBar: {
        int a = 0, b = 0, t1 = 0, t2 = 0;
        p.GetBar(a, b);
        if (KVXFailed(_polygon->GetBarTriangles(a, b, t1, t2))) break;
        AddPoint(t1, j);
        // The test keeps a point from being entered twice when both sides name the same triangle.
        if (t2 != t1) AddPoint(t2, j);
        break;
      }
      case KVXPoly::eTriangle:
        AddPoint(GetMeshPointTriangle(_polygon, _topoUtil, p), j);
        break;
      default:
        break;
    }
  }
  return true;
}

bool KVXPolyMeshCurveSegmentOper::GetSegments(int iTriangle, KVXRawCollPV& oSegments) const {
  if (!_built) return false;
  const auto it = _table.find(iTriangle);
  if (it == _table.end()) return false;
  const std::vector<int>& indices = it->second;
  KVXRawCollint* run = nullptr;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // A gap in the indices starts a new segment: 2, 3, 4, 9, 10 gives {2, 3, 4} and {9, 10}.
    // Testing run first keeps indices[i - 1] from being read at i = 0.
    if (!run || indices[i] > indices[i - 1] + 1) {
      run = new KVXRawCollint();
      oSegments.Append(run);
    }
    run->Append(indices[i]);
  }
  return true;
}
