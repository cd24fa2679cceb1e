/*
 * Grows patches of triangles over a mesh and fits a normal to each. RunPatch clears the records
 * and the queue, InitPatch empties the patch and places the seed of its front, and Grow repeatedly
 * takes the cheapest queued triangle, places it and offers its neighbours to Consider. Costs are
 * read from the vertex states and distances of the front, so the front must have been propagated
 * before. The records and the queue serve one run at a time, while the partition keeps the result
 * of all patches. FitPatches works on the finished patches.
 */
#include "KVXPolyFacetsPropagation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "KVXTolerance.h"

// ---------------------------------------------------------------------------
// Patches and per-triangle records

KVXPolyFacetsPropagation::KVXPolyFacetsPropagation(KVXPolyIntegerSetPartition* iPartition) : _partition(iPartition) {
  // _ownPartition stays null when the caller supplies a partition, so the destructor deletes only
  // one made here.
  if (!_partition) _partition = _ownPartition = new (std::nothrow) KVXPolyIntegerSetPartition;
  if (_partition) {
    _partition->Empty();
    _partitionManager = new (std::nothrow) KVXPolyPartitionManager(_partition);
  }
  _queue = new (std::nothrow) KVXPolyPriorityQueue;
}

KVXPolyFacetsPropagation::~KVXPolyFacetsPropagation() {
  _facetData.RemoveAll();
  delete _partitionManager;
  delete _ownPartition;
  delete _queue;
}

KVXResult KVXPolyFacetsPropagation::CreatePatch(int& oIndex, KVXPolyFacetsPatch*& oPatch) {
  if (!_partitionManager) return KVX_E_FAIL;
  auto* patch = new (std::nothrow) KVXPolyFacetsPatch;
  if (!patch) return KVX_E_OUTOFMEMORY;
  const KVXResult rc = _partitionManager->AddPatch(patch, oIndex);
  if (KVXFailed(rc)) {
    // After a failed AddPatch the patch still belongs to this method.
    delete patch;
    return rc;
  }
  oPatch = patch;
  return KVX_S_OK;
}

KVXResult KVXPolyFacetsPropagation::AddFacetToPatch(int iTriangle, int iPatch) {
  return _partitionManager ? _partitionManager->AddElementToPatch(iTriangle, iPatch) : KVX_E_FAIL;
}

KVXResult KVXPolyFacetsPropagation::RemoveFacetFromPatch(int iTriangle, int iPatch) {
  return _partitionManager ? _partitionManager->RemoveElementFromPatch(iTriangle, iPatch) : KVX_E_FAIL;
}

KVXResult KVXPolyFacetsPropagation::EmptyPatch(int iPatch) {
  return _partitionManager ? _partitionManager->EmptyPatch(iPatch) : KVX_E_FAIL;
}

KVXResult KVXPolyFacetsPropagation::GetPatch(int iPatch, KVXPolyFacetsPatch*& oPatch) const {
  if (!_partitionManager) return KVX_E_FAIL;
  KVXPolyElementsPatch* patch = nullptr;
  const KVXResult rc = _partitionManager->GetPatch(iPatch, patch);
  if (KVXFailed(rc)) return rc;
  // The cast is unchecked; it relies on the manager holding only patches of this type, as
  // CreatePatch adds them.
  oPatch = static_cast<KVXPolyFacetsPatch*>(patch);
  return KVX_S_OK;
}

int KVXPolyFacetsPropagation::GetNbPatchs() const { return _partitionManager ? _partitionManager->GetNbPatchs() : 0; }

int KVXPolyFacetsPropagation::GetFacetPatch(int iTriangle) const {
  int p = 0;
  if (!_partitionManager || KVXFailed(_partitionManager->GetElementPatch(iTriangle, p))) return 0;
  return p;
}

bool KVXPolyFacetsPropagation::IsFacetAvailable(int iTriangle) const {
  return _partitionManager && _partitionManager->IsElementAvailable(iTriangle);
}

