/*
 * Finds the triangles with an angle below the tolerance and removes them by editing the mesh in
 * place. The entry points notify the observer, call InternalRun under a guard, then notify again.
 * InternalRun checks the tolerance and the vertex positions before any edit, sorts the candidates
 * from the sharpest on and splits them into caps and needles. FlipBars then handles the caps and
 * CollapseBars the needles, each driven by its own WorkingList that decides which triangle is
 * tried next. The bar collapser is shared state: InternalRun creates it and drops it at the end,
 * so CollapseBar works only within a run.
 */
#include "KVXPolyFixSmallAngleTrianglesOper.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "KVXIPolySurfaceVertexCellConstLayer.h"
#include "KVXMathPoint.h"
#include "KVXPolyBarCollapseOper.h"
#include "KVXPolyCell.h"
#include "KVXPolyFinitePositions.h"
#include "KVXPolyIsBarOnAnEdge.h"
#include "KVXPolyQuellarHook.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolyTetrahedronBar.h"

namespace {

// The hooks receive this same name at construction and at destruction, so both calls must keep
// using this function.
const char* ClassName() {
  static const char* const name = "KVXPolyFixSmallAngleTrianglesOper";
  return name;
}

// The cell dimension the choice of the kept vertex reads: 2 inside the face.
int CellDimension(const KVXPolyCell* iCell) { return iCell ? iCell->GetDimension() : 2; }

}  // namespace

// The working list of the flips and of the collapses: the candidates in their
// order, with the positions still to be tried kept in a min-heap. The scans of
// the algorithm start again from the first entry after every edit; an entry
// that failed can only succeed once an edit has touched its neighbourhood, so
// only such entries are queued again, which gives the same edits as the full
// rescans without their quadratic cost.
struct KVXPolyFixSmallAngleTrianglesOper::WorkingList {
  // Positions count from 1, because 0 in positionOf means "not listed"; entries[0] is only
  // padding. For the list 7, 3, 7 the entries are 0, 7, 3, 7, with positionOf[7] = 1 and
  // positionOf[3] = 2: the first occurrence wins. Numbers outside 1..iMaxTriangle get no position
  // and so are never returned by Next.
  WorkingList(const KVXRawCollint& iTriangles, int iMaxTriangle)
      : positionOf(static_cast<std::size_t>(std::max(iMaxTriangle, 0)) + 1, 0) {
    const int n = iTriangles.Size();
    entries.reserve(static_cast<std::size_t>(n) + 1);
    entries.push_back(0);
    for (int i = 1; i <= n; ++i) {
      const int t = iTriangles[i];
      entries.push_back(t);
      if (t > 0 && t <= iMaxTriangle && positionOf[t] == 0) positionOf[t] = i;
    }
    // The flags mirror the heap: queued[pos] is 1 exactly while pos is in pending. This keeps a
    // position from being pushed twice, however often its triangle is touched.
    queued.assign(entries.size(), 1);
    queued[0] = 0;
    std::vector<int> all;
    all.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) all.push_back(i);
    pending = std::priority_queue<int, std::vector<int>, std::greater<int>>(std::greater<int>(), std::move(all));
  }

  bool Contains(int iTriangle) const {
    return iTriangle > 0 && static_cast<std::size_t>(iTriangle) < positionOf.size() && positionOf[iTriangle] != 0;
  }
  // Only the position is cleared. An entry still in the heap stays there and Next drops it when it
  // comes up, which avoids searching the heap.
  void Remove(int iTriangle) {
    if (Contains(iTriangle)) positionOf[iTriangle] = 0;
  }
  // Queues the triangle's entry for another try when it is still listed.
  void Touch(int iTriangle) {
    if (!Contains(iTriangle)) return;
    const int pos = positionOf[iTriangle];
    if (!queued[pos]) {
      queued[pos] = 1;
      pending.push(pos);
    }
  }
  // The next entry to try (its triangle), 0 when none is left.
  int Next() {
    // The flag is cleared before the triangle is returned, so an edit made while it is being tried
    // can queue it again. With the list 7, 3, 7 the calls return 7, then 3; position 3 is popped
    // but skipped, since positionOf[7] is 1.
    while (!pending.empty()) {
      const int pos = pending.top();
      pending.pop();
      queued[pos] = 0;
      const int t = entries[pos];
      // A repeated number is tried through its first entry only.
      if (Contains(t) && positionOf[t] == pos) return t;
    }
    return 0;
  }

  std::vector<int> entries;
  std::vector<int> positionOf;
  std::vector<char> queued;
  std::priority_queue<int, std::vector<int>, std::greater<int>> pending;
};

