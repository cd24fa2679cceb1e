/*
 * Filters a working list down to the curves that no other one contains, then grows a copy of the
 * first unused curve by merging until nothing more fits, hands it out and starts again. _added
 * runs parallel to _meshCurves and marks the entries already used; both searches read it, so Run
 * must size and mark it before calling them.
 */
#include "KVXPolyMCurveGroupOper.h"

#include <vector>

#include "KVXPolyRunGuard.h"

void KVXPolyMCurveGroupOper::RemoveContainedMeshCurves(KVXListPtrKVXPolyMCurve& ioCurves) const {
  const int n = ioCurves.Size();
  std::vector<KVXPolyMCurve*> kept;
  kept.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    KVXPolyMCurve* c = ioCurves[i];
    if (!c) continue;
    bool contained = false;
    for (int j = 1; j <= n && !contained; ++j) {
      KVXPolyMCurve* d = ioCurves[j];
      if (!d || d == c || d->GetNumPoints() < c->GetNumPoints() || !d->Contains(*c)) continue;
      // Curves of one size that contain each other are equal (or reversed):
      // the first of them stands for all, so they do not all vanish.
      const bool mutual = d->GetNumPoints() == c->GetNumPoints() && c->Contains(*d);
      // A longer container drops c wherever it stands. For equal curves at positions 1 and 3, i =
      // 1 finds its match at j = 3 and stays, while i = 3 finds j = 1 and is dropped.
      contained = !mutual || j < i;
    }
    if (!contained) kept.push_back(c);
  }
  ioCurves.RemoveAll();
  for (KVXPolyMCurve* c : kept) ioCurves.Append(c);
}

int KVXPolyMCurveGroupOper::FindMeshCurve(const KVXPolyMCurve* iCurve) const {
  if (!iCurve || iCurve->IsClosedLoop()) return 0;
  for (int k = 1; k <= _meshCurves.Size(); ++k) {
    const KVXPolyMCurve* other = _meshCurves[k];
    if (_added[k] || !other) continue;
    if (iCurve->Overlaps(*other) || iCurve->DoubleOverlaps(*other)) return k;
  }
  return 0;
}

int KVXPolyMCurveGroupOper::FindUnaddedMeshCurve() const {
  for (int k = 1; k <= _added.Size(); ++k)
    if (!_added[k]) return k;
  return 0;
}

KVXResult KVXPolyMCurveGroupOper::Run(const KVXListPtrKVXPolyMCurve& iCurves, KVXListPtrKVXPolyMCurve& oCurves) {
  return KVXPolyGuardedRun("KVXPolyMCurveGroupOper::Run", [&]() -> KVXResult {
    _meshCurves.RemoveAll();
    _added.Size(0);
    if (iCurves.Size() == 0) return KVX_S_OK;
    if (iCurves.Size() == 1) {
      if (iCurves[1]) oCurves.Append(new KVXPolyMCurve(*iCurves[1]));
      return KVX_S_OK;
    }
    _meshCurves = iCurves;
    RemoveContainedMeshCurves(_meshCurves);
    const int m = _meshCurves.Size();
    if (m == 0) return KVX_S_OK;
    _added.Size(m);
    // The filter has removed the nulls, so entry 1 can be dereferenced. Merge works on this copy,
    // not on the caller's curve.
    KVXPolyMCurve* current = new KVXPolyMCurve(*_meshCurves[1]);
    int index = 1;
    for (;;) {
      _added[index] = 1;
      // Each search starts over at entry 1, because a merge gives the curve new ends that an entry
      // rejected before may now overlap. With A, C, B where B links A to C, the first search takes
      // B and the second takes C.
      const int k = FindMeshCurve(current);
      if (k >= 1) {
        current->Merge(*_meshCurves[k]);
        index = k;
        continue;
      }
      oCurves.Append(current);
      current = nullptr;
      const int next = FindUnaddedMeshCurve();
      if (!next) break;
      current = new KVXPolyMCurve(*_meshCurves[next]);
      index = next;
    }
    _meshCurves.RemoveAll();
    return KVX_S_OK;
  });
}