const KVXPolyFacetsPropagation::FacetData* KVXPolyFacetsPropagation::Find(int iTriangle) const {
  if (iTriangle < 1 || iTriangle > _facetData.Count()) return nullptr;
  const FacetData& d = _facetData[iTriangle];
  // A record left from an earlier generation counts as missing, so the getters return their
  // defaults for it.
  return d.stamp == _generation ? &d : nullptr;
}

KVXPolyFacetsPropagation::FacetData* KVXPolyFacetsPropagation::GetWithAlloc(int iTriangle) {
  if (iTriangle < 1) return nullptr;
  // Records are indexed directly by triangle number, so the gap is filled up: with 2 records,
  // asking for triangle 5 appends 3, 4 and 5. They get stamp 0, which no generation uses, and only
  // the one asked for becomes live below.
  while (_facetData.Count() < iTriangle)
    if (!_facetData.Append(FacetData{0, 0, 0, KVXMathInfinite})) return nullptr;
  FacetData& d = _facetData[iTriangle];
  if (d.stamp != _generation) d = FacetData{_generation, 0, 0, KVXMathInfinite};
  return &d;
}

double KVXPolyFacetsPropagation::GetFacetCost(int iTriangle) const {
  const FacetData* d = Find(iTriangle);
  return d ? d->cost : KVXMathInfinite;
}

int KVXPolyFacetsPropagation::GetFacetState(int iTriangle) const {
  const FacetData* d = Find(iTriangle);
  return d ? d->state : 0;
}

int KVXPolyFacetsPropagation::GetFacetTempPatch(int iTriangle) const {
  const FacetData* d = Find(iTriangle);
  return d ? d->tempPatch : 0;
}

KVXResult KVXPolyFacetsPropagation::SetFacetCost(int iTriangle, double iCost) {
  FacetData* d = GetWithAlloc(iTriangle);
  if (!d) return iTriangle < 1 ? KVX_E_FAIL : KVX_E_OUTOFMEMORY;
  d->cost = iCost;
  return KVX_S_OK;
}

KVXResult KVXPolyFacetsPropagation::SetFacetState(int iTriangle, int iState) {
  FacetData* d = GetWithAlloc(iTriangle);
  if (!d) return iTriangle < 1 ? KVX_E_FAIL : KVX_E_OUTOFMEMORY;
  d->state = iState;
  return KVX_S_OK;
}

KVXResult KVXPolyFacetsPropagation::SetFacetTempPatch(int iTriangle, int iPatch) {
  FacetData* d = GetWithAlloc(iTriangle);
  if (!d) return iTriangle < 1 ? KVX_E_FAIL : KVX_E_OUTOFMEMORY;
  d->tempPatch = iPatch;
  return KVX_S_OK;
}

KVXResult KVXPolyFacetsPropagation::EmptyFacetDatas() {
  // A new generation makes every stored record stale without walking them.
  if (++_generation == 0) {
    // After the 32-bit counter wraps, old stamps could match a coming generation and bring stale
    // records back to life. The storage is therefore dropped, and counting restarts at 1 to keep 0
    // for records that were not yet used.
    _facetData.RemoveAll();
    _generation = 1;
  }
  return KVX_S_OK;
}

// ---------------------------------------------------------------------------
// Propagator

KVXPolyFacetsPropagator::KVXPolyFacetsPropagator(const KVXPolySegmentMeshAccessor& iAccessor,
                                                 const KVXPolyMeshSegmentParameters& iParameters,
                                                 KVXPolyFacetsPropagation* iFacets, KVXPolyFrontsPropagation* iFronts)
    : _accessor(iAccessor), _parameters(iParameters), _facets(iFacets), _fronts(iFronts) {}

// A vertex enters its front when it is queued, before its distance is final, so membership alone
// is not enough and state 2 is required too. Accepted distances 1 and 4 with a third vertex
// outside give cost 4 and oOutside 1; an unreadable triangle counts as three outside.
KVXResult KVXPolyFacetsPropagator::TriangleFrontCost(int iTriangle, int iFront, double& oCost, int& oOutside) const {
  if (!_fronts) return KVX_E_FAIL;
  oCost = 0.0;
  oOutside = 0;
  int v[3] = {0, 0, 0};
  if (KVXFailed(_accessor.GetTriangle(iTriangle, v))) {
    oOutside = 3;
  } else {
    for (int x : v) {
      if (_fronts->IsVertexInFront(x, iFront) && _fronts->VertexState(x, iFront) == 2)
        oCost = std::max(oCost, _fronts->VertexDistance(x, iFront));
      else
        ++oOutside;
    }
  }
  if (oOutside == 3) oCost = KVXMathInfinite;
  return KVX_S_OK;
}