// The hook is called after all members have their values, since it receives this object. The
// observer is tested afterwards because the initializer list sets none: one can be present here
// only if the hook attached it.
KVXPolyFixSmallAngleTrianglesOper::KVXPolyFixSmallAngleTrianglesOper()
    : _observer(nullptr), _extension(nullptr), _tolerance(0.0001), _registered(true) {
  KVXPolyQuellarHook::Construct(ClassName(), this, _extension);
  if (_observer) _observer->ReactToConstruction(_tolerance);
}

// The observer hears of the destruction before the hook is given it, as the hook may own it.
// Copies were never registered, so they skip the hook call.
KVXPolyFixSmallAngleTrianglesOper::~KVXPolyFixSmallAngleTrianglesOper() {
  if (_observer) _observer->ReactToDestruction();
  if (_registered) KVXPolyQuellarHook::Destruct(ClassName(), _observer, _extension);
  _observer = nullptr;
  _extension = nullptr;
}

KVXPolyFixSmallAngleTrianglesOper::KVXPolyFixSmallAngleTrianglesOper(const KVXPolyFixSmallAngleTrianglesOper& iOther)
    : KVXPolyModOper(iOther),
      _observer(nullptr),
      _extension(nullptr),
      _tolerance(iOther._tolerance),
      _registered(false) {}

// Only the base part and the tolerance are taken over. The observer, the extension and the
// registration belong to this object's own life and must not change, or the destructor would
// unregister wrongly.
KVXPolyFixSmallAngleTrianglesOper& KVXPolyFixSmallAngleTrianglesOper::operator=(
    const KVXPolyFixSmallAngleTrianglesOper& iOther) {
  if (this != &iOther) {
    KVXPolyModOper::operator=(iOther);
    _tolerance = iOther._tolerance;
  }
  return *this;
}

// The observer is told of the base's _polyMesh after the call, not of the argument, and hears
// nothing when that is null.
void KVXPolyFixSmallAngleTrianglesOper::SetMesh(KVXIPolyMesh* iMesh) {
  KVXPolyModOper::SetMesh(iMesh);
  if (_observer && _polyMesh) _observer->ReactToSetMesh(_polyMesh);
}

void KVXPolyFixSmallAngleTrianglesOper::SetTolerance(double iTolerance) {
  _tolerance = iTolerance;
  if (_observer) _observer->ReactToSetTolerance(iTolerance);
}

// Sends the mesh, the entry point's own notification, then the start or the end mark, in that
// order both before and after the work. The lambda holds references to the caller's lists, so the
// second call shows them as the run left them.
template <class Notify>
void KVXPolyFixSmallAngleTrianglesOper::NotifyEntry(bool iAfter, Notify&& iNotifyEntry) {
  if (!_observer) return;
  if (_polyMesh) _observer->ReactToSetMesh(_polyMesh);
  iNotifyEntry(*_observer);
  if (iAfter)
    _observer->ReactToRunEnd();
  else
    _observer->ReactToRunStart();
}

KVXResult KVXPolyFixSmallAngleTrianglesOper::Run() { return Run(nullptr); }

KVXResult KVXPolyFixSmallAngleTrianglesOper::Run(KVXPolyFace* iFace) {
  auto notify = [](KVXPolyFixSmallAngleTrianglesOperObserver& o) { o.ReactToRun(); };
  NotifyEntry(false, notify);
  const KVXResult result = KVXPolyGuardedRun("KVXPolyFixSmallAngleTrianglesOper::Run", [&]() -> KVXResult {
    if (!_polyMesh) return KVX_E_FAIL;
    // The numbers are copied out before the run starts, because the edits would change the mesh
    // under a live iterator. When the mesh gives no iterator the list stays empty and the run
    // finds no candidate.
    KVXRawCollint triangles(_polyMesh->GetNbTriangles());
    if (KVXIPolyMeshTriangleIterator* it = _polyMesh->GetTriangleIterator()) {
      for (it->Begin(); !it->End(); ++(*it)) triangles.Append(it->Get());
      it->Release();
    }
    KVXRawCollint removed;
    return InternalRun(triangles, removed, iFace);
  });
  NotifyEntry(true, notify);
  return result;
}

