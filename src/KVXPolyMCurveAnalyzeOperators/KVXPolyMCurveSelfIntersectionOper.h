#pragma once
// The points of one curve on a mesh that coincide: groups of 1-based point
// indices sharing one location (the same vertex, bar or triangle and exactly
// the same coordinates). The points are sorted by location and coordinates, so
// the search takes n log n plus the number of coinciding pairs.
#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveAnalyzeOper.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyMCurveSelfIntersectionMap : public KVXPolyMCurveAnalyzeOper {
 public:
  KVXPolyMCurveSelfIntersectionMap() = default;
  ~KVXPolyMCurveSelfIntersectionMap() override = default;

  // Forgets the groups and sizes the map for a curve of iSize points.
  void SetCurveSize(int iSize);
  // Forgets the groups (the size stays).
  void Init();
  // Puts points iI and iJ in one group: the group of iI, else that of iJ,
  // else a new group. Points already in two different groups stay there.
  // Nothing for an index outside 1..size. 0.
  KVXResult AddIntersection(int iI, int iJ);
  // The group of point iI (1..size), 0 when it is in none.
  int GetIntersectionIndex(int iI) const;
  // A copy of group iK (1..count) in oPoints; false outside that range.
  bool GetIntersectionsFromIndex(int iK, KVXRawCollint& oPoints) const;
  // A copy of the group of point iI and its number; 0, oPoints untouched,
  // when the point is in none.
  int GetIntersectionsFromPoint(int iI, KVXRawCollint& oPoints) const;
  int GetNumberOfIntersections() const { return static_cast<int>(_IntersectionMap.size()); }

 private:
  std::vector<KVXRawCollint> _IntersectionMap;
  std::vector<int> _pointGroups;
};

class KVXPolyMCurveSelfIntersectionOper : public KVXPolyMCurveAnalyzeOper {
 public:
  KVXPolyMCurveSelfIntersectionOper() = default;
  ~KVXPolyMCurveSelfIntersectionOper() override;
  KVXPolyMCurveSelfIntersectionOper(const KVXPolyMCurveSelfIntersectionOper&) = delete;
  KVXPolyMCurveSelfIntersectionOper& operator=(const KVXPolyMCurveSelfIntersectionOper&) = delete;

  // Holds one reference on the curve and sizes the map to it. KVX_E_FAIL,
  // with no curve held, for a null curve.
  KVXResult SetMeshCurve(KVXPolyMCurve* iCurve);
  using KVXPolyMCurveAnalyzeOper::Run;
  // Groups the coinciding points of the curve. 0.
  KVXResult Run();
  const KVXPolyMCurveSelfIntersectionMap& GetIntersectionMap() const { return _map; }
  KVXPolyMCurveSelfIntersectionMap& GetIntersectionMap() { return _map; }

 private:
  KVXPolyMCurveSelfIntersectionMap _map;
  KVXPolyMCurve* _curve = nullptr;
};
