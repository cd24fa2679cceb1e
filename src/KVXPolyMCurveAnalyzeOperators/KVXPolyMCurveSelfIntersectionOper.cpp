#include "KVXPolyMCurveSelfIntersectionOper.h"

#include <algorithm>

void KVXPolyMCurveSelfIntersectionMap::Init() {
  _IntersectionMap.clear();
  std::fill(_pointGroups.begin(), _pointGroups.end(), 0);
}

void KVXPolyMCurveSelfIntersectionMap::SetCurveSize(int iSize) {
  Init();
  _pointGroups.assign(iSize > 0 ? static_cast<std::size_t>(iSize) : 0u, 0);
}

int KVXPolyMCurveSelfIntersectionMap::GetIntersectionIndex(int iI) const {
  if (iI < 1 || iI > static_cast<int>(_pointGroups.size())) return 0;
  return _pointGroups[static_cast<std::size_t>(iI - 1)];
}

KVXResult KVXPolyMCurveSelfIntersectionMap::AddIntersection(int iI, int iJ) {
  const int n = static_cast<int>(_pointGroups.size());
  if (iI < 1 || iI > n || iJ < 1 || iJ > n) return KVX_S_OK;
  int& gi = _pointGroups[static_cast<std::size_t>(iI - 1)];
  int& gj = _pointGroups[static_cast<std::size_t>(iJ - 1)];
  const int k = gi ? gi : gj;
  if (!k) {
    _IntersectionMap.emplace_back(KVXRawCollint({iI, iJ}));
    gi = gj = static_cast<int>(_IntersectionMap.size());
    return KVX_S_OK;
  }
  KVXRawCollint& group = _IntersectionMap[static_cast<std::size_t>(k - 1)];
  if (!gi) {
    group.Append(iI);
    gi = k;
  }
  if (!gj) {
    group.Append(iJ);
    gj = k;
  }
  return KVX_S_OK;
}

bool KVXPolyMCurveSelfIntersectionMap::GetIntersectionsFromIndex(int iK, KVXRawCollint& oPoints) const {
  if (iK < 1 || iK > GetNumberOfIntersections()) return false;
  oPoints = _IntersectionMap[static_cast<std::size_t>(iK - 1)];
  return true;
}

int KVXPolyMCurveSelfIntersectionMap::GetIntersectionsFromPoint(int iI, KVXRawCollint& oPoints) const {
  const int k = GetIntersectionIndex(iI);
  if (k) oPoints = _IntersectionMap[static_cast<std::size_t>(k - 1)];
  return k;
}

KVXPolyMCurveSelfIntersectionOper::~KVXPolyMCurveSelfIntersectionOper() {
  if (_curve) _curve->Release();
}

KVXResult KVXPolyMCurveSelfIntersectionOper::SetMeshCurve(KVXPolyMCurve* iCurve) {
  if (_curve) _curve->Release();
  _curve = nullptr;
  if (!iCurve) return KVX_E_FAIL;
  _curve = iCurve;
  _curve->AddRef();
  _map.SetCurveSize(_curve->GetNumPoints());
  return KVX_S_OK;
}

KVXResult KVXPolyMCurveSelfIntersectionOper::Run() {
  if (!_curve) return KVX_S_OK;
  const int n = _curve->GetNumPoints();
  if (n - 1 < 2) return KVX_S_OK;
  std::vector<KVXPolyMPoint> points(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) _curve->GetMeshPoint(i, points[static_cast<std::size_t>(i - 1)]);
  for (int i = 1; i <= n - 2; ++i) {
    const KVXPolyMPoint& p = points[static_cast<std::size_t>(i - 1)];
    for (int j = i + 1; j <= n; ++j) {
      const KVXPolyMPoint& q = points[static_cast<std::size_t>(j - 1)];
      const KVXMathPoint& x = p.GetPosition();
      const KVXMathPoint& y = q.GetPosition();
      if (p.TopologyEqual(q) && x.GetX() == y.GetX() && x.GetY() == y.GetY() && x.GetZ() == y.GetZ())
        _map.AddIntersection(i, j);
    }
  }
  return KVX_S_OK;
}