KVXResult KVXPolyFixSmallAngleTrianglesOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles,
                                                                   KVXRawCollint& oRemovedTriangles,
                                                                   KVXPolyFace* iFace) {
  auto notify = [&](KVXPolyFixSmallAngleTrianglesOperObserver& o) {
    o.ReactToRunOnSelectedTriangles(iTriangles, oRemovedTriangles);
  };
  NotifyEntry(false, notify);
  const KVXResult result =
      KVXPolyGuardedRun("KVXPolyFixSmallAngleTrianglesOper::RunOnSelectedTriangles",
                        [&]() -> KVXResult { return InternalRun(iTriangles, oRemovedTriangles, iFace); });
  NotifyEntry(true, notify);
  return result;
}

KVXResult KVXPolyFixSmallAngleTrianglesOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles,
                                                                   KVXRawCollint& oRemovedTriangles) {
  return RunOnSelectedTriangles(iTriangles, oRemovedTriangles, nullptr);
}

// Does the work itself instead of calling the overload with a removed list, so that the observer
// gets the notification with one list; the removed numbers are discarded.
KVXResult KVXPolyFixSmallAngleTrianglesOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles,
                                                                   KVXPolyFace* iFace) {
  auto notify = [&](KVXPolyFixSmallAngleTrianglesOperObserver& o) { o.ReactToRunOnSelectedTriangles(iTriangles); };
  NotifyEntry(false, notify);
  const KVXResult result =
      KVXPolyGuardedRun("KVXPolyFixSmallAngleTrianglesOper::RunOnSelectedTriangles", [&]() -> KVXResult {
        KVXRawCollint removed;
        return InternalRun(iTriangles, removed, iFace);
      });
  NotifyEntry(true, notify);
  return result;
}

KVXResult KVXPolyFixSmallAngleTrianglesOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles) {
  return RunOnSelectedTriangles(iTriangles, static_cast<KVXPolyFace*>(nullptr));
}

KVXResult KVXPolyFixSmallAngleTrianglesOper::GetSmallAngleTriangles(KVXRawCollint& oTriangles) {
  auto notify = [&](KVXPolyFixSmallAngleTrianglesOperObserver& o) { o.ReactToGetSmallAngleTriangles(oTriangles); };
  NotifyEntry(false, notify);
  const KVXResult result =
      KVXPolyGuardedRun("KVXPolyFixSmallAngleTrianglesOper::GetSmallAngleTriangles", [&]() -> KVXResult {
        // Cleared first, since the private overload only appends and a call without a mesh must
        // not leave old numbers behind.
        oTriangles.RemoveAll();
        if (!_polyMesh) return KVX_E_FAIL;
        KVXRawCollint all;
        _polyMesh->GetTriangles(all);
        GetSmallAngleTriangles(all, oTriangles);
        return KVX_S_OK;
      });
  NotifyEntry(true, notify);
  return result;
}

KVXResult KVXPolyFixSmallAngleTrianglesOper::InternalRun(const KVXRawCollint& iTriangles,
                                                        KVXRawCollint& oRemovedTriangles, KVXPolyFace* iFace) {
  if (!_polyMesh) return KVX_E_FAIL;
  // Angles are compared with the tolerance: a NaN, infinite or negative one
  // means nothing, and angles of non-finite positions are NaN.
  if (!(_tolerance >= 0.0) || !std::isfinite(_tolerance)) {
    KVXGMQOutput::GetOut() << "KVXPolyFixSmallAngleTrianglesOper : the tolerance must be finite and not negative\n";
    return KVX_E_INVALIDARG;
  }
  if (const KVXResult finite = KVXPolyCheckFinitePositions(*_polyMesh, "KVXPolyFixSmallAngleTrianglesOper");
      finite < 0)
    return finite;
  if (!ConstructCollapser()) return KVX_E_OUTOFMEMORY;
  // The collapser lives for this run only, whichever way it ends.
  struct Drop {
    std::unique_ptr<KVXPolyBarCollapseOper>& collapser;
    ~Drop() { collapser.reset(); }
  } drop{_collapser};

  // Candidates are chosen and classified once, before the first edit, and both lists keep the
  // order from the sharpest on.
  KVXRawCollint candidates;
  GetSmallAngleTriangles(iTriangles, candidates);
  KVXRawCollint caps, needles;
  ClassifyTriangles(candidates, caps, needles);
  const KVXResult flipResult = FlipBars(caps);

  // The layer is released by a destructor, so an early exit or an exception during the collapses
  // does not leak it.
  KVXIPolySurfaceVertexCellConstLayer* layer = iFace ? iFace->GetSurfaceVertexCellLayer() : nullptr;
  struct ReleaseLayer {
    KVXIPolySurfaceVertexCellConstLayer* layer;
    ~ReleaseLayer() {
      if (layer) layer->Release();
    }
  } releaseLayer{layer};
  const KVXResult collapseResult = CollapseBars(needles, oRemovedTriangles, layer);
  // Both phases return 0 or 1, so the combination is 1 as soon as either of them reports 1. A
  // refused flip does not prevent the collapses.
  return flipResult | collapseResult;
}

