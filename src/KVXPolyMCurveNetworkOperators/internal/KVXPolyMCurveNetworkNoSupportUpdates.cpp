// Incremental updates of a built network of 3D polylines: the edges that
// removed curves carried or that new crossings split leave the network for
// the history, and BuildEdgesNetwork makes their replacements.
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXPolyMCNOCurve.h"
#include "KVXPolyMCNOEdge.h"
#include "KVXPolyMCNOPoint.h"
#include "KVXPolyMCurveNetworkNoSupportOperatorImpl.h"

int KVXPolyMCurveNetworkNoSupportOperatorImpl::DetachEdge(KVXPolyMCNOEdge* iEdge) {
  KVXPolyMCNOPoint *a = nullptr, *b = nullptr;
  iEdge->GetExtremities(a, b);
  if (!a || !b) return -666;
  KVXGMQOutput::GetOut() << "  Suppression de la NetworkEdge v" << a->GetID() << " ----> v" << b->GetID() << "\n";
  a->RemoveEdge(iEdge);
  b->RemoveEdge(iEdge);
  return 0;
}

namespace {

// Removes every edge of iGone from ioEdges in one pass, keeping the order.
void RemoveEdges(KVXListPtrKVXPolyMCNOEdge& ioEdges, const std::unordered_set<const KVXPolyMCNOEdge*>& iGone) {
  if (iGone.empty()) return;
  for (int i = 1; i <= ioEdges.Size(); ++i)
    if (iGone.count(ioEdges.Storage()[i - 1])) ioEdges.Storage()[i - 1] = nullptr;
  ioEdges.RemoveNulls();
}

}  // namespace

int KVXPolyMCurveNetworkNoSupportOperatorImpl::UpdateExistingNetworkWhenRemovingCurves() {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  out << "UpdateExistingNetworkWhenRemovingCurves...\n";
  std::unordered_set<int> done;
  for (int r = 1; r <= _curvesToRemove.Size(); ++r) {
    const int pos = _curvesToRemove[r];
    // A handle asked for twice is removed once.
    if (!done.insert(pos).second) continue;
    if (pos < 1 || pos > _curves.Size()) return -666;
    KVXPolyMCNOCurve* c = CurveAt(pos);
    if (!c) return -666;
    for (int i = c->GetNbPoints(); i >= 1; --i) {
      KVXPolyMCNOPoint* p = c->GetPoint(i);
      if (!p) continue;
      // Edges at p that run along c, found while c still goes through p.
      std::vector<KVXPolyMCNOEdge*> alongC;
      if (p->IsIntersectionPoint() && p->GetAllEdges()) {
        const KVXListPtrKVXPolyMCNOEdge& ring = *p->GetAllEdges();
        for (int e = ring.Size(); e >= 1; --e) {
          KVXPolyMCNOEdge* edge = ring.Storage()[e - 1];
          if (!edge) continue;
          const KVXPolyMCNOPoint* other = edge->GetOtherExtremity(p);
          if ((other && p->GetCommonCurve(*other) == c) || edge->GetSupportCurveID() == c->GetID())
            alongC.push_back(edge);
        }
      }
      if (p->GetNbCurvesAround() > 1) {
        p->RemoveCurve(c);
        // Left on one curve, the point is no crossing any more: the merges
        // that moved it towards the other curves' points are undone, so that
        // a crossing found later starts from where a full rebuild would.
        if (p->GetNbCurvesAround() == 1) p->GetLocation().SetPosition(p->GetInitialPosition());
      }
      if (!p->IsIntersectionPoint()) continue;
      if (p->GetNbCurvesAround() < 3) {
        p->SetIntersectionPoint(0);
        p->RemoveAllCurvesNotContainingPoint();
        AddRemovedVertex(p);
        if (const KVXListPtrKVXPolyMCNOEdge* ring = p->GetAllEdges())
          for (int e = ring->Size(); e >= 1; --e) AddToHistory(ring->Storage()[e - 1]);
      } else {
        for (KVXPolyMCNOEdge* edge : alongC) AddToHistory(edge);
      }
    }
    // An edge whose chain holds a point that only c keeps would outlive it.
    std::unordered_set<const KVXPolyMCNOPoint*> onlyOnC;
    for (int i = 1; i <= c->GetNbPoints(); ++i) {
      const KVXPolyMCNOPoint* p = c->GetPoint(i);
      if (p && p->GetNbCurvesAround() <= 1) onlyOnC.insert(p);
    }
    for (int e = _edges.Size(); e >= 1 && !onlyOnC.empty(); --e) {
      KVXPolyMCNOEdge* edge = _edges.Storage()[e - 1];
      if (!edge || !edge->GetPoints()) continue;
      for (void* p : *edge->GetPoints()) {
        if (onlyOnC.count(static_cast<const KVXPolyMCNOPoint*>(p))) {
          AddToHistory(edge);
          break;
        }
      }
    }
    c->Release();
    _curves[pos] = nullptr;
    _newCurves.erase(c);
  }
  for (int i = _curves.Size(); i >= 1; --i)
    if (!_curves[i] && i <= _handles.Size()) _handles.RemovePosition(i);
  KVXRawCollPV kept;
  for (void* c : _curves)
    if (c) kept.Append(c);
  _curves = kept;
  std::unordered_set<const KVXPolyMCNOEdge*> gone;
  for (const auto& record : _history) {
    if (!record._removed) continue;
    if (const int rc = DetachEdge(record._removed); rc != 0) return rc;
    gone.insert(record._removed);
  }
  RemoveEdges(_edges, gone);
  const std::unordered_set<const KVXPolyMCNOPoint*> removed(_removedVertices.Storage(),
                                                            _removedVertices.Storage() + _removedVertices.Size());
  for (int i = 1; i <= _vertices.Size(); ++i)
    if (removed.count(_vertices.Storage()[i - 1])) _vertices.Storage()[i - 1] = nullptr;
  _vertices.RemoveNulls();
  _curvesToRemove.RemoveAll();
  return 0;
}

