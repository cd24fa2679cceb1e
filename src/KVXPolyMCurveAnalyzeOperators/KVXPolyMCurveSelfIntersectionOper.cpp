#include "KVXPolyMCurveSelfIntersectionOper.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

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

namespace {

// What makes two points coincide: the location (bars as unordered pairs, every
// undefined location alike) and the exact coordinates, compared as numbers
// (-0 equals 0).
struct CoincidenceKey {
  int type;
  int first;
  int second;
  double x;
  double y;
  double z;
  auto Tie() const { return std::tie(type, first, second, x, y, z); }
};

// False for a point that coincides with nothing, not even itself: a location
// of unknown type, or a coordinate that is not a number.
bool MakeKey(const KVXPolyMPoint& iPoint, CoincidenceKey& oKey) {
  oKey = CoincidenceKey{static_cast<int>(iPoint.GetType()), 0, 0, 0, 0, 0};
  switch (iPoint.GetType()) {
    case KVXPoly::eUndefined:
      break;
    case KVXPoly::eVertex:
      iPoint.GetVertex(oKey.first);
      break;
    case KVXPoly::eBar:
      iPoint.GetBar(oKey.first, oKey.second);
      if (oKey.first > oKey.second) std::swap(oKey.first, oKey.second);
      break;
    case KVXPoly::eTriangle:
      iPoint.GetTriangle(oKey.first);
      break;
    default:
      return false;
  }
  const KVXMathPoint& x = iPoint.GetPosition();
  oKey.x = x.GetX();
  oKey.y = x.GetY();
  oKey.z = x.GetZ();
  return !std::isnan(oKey.x) && !std::isnan(oKey.y) && !std::isnan(oKey.z);
}

}  // namespace

KVXResult KVXPolyMCurveSelfIntersectionOper::Run() {
  if (!_curve) return KVX_S_OK;
  const int n = _curve->GetNumPoints();
  if (n - 1 < 2) return KVX_S_OK;
  // The pairs (i, j), i < j, i <= n - 2, of coinciding points go to the map in
  // the order of a double loop over i then j; sorting the points by their key
  // finds them without comparing every pair.
  std::vector<CoincidenceKey> keys(static_cast<std::size_t>(n));
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(n));
  KVXPolyMPoint point;
  for (int i = 1; i <= n; ++i) {
    _curve->GetMeshPoint(i, point);
    if (MakeKey(point, keys[static_cast<std::size_t>(i - 1)])) order.push_back(i);
  }
  auto key = [&keys](int i) { return keys[static_cast<std::size_t>(i - 1)].Tie(); };
  std::sort(order.begin(), order.end(),
            [&key](int a, int b) { return std::make_pair(key(a), a) < std::make_pair(key(b), b); });
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t start = 0; start < order.size();) {
    std::size_t end = start + 1;
    while (end < order.size() && key(order[end]) == key(order[start])) ++end;
    for (std::size_t a = start; a < end; ++a) {
      if (order[a] > n - 2) break;
      for (std::size_t b = a + 1; b < end; ++b) pairs.emplace_back(order[a], order[b]);
    }
    start = end;
  }
  std::sort(pairs.begin(), pairs.end());
  for (const auto& [i, j] : pairs) _map.AddIntersection(i, j);
  return KVX_S_OK;
}