// The collapser is bound to the current mesh, hence a new one for each run. Lack of memory shows
// up as an exception from new, not as a false result.
bool KVXPolyFixSmallAngleTrianglesOper::ConstructCollapser() {
  _collapser.reset(new KVXPolyBarCollapseOper(_polyMesh));
  _collapser->SetCheckNormals(0);
  return true;
}

// The comparison is strict: with a tolerance of 0.0001 an angle of exactly 0.0001 is not small,
// and with a tolerance of 0 an angle of 0 is not either. Without angles the answer is false and
// oSmallestAngle is 0.
bool KVXPolyFixSmallAngleTrianglesOper::HasSmallAngle(int iTriangle, double& oSmallestAngle) const {
  oSmallestAngle = 0.0;
  if (!_geoUtil) return false;
  double a[3];
  if (_geoUtil->GetAngles(iTriangle, a) < 0) return false;
  oSmallestAngle = std::min({a[0], a[1], a[2]});
  return oSmallestAngle < _tolerance;
}

void KVXPolyFixSmallAngleTrianglesOper::GetSmallAngleTriangles(const KVXRawCollint& iTriangles,
                                                              KVXRawCollint& oTriangles) const {
  std::vector<std::pair<double, int>> queue;
  const int n = iTriangles.Size();
  // Numbers that are no triangle are dropped here. No edit happens in this loop, so a repeated
  // number gets the same angle each time and its records end up side by side after the sort, where
  // unique can remove them. Triangles 7 and 9 at 0.00002 and 3 at 0.00005 come out as 7, 9, 3.
  for (int i = 1; i <= n; ++i) {
    const int t = iTriangles[i];
    double smallest = 0.0;
    if (_polyMesh->IsTriangle(t) && HasSmallAngle(t, smallest)) queue.emplace_back(smallest, t);
  }
  // Sharpest first, equal angles by number; a repeated record counts once.
  std::sort(queue.begin(), queue.end());
  queue.erase(std::unique(queue.begin(), queue.end()), queue.end());
  oTriangles.Reserve(oTriangles.Size() + static_cast<int>(queue.size()));
  for (const auto& record : queue) oTriangles.Append(record.second);
}

void KVXPolyFixSmallAngleTrianglesOper::ClassifyTriangles(const KVXRawCollint& iTriangles, KVXRawCollint& oFlip,
                                                         KVXRawCollint& oCollapse) const {
  if (!_geoUtil) return;
  const int n = iTriangles.Size();
  for (int i = 1; i <= n; ++i) {
    double a[3];
    if (_geoUtil->GetSortedAngles(iTriangles[i], a) < 0) continue;
    // Angles 3.1415, 0.00005 and 0.00004 make a cap, as 3.1415 exceeds 0.005. Angles 3.10, 0.0415
    // and 0.00005 make a needle: 100 times 0.0415 is 4.15, more than 3.10. A triangle whose angles
    // cannot be read goes to neither list.
    if (a[0] > 100.0 * a[1] && a[0] > 100.0 * a[2])
      oFlip.Append(iTriangles[i]);
    else
      oCollapse.Append(iTriangles[i]);
  }
}

// The bar to flip lies opposite the largest angle. It passes only when a second triangle lies
// across it and that one is not still listed as a cap. Two caps sharing their longest bar
// therefore block each other, and both stay unless another flip changes their surroundings.
bool KVXPolyFixSmallAngleTrianglesOper::OkToFlip(const WorkingList& iList, int iTriangle, int& oVertexIndex,
                                                 double& oAngle) const {
  oVertexIndex = -1;
  oAngle = 0.0;
  if (!_geoUtil || !_topoUtil) return false;
  if (_geoUtil->GetMaximumAngle(iTriangle, oVertexIndex, oAngle) < 0) return false;
  int p = 0, q = 0;
  if (_topoUtil->GetOppositeBar(iTriangle, oVertexIndex, p, q) < 0) return false;
  int t1 = 0, t2 = 0;
  _polyMesh->GetBarTriangles(p, q, t1, t2);
  if (t1 != iTriangle && t2 != iTriangle) return false;
  const int other = t1 == iTriangle ? t2 : t1;
  return other != 0 && !iList.Contains(other);
}