double KVXPolyFacetsPropagator::FacetCost(int iPatch, int iTriangle) const {
  if (!_facets) return KVXMathInfinite;
  KVXPolyFacetsPatch* patch = nullptr;
  if (KVXFailed(_facets->GetPatch(iPatch, patch)) || !patch) return KVXMathInfinite;
  double cost = 0.0;
  int outside = 0;
  if (KVXFailed(TriangleFrontCost(iTriangle, patch->_frontIndex, cost, outside)) || outside != 0)
    return KVXMathInfinite;
  return cost;
}

// Decides what happens to a triangle next to a patch. States 2 and 3 are final until the records
// are emptied, so an infinite cost rules the triangle out for the rest of the run. State 0 enters
// the queue; state 1 is already there and changes its cost and patch only when the new cost is
// lower.
void KVXPolyFacetsPropagator::Consider(int iCandidate, int iPatch) {
  if (iCandidate < 1 || !_facets->IsFacetAvailable(iCandidate)) return;
  const int state = _facets->GetFacetState(iCandidate);
  if (state == 2 || state == 3) return;
  const double c = FacetCost(iPatch, iCandidate);
  if (!(c < KVXMathInfinite)) {
    _facets->SetFacetState(iCandidate, 3);
  } else if (state == 0) {
    _facets->SetFacetState(iCandidate, 1);
    _facets->SetFacetCost(iCandidate, c);
    _facets->SetFacetTempPatch(iCandidate, iPatch);
    _facets->Queue()->Add(iCandidate, c);
  } else if (_facets->GetFacetCost(iCandidate) > c) {
    // The queue keeps the key the triangle was queued with.
    _facets->SetFacetCost(iCandidate, c);
    _facets->SetFacetTempPatch(iCandidate, iPatch);
  }
}

KVXResult KVXPolyFacetsPropagator::PushPatchNeighbors(int iPatch) {
  if (!_facets || !_facets->Queue() || !_facets->Partition()) return KVX_E_FAIL;
  // Consider changes records and the queue but not the partition, so the sub-set can be walked
  // while its neighbours are offered.
  std::unique_ptr<KVXIPolyIntIterator> it(_facets->Partition()->GetSubSetIterator(iPatch));
  if (!it) return KVX_E_OUTOFMEMORY;
  KVXRawCollint neighbors;
  for (it->Begin(); !it->End(); ++*it) {
    neighbors.Size(0);
    _accessor.GetTriangleNeighborList(it->Get(), neighbors);
    for (int k = 1; k <= neighbors.Size(); ++k) Consider(neighbors[k], iPatch);
  }
  return KVX_S_OK;
}

KVXResult KVXPolyFacetsPropagator::PushFacetNeighbors(int iPatch, int iTriangle) {
  if (!_facets || !_facets->Queue()) return KVX_E_FAIL;
  KVXRawCollint neighbors;
  _accessor.GetTriangleNeighborList(iTriangle, neighbors);
  for (int k = 1; k <= neighbors.Size(); ++k) Consider(neighbors[k], iPatch);
  return KVX_S_OK;
}

KVXResult KVXPolyFacetsPropagator::InitPatch(int iPatch) {
  if (!_facets || !_fronts) return KVX_E_FAIL;
  KVXPolyFacetsPatch* patch = nullptr;
  if (KVXFailed(_facets->GetPatch(iPatch, patch)) || !patch || patch->_frontIndex == 0) return KVX_E_FAIL;
  // A patch can be run again: its old triangles are let go first, so growth restarts from the seed
  // alone.
  _facets->EmptyPatch(iPatch);
  KVXPolyVerticesFront* front = nullptr;
  if (KVXSucceeded(_fronts->GetFront(patch->_frontIndex, front)) && front && front->_seedTriangle != 0) {
    const int t = front->_seedTriangle;
    // The seed is placed directly with cost 0, without passing through the queue or the cost test.
    // When the front has no seed the patch stays empty and the push below finds nothing to offer.
    _facets->SetFacetState(t, 2);
    _facets->SetFacetTempPatch(t, iPatch);
    _facets->SetFacetCost(t, 0.0);
    _facets->AddFacetToPatch(t, iPatch);
  }
  return PushPatchNeighbors(iPatch);
}