int KVXPolyMCurveNetworkNoSupportOperatorImpl::UpdateExistingNetworkWhenAddingCurves(
    const KVXRawCollPV& iTouchedCurves, KVXListPtrKVXPolyMCNOPoint* iNewPoints) {
  KVXGMQOutput::GetOut() << "UpdateExistingNetworkWhenAddingCurves...\n";
  const std::unordered_set<const void*> touched(iTouchedCurves.begin(), iTouchedCurves.end());
  // For each touched curve: the first position of each of its points, and the
  // sorted positions of the new points on it.
  struct CurveIndex {
    std::unordered_map<const KVXPolyMCNOPoint*, int> positions;
    std::vector<int> newPointPositions;
  };
  std::unordered_map<const KVXPolyMCNOCurve*, CurveIndex> indices;
  std::unordered_set<const KVXPolyMCNOPoint*> newPoints;
  if (iNewPoints)
    for (int i = 1; i <= iNewPoints->Size(); ++i)
      if (iNewPoints->Storage()[i - 1]) newPoints.insert(iNewPoints->Storage()[i - 1]);
  for (const void* t : iTouchedCurves) {
    const auto* c = static_cast<const KVXPolyMCNOCurve*>(t);
    if (!c) continue;
    CurveIndex& index = indices[c];
    for (int i = 1; i <= c->GetNbPoints(); ++i) {
      const KVXPolyMCNOPoint* p = c->GetPoint(i);
      if (index.positions.emplace(p, i).second && newPoints.count(p) && p->IsPartOfCurvesAround(c))
        index.newPointPositions.push_back(i);
    }
  }
  std::vector<KVXPolyMCNOEdge*> toSplit;
  for (int k = _edges.Size(); k >= 1; --k) {
    KVXPolyMCNOEdge* e = _edges.Storage()[k - 1];
    if (!e) return -666;
    std::set<KVXPolyMCNOCurve*> supporting;
    e->GetAllSupportingCurves(supporting);
    if (std::any_of(supporting.begin(), supporting.end(), [&](KVXPolyMCNOCurve* c) { return !touched.count(c); }))
      continue;
    KVXPolyMCNOPoint *a = nullptr, *b = nullptr;
    e->GetExtremities(a, b);
    if (!a || !b) return -666;
    const KVXPolyMCNOCurve* c = a->GetCommonCurve(*b);
    if (!c || !touched.count(c)) continue;
    if (!iNewPoints) {
      toSplit.push_back(e);
      continue;
    }
    const CurveIndex& index = indices[c];
    const auto ia = index.positions.find(a), ib = index.positions.find(b);
    if (ia == index.positions.end() || ib == index.positions.end()) continue;
    const int lo = std::min(ia->second, ib->second), hi = std::max(ia->second, ib->second);
    const auto it = std::lower_bound(index.newPointPositions.begin(), index.newPointPositions.end(), lo);
    if (it != index.newPointPositions.end() && *it <= hi) toSplit.push_back(e);
  }
  std::unordered_set<const KVXPolyMCNOEdge*> gone;
  std::vector<KVXPolyMCNOEdge*> unique;
  for (KVXPolyMCNOEdge* e : toSplit)
    if (gone.insert(e).second) unique.push_back(e);
  // toSplit was gathered from the last edge to the first: "from the last"
  // below is its own order.
  RemoveEdges(_edges, gone);
  for (KVXPolyMCNOEdge* e : unique)
    if (const int rc = DetachEdge(e); rc != 0) return rc;
  for (KVXPolyMCNOEdge* e : unique) AddToHistory(e);
  return 0;
}