bool KVXPolyFixSmallAngleTrianglesOper::FlipBar(int iTriangle, int iVertexIndex) {
  if (!_polyMesh || !_topoUtil) return false;
  int p = 0, q = 0;
  if (_topoUtil->GetOppositeBar(iTriangle, iVertexIndex, p, q) < 0) return false;
  int t1 = 0, t2 = 0;
  _polyMesh->GetBarTriangles(p, q, t1, t2);
  if (t1 && t2) return _polyMesh->FlipBar(p, q) >= 0;
  if (t1 || t2) return _polyMesh->RemoveTriangle(iTriangle, 0) >= 0;
  return false;
}

KVXResult KVXPolyFixSmallAngleTrianglesOper::FlipBars(const KVXRawCollint& iTriangles) {
  WorkingList work(iTriangles, _polyMesh->GetMaxTriangleIndex());
  int neighbors[3];
  for (int t = work.Next(); t != 0; t = work.Next()) {
    int k = -1;
    double angle = 0.0;
    // A cap that is passed over stays listed, so Touch can bring it back after a flip nearby; it
    // does not affect the result code.
    if (!OkToFlip(work, t, k, angle)) continue;
    int p = 0, q = 0;
    _topoUtil->GetOppositeBar(t, k, p, q);
    int t1 = 0, t2 = 0;
    _polyMesh->GetBarTriangles(p, q, t1, t2);
    // The neighbour has to be noted now: after the flip the bar p-q no longer joins these two
    // triangles.
    const int other = t1 == t ? t2 : t1;
    // Once unlisted, t no longer blocks caps across its sides and cannot be queued again, so there
    // are at most as many flips as listed caps.
    work.Remove(t);
    if (!FlipBar(t, k)) return 1;
    // The flip changed t and its neighbour only: the caps across their sides
    // may now pass (one of them may have been waiting on t).
    for (const int changed : {t, other}) {
      if (!_polyMesh->IsTriangle(changed) || _polyMesh->GetTriangleNeighbors(changed, neighbors) < 0) continue;
      // Touch ignores 0 and unlisted numbers, so the neighbours need no filtering here.
      for (const int n : neighbors) work.Touch(n);
    }
  }
  return 0;
}

