#pragma once
// KVXPolyMCurve::Merge of many short pieces into one growing curve, without
// the scans of the whole curve that each Merge makes to place the piece's
// ends: the positions of the curve's points are kept in a table by location,
// filled as the curve grows. The common case, a piece that starts where the
// curve ends and does not come back onto it, is appended in place; every
// other case is left to KVXPolyMCurve::Merge, so the result is always the one
// Merge gives.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyMPoint.h"

class KVXPolyMCurveMergeIndex {
 public:
  // Merges iB into ioA as ioA.Merge(iB) would. The table follows ioA between
  // calls while only this object changes it; call Reset after changing ioA in
  // any other way, or to follow another curve.
  void Merge(KVXPolyMCurve& ioA, const KVXPolyMCurve& iB);
  void Reset();

 private:
  // The smallest i with A[i] == iPoint, or 0, A being the indexed curve.
  int FindPoint(const KVXPolyMCurve& iA, const KVXPolyMPoint& iPoint) const;
  void Sync(const KVXPolyMCurve& iA);
  static std::uint64_t Key(const KVXPolyMPoint& iPoint);

  const KVXPolyMCurve* _curve = nullptr;
  int _count = 0;
  // Positions in the curve by location key, in increasing order.
  std::unordered_map<std::uint64_t, std::vector<int>> _positions;
};