KVXResult KVXPolyFacetsPropagator::Grow() {
  if (!_facets || !_fronts || !_facets->Queue()) return KVX_E_FAIL;
  KVXPolyPriorityQueue& queue = *_facets->Queue();
  // Bounds the loop in any case. A triangle is queued only from state 0, hence once per run, so
  // the queue normally runs empty first; with 100 triangles the bound is 201.
  const long long limit = 2LL * _accessor.GetMaxTriangleIndex() + 1;
  for (long long n = 0; n < limit; ++n) {
    int t = 0;
    double c = 0.0;
    if (KVXFailed(queue.GetMin(t, c)) || t == 0 || !(c < KVXMathInfinite)) break;
    queue.Remove(t);
    // Set before the neighbours are pushed, so that this triangle is not offered to the queue
    // again.
    _facets->SetFacetState(t, 2);
    // The patch comes from the record, not the queue, because Consider may have changed it since
    // the triangle was queued.
    const int q = _facets->GetFacetTempPatch(t);
    _facets->AddFacetToPatch(t, q);
    PushFacetNeighbors(q, t);
  }
  return KVX_S_OK;
}

KVXResult KVXPolyFacetsPropagator::RunPatch(int iPatch) {
  if (!_facets) return KVX_S_OK;
  // Leftover states 2 and 3 would block triangles for this run, and leftover queue entries would
  // be placed by Grow, so both are cleared first.
  _facets->EmptyFacetDatas();
  if (_facets->Queue()) _facets->Queue()->RemoveAll();
  if (KVXSucceeded(InitPatch(iPatch))) Grow();
  return KVX_S_OK;
}

KVXResult KVXPolyFacetsPropagator::FitPatches() {
  if (!_facets || !_fronts) return KVX_E_FAIL;
  KVXPolyIntegerSetPartition* partition = _facets->Partition();
  if (!partition) return KVX_S_OK;
  for (int p = 1; p <= partition->GetNbSubSets(); ++p) {
    // Patch numbers are sub-set numbers, and removed sub-sets keep their place in the count, so
    // they are skipped here.
    if (!partition->IsSubSetAlive(p)) continue;
    KVXPolyFacetsPatch* patch = nullptr;
    if (KVXFailed(_facets->GetPatch(p, patch)) || !patch) continue;
    std::unique_ptr<KVXIPolyIntIterator> it(partition->GetSubSetIterator(p));
    if (!it) continue;
    KVXMathVector sum(0, 0, 0);
    for (it->Begin(); !it->End(); ++*it) {
      KVXMathVector n;
      // Larger triangles weigh more because their normals are longer. A single non-finite normal
      // would spoil the whole sum, so it is left out.
      if (KVXSucceeded(_accessor.GetTriangleAreaNormal(it->Get(), n)) && std::isfinite(n.SquareNorm())) sum += n;
    }
    sum.Normalize();
    double deviation = 0.0;
    for (it->Begin(); !it->End(); ++*it) {
      KVXMathVector n;
      if (KVXFailed(_accessor.GetTriangleUnitNormal(it->Get(), n))) continue;
      // A triangle along the patch normal gives 0, one at 60 degrees (0.5 - 1)^2 = 0.25, a
      // perpendicular one 1 and an opposite one 4. The second pass is needed because the normal is
      // known only after the first.
      const double e = (n.Dot(sum) - 1.0) * (n.Dot(sum) - 1.0);
      if (std::isfinite(e)) deviation = std::max(deviation, e);
    }
    for (int k = 0; k < 3; ++k) patch->_normal[k] = sum[k];
    patch->_deviation = deviation;
  }
  return KVX_S_OK;
}