// Picks the bar opposite the smallest angle, decides which end stays, then has the collapser merge
// the other end into it. Each false return means the needle was not collapsed, with oKeptVertex
// left at 0. Removed triangles are appended to oRemovedTriangles, which is not cleared.
bool KVXPolyFixSmallAngleTrianglesOper::CollapseBar(WorkingList& ioList, int iTriangle,
                                                    KVXRawCollint& oRemovedTriangles,
                                                    const KVXIPolySurfaceVertexCellConstLayer* iCellLayer,
                                                    int& oKeptVertex) {
  oKeptVertex = 0;
  if (!_geoUtil || !_topoUtil || !_collapser) return false;
  int corner = -1;
  double angle = 0.0;
  if (_geoUtil->GetMinimumAngle(iTriangle, corner, angle) < 0) return false;
  int a = 0, b = 0;
  if (_topoUtil->GetOppositeBar(iTriangle, corner, a, b) < 0) return false;

  int kept = 0;
  if (!iCellLayer) {
    kept = _polyMesh->IsBoundaryVertex(a) ? a : b;
  } else {
    const KVXPolyCell* cellA = iCellLayer->Get(a);
    const KVXPolyCell* cellB = iCellLayer->Get(b);
    const int dA = CellDimension(cellA);
    const int dB = CellDimension(cellB);
    // A bar can join two vertices of body edges and still cross the face between them. Comparing
    // the edge under the bar with the cell of each end tells whether the vertex would slide along
    // its own edge.
    const KVXPolyCell* edge = Poly::IsBarOnAnEdge(_polyMesh, iCellLayer, a, b);
    const bool onEdgeOfA = edge && edge == cellA;
    const bool onEdgeOfB = edge && edge == cellB;
    // The lower dimension wins: 0 is a corner, 1 an edge, 2 the face's inside. Corner against
    // corner gives 0, meaning no collapse. With a on an edge and b a corner, a may go only if the
    // bar runs along a's edge. The order matters: the later tests on dA alone rely on the pairs
    // above them being handled already.
    if (dA == 0 && dB == 0) {
      kept = 0;
    } else if (dA == 1 && dB == 0) {
      kept = onEdgeOfA ? b : 0;
    } else if (dA == 0 && dB == 1) {
      // A body corner never goes: the mirror of the row above.
      kept = onEdgeOfB ? a : 0;
    } else if (dA == 0) {
      kept = a;
    } else if (dA == 1 && dB == 1) {
      // Both ends lie on edges, so the bar must follow a's edge; otherwise the collapse would pull
      // one edge's vertex away from it.
      kept = onEdgeOfA ? (_polyMesh->IsBoundaryVertex(a) ? a : b) : 0;
    } else if (dA == 1) {
      kept = a;
    } else if (dB == 2) {
      kept = _polyMesh->IsBoundaryVertex(a) ? a : b;
    } else {
      kept = b;
    }
  }
  if (kept == 0) return false;
  const int removed = kept == a ? b : a;
  // A closed shell stops at a tetrahedron, as in decimation: the collapse
  // would fold it into one triangle twice.
  int t1 = 0, t2 = 0;
  KVXRawCollint scratch;
  if (_polyMesh->GetBarTriangles(kept, removed, t1, t2) >= 0 &&
      KVXPolyIsTetrahedronBar(*_polyMesh, kept, removed, KVXPolyThirdCorner(*_polyMesh, t1, kept, removed),
                              KVXPolyThirdCorner(*_polyMesh, t2, kept, removed), scratch))
    return false;

  // The target position is the kept vertex's own, so the collapse does not move it.
  KVXMathPoint position;
  if (_polyMesh->GetVertexPosition(kept, position) < 0) return false;
  _collapser->SetBarToCollapse(kept, removed, position);
  if (_collapser->Run() < 0) return false;
  int r1 = 0, r2 = 0, v1 = 0, v2 = 0, count = 0;
  _collapser->GetCollapseResults(r1, r2, v1, v2, count);
  // A run without an error code can still have collapsed nothing; that counts as a refusal too.
  if (count < 1) return false;
  for (const int r : {r1, r2}) {
    if (r == 0) continue;
    // Deleted triangles leave the list at once, so that Next does not offer them again. A 0 stands
    // for no triangle on that side.
    ioList.Remove(r);
    oRemovedTriangles.Append(r);
  }
  oKeptVertex = kept;
  return true;
}

KVXResult KVXPolyFixSmallAngleTrianglesOper::CollapseBars(const KVXRawCollint& iTriangles,
                                                         KVXRawCollint& oRemovedTriangles,
                                                         const KVXIPolySurfaceVertexCellConstLayer* iCellLayer) {
  WorkingList work(iTriangles, _polyMesh->GetMaxTriangleIndex());
  KVXResult result = 0;
  KVXRawCollint around, ring, aroundRing;
  for (int t = work.Next(); t != 0; t = work.Next()) {
    if (!_polyMesh->IsTriangle(t)) {
      work.Remove(t);
      continue;
    }
    int kept = 0;
    // A refused needle stays listed but is no longer queued; it gets another try only when a later
    // collapse touches it.
    if (!CollapseBar(work, t, oRemovedTriangles, iCellLayer, kept)) {
      result = 1;
      continue;
    }
    _polyMesh->GetTrianglesAroundVertex(kept, around);
    // The collapse reshaped the fan of the kept vertex. Candidates there whose angles are no
    // longer small need no collapse of their own. Nothing is added to the list: a triangle that
    // was not a candidate is not taken up, even if it has become sharp.
    for (int i = 1; i <= around.Size(); ++i) {
      double smallest = 0.0;
      if (!HasSmallAngle(around[i], smallest)) work.Remove(around[i]);
    }
    // A needle's collapse is judged on the fans of its bar's ends; only those
    // fans that the collapse changed, the ones of the kept vertex and of its
    // neighbours, can turn a refused needle into an accepted one.
    _polyMesh->GetVerticesAroundVertex(kept, ring);
    // The kept vertex joins the ring so that its own fan is touched as well. Triangles met through
    // several vertices are queued once, thanks to the queued flag.
    ring.Append(kept);
    for (int i = 1; i <= ring.Size(); ++i) {
      _polyMesh->GetTrianglesAroundVertex(ring[i], aroundRing);
      for (int j = 1; j <= aroundRing.Size(); ++j) work.Touch(aroundRing[j]);
    }
  }
  return result;
}
