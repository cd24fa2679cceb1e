/*
 * Keeps two records of membership in step: the element list inside each patch object and the
 * sub-sets of a partition or cover, both addressed by one integer. Adding a patch first obtains a
 * sub-set id and then stores the pointer in the slot of that number. Questions about where an
 * element lies are answered from the integer-set structure, not from the patch lists. The
 * partition manager also keeps a graph whose vertices are patches and whose edges join connected
 * ones. Removal nulls a slot without shifting the others, so the remaining indices stay valid.
 */
#include "KVXPolyPatchManagers.h"

#include <memory>
#include <new>

namespace {

// Stores iPatch at slot iIndex, appending null slots up to it.
KVXResult StorePatch(KVXPolyPagedArray<KVXPolyElementsPatch*>& ioSlots, int iIndex, KVXPolyElementsPatch* iPatch) {
  // The index comes from the sub-set structure and may run ahead of the array. With 2 slots and
  // iIndex 5, three nulls are appended and slot 5 is then set; the managers treat the nulls left
  // in 3 and 4 like removed patches.
  while (ioSlots.Count() < iIndex)
    if (!ioSlots.Append(nullptr)) return KVX_E_OUTOFMEMORY;
  ioSlots[iIndex] = iPatch;
  return KVX_S_OK;
}

// Only the patch objects go; the integer-set structure still lists their elements. A caller that
// keeps using the manager must empty that structure too, as both Initialize methods do.
void DeleteAll(KVXPolyPagedArray<KVXPolyElementsPatch*>& ioSlots) {
  for (int i = 1; i <= ioSlots.Count(); ++i) {
    delete ioSlots[i];
    ioSlots[i] = nullptr;
  }
  ioSlots.RemoveAll();
}

}  // namespace

// ---------------------------------------------------------------------------
// Partition manager

KVXPolyPartitionManager::KVXPolyPartitionManager(KVXPolyIntegerSetPartition* iPartition)
    : _graph(new (std::nothrow) KVXPolyGraph), _partition(iPartition) {}

KVXPolyPartitionManager::~KVXPolyPartitionManager() {
  delete _graph;
  DeletePatches();
}

void KVXPolyPartitionManager::DeletePatches() { DeleteAll(_patches); }

// Takes a vertex and a sub-set and accepts them only when their numbers agree, since one integer
// later addresses both. If the graph gave 1 and the partition 4, the patch would be refused, so
// the two must be filled and restarted together.
KVXResult KVXPolyPartitionManager::GetNewIdxForPatch(int& oIndex) {
  if (!_graph || !_partition) return KVX_E_FAIL;
  int vertex = 0, subSet = 0;
  if (KVXFailed(_graph->AddVertex(vertex)) || KVXFailed(_partition->MakeSubSet(subSet)) || vertex != subSet)
    return KVX_E_FAIL;
  oIndex = vertex;
  return KVX_S_OK;
}

KVXResult KVXPolyPartitionManager::AddPatch(KVXPolyElementsPatch* iPatch, int& oIndex) {
  if (!iPatch) return KVX_E_FAIL;
  int index = 0;
  if (KVXFailed(GetNewIdxForPatch(index))) return KVX_E_FAIL;
  const KVXResult rc = StorePatch(_patches, index, iPatch);
  if (KVXFailed(rc)) return rc;
  // Reached only once the slot is stored, so a refused patch keeps its former index and oIndex
  // stays unchanged.
  iPatch->SetIndex(index);
  oIndex = index;
  return KVX_S_OK;
}

KVXResult KVXPolyPartitionManager::AddElementToPatch(int iElement, int iPatch) {
  if (!InRange(iPatch) || !_partition) return KVX_E_FAIL;
  KVXPolyElementsPatch* patch = _patches[iPatch];
  if (!patch) return KVX_S_OK;
  const KVXResult rc = patch->AddElement(iElement);
  if (KVXFailed(rc)) return rc;
  if (KVXFailed(_partition->AddElementToSubSet(iElement, iPatch))) {
    // Takes back the addition to the patch's own list, so that a refusal by the partition does not
    // leave the element in one record only.
    patch->RemoveElement(iElement);
    return KVX_E_FAIL;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyPartitionManager::RemoveElementFromPatch(int iElement, int iPatch) {
  if (!InRange(iPatch) || !_partition) return KVX_E_FAIL;
  KVXPolyElementsPatch* patch = _patches[iPatch];
  if (!patch) return KVX_S_OK;
  patch->RemoveElement(iElement);
  _partition->RemoveElementFromSubSet(iElement, iPatch);
  return KVX_S_OK;
}

KVXResult KVXPolyPartitionManager::EmptyPatch(int iPatch) {
  if (!InRange(iPatch) || !_partition) return KVX_E_FAIL;
  // The sub-set is emptied even when the slot is null. The patch keeps its index and slot and can
  // be filled again.
  _partition->EmptySubSet(iPatch);
  if (_patches[iPatch]) _patches[iPatch]->RemoveAllElements();
  return KVX_S_OK;
}

KVXResult KVXPolyPartitionManager::RemovePatch(int iPatch) {
  if (!InRange(iPatch) || !_graph || !_partition) return KVX_E_FAIL;
  KVXPolyElementsPatch* patch = _patches[iPatch];
  if (!patch) return KVX_S_OK;
  // The slot is nulled first, so no lookup by index reaches the patch while it is being taken
  // apart. The sub-set is emptied before it is killed, which releases its elements, and the object
  // itself is deleted last.
  _patches[iPatch] = nullptr;
  _graph->RemoveVertex(iPatch);
  _partition->EmptySubSet(iPatch);
  _partition->KillSubSet(iPatch);
  delete patch;
  return KVX_S_OK;
}

KVXResult KVXPolyPartitionManager::UnregisterPatch(int iPatch) {
  if (!_graph || !_partition) return KVX_E_FAIL;
  KVXRawCollint edges;
  // The edges are gathered in a list before any is removed, so the neighbourhood does not change
  // while it is walked. A failed lookup skips only this step; the sub-set is still emptied.
  if (KVXSucceeded(_graph->GetVertexEdgeNeighborhood(iPatch, edges)))
    for (int k = 1; k <= edges.Size(); ++k) _graph->RemoveEdge(edges[k]);
  _partition->EmptySubSet(iPatch);
  return KVX_S_OK;
}

KVXResult KVXPolyPartitionManager::GetPatch(int iPatch, KVXPolyElementsPatch*& oPatch) const {
  if (!InRange(iPatch)) return KVX_E_FAIL;
  oPatch = _patches[iPatch];
  return KVX_S_OK;
}

KVXResult KVXPolyPartitionManager::GetElementPatch(int iElement, int& oPatch) const {
  if (!_partition) return KVX_E_FAIL;
  oPatch = _partition->GetContainingSubSet(iElement);
  return KVX_S_OK;
}

bool KVXPolyPartitionManager::IsElementAvailable(int iElement) const {
  return !_partition || _partition->GetContainingSubSet(iElement) == 0;
}

// Asks the partition, not the patch object: after UnregisterPatch the slot still holds a patch
// with elements, yet the answer is false. A patch that was just added and is still empty gives
// false as well.
bool KVXPolyPartitionManager::IsPatchRegistred(int iPatch) const {
  if (!InRange(iPatch) || !_partition) return false;
  int first = 0;
  return KVXSucceeded(_partition->GetFirstElement(iPatch, first)) && first != 0;
}

KVXResult KVXPolyPartitionManager::ConnectPatchs(int iPatch1, int iPatch2) {
  if (!InRange(iPatch1) || !InRange(iPatch2) || !_graph) return KVX_E_FAIL;
  return _graph->AddEdge(iPatch1, iPatch2);
}

bool KVXPolyPartitionManager::PatchsConnected(int iPatch1, int iPatch2) const {
  if (!_graph) return false;
  KVXRawCollint neighbors;
  if (KVXFailed(_graph->GetVertexVertexNeighborhood(iPatch1, neighbors))) return false;
  return neighbors.Locate(iPatch2) != 0;
}

KVXResult KVXPolyPartitionManager::GetPatchNeighbors(int iPatch, KVXRawCollint& oNeighbors) const {
  if (!_graph) return KVX_E_FAIL;
  return _graph->GetVertexVertexNeighborhood(iPatch, oNeighbors);
}

// Graph and partition restart together so that the numbers compared in GetNewIdxForPatch agree
// again. If the new graph cannot be allocated, _graph stays null and AddPatch returns KVX_E_FAIL.
KVXResult KVXPolyPartitionManager::Initialize() {
  DeletePatches();
  if (_partition) _partition->Empty();
  delete _graph;
  _graph = new (std::nothrow) KVXPolyGraph;
  return _graph ? KVX_S_OK : KVX_E_OUTOFMEMORY;
}

// ---------------------------------------------------------------------------
// Cover manager

KVXPolyCoverManager::KVXPolyCoverManager(KVXPolyIntegerSetCover* iCover) : _cover(iCover) {}

KVXPolyCoverManager::~KVXPolyCoverManager() { DeletePatches(); }

void KVXPolyCoverManager::DeletePatches() { DeleteAll(_patches); }

KVXResult KVXPolyCoverManager::AddPatch(KVXPolyElementsPatch* iPatch, int& oIndex) {
  if (!iPatch || !_cover) return KVX_E_FAIL;
  int index = 0;
  // Without a graph the cover alone numbers the patches. An id below 1 is refused because the
  // slots count from 1.
  if (KVXFailed(_cover->MakeSubSet(index)) || index < 1) return KVX_E_FAIL;
  const KVXResult rc = StorePatch(_patches, index, iPatch);
  if (KVXFailed(rc)) return rc;
  iPatch->SetIndex(index);
  oIndex = index;
  return KVX_S_OK;
}

KVXResult KVXPolyCoverManager::AddElementToPatch(int iElement, int iPatch) {
  if (!InRange(iPatch) || !_cover) return KVX_E_FAIL;
  KVXPolyElementsPatch* patch = _patches[iPatch];
  if (!patch) return KVX_S_OK;
  const KVXResult rc = patch->AddElement(iElement);
  if (KVXFailed(rc)) return rc;
  if (KVXFailed(_cover->AddElementToSubSet(iElement, iPatch))) {
    patch->RemoveElement(iElement);
    return KVX_E_FAIL;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyCoverManager::RemoveElementFromPatch(int iElement, int iPatch) {
  if (!InRange(iPatch) || !_cover) return KVX_E_FAIL;
  KVXPolyElementsPatch* patch = _patches[iPatch];
  if (!patch) return KVX_S_OK;
  patch->RemoveElement(iElement);
  _cover->RemoveElementFromSubSet(iElement, iPatch);
  return KVX_S_OK;
}

KVXResult KVXPolyCoverManager::RemovePatch(int iPatch) {
  if (!InRange(iPatch) || !_cover) return KVX_E_FAIL;
  KVXPolyElementsPatch* patch = _patches[iPatch];
  if (!patch) return KVX_S_OK;
  _patches[iPatch] = nullptr;
  _cover->EmptySubSet(iPatch);
  _cover->KillSubSet(iPatch);
  delete patch;
  return KVX_S_OK;
}

KVXResult KVXPolyCoverManager::GetPatch(int iPatch, KVXPolyElementsPatch*& oPatch) const {
  if (!InRange(iPatch)) return KVX_E_FAIL;
  oPatch = _patches[iPatch];
  return KVX_S_OK;
}

KVXResult KVXPolyCoverManager::GetElementPatchs(int iElement, KVXRawCollint& oPatches) const {
  // Cleared before the early returns, so the caller gets an empty list, not an old one, when there
  // is no cover or no iterator.
  oPatches.Size(0);
  if (!_cover) return KVX_S_OK;
  std::unique_ptr<KVXIPolyIntIterator> it(_cover->GetElementSubSetsIterator(iElement));
  if (!it) return KVX_S_OK;
  for (it->Begin(); !it->End(); ++*it) oPatches.Append(it->Get());
  return KVX_S_OK;
}

// A missing cover gives false here, whereas the partition manager reports an element as available
// when it has no partition.
bool KVXPolyCoverManager::IsElementAvailable(int iElement) const {
  return _cover && _cover->GetNbElementSubSets(iElement) == 0;
}

bool KVXPolyCoverManager::IsElementInPatch(int iElement, int iPatch) const {
  return _cover && _cover->IsElementInSubSet(iElement, iPatch);
}

KVXResult KVXPolyCoverManager::Initialize() {
  DeletePatches();
  if (_cover) _cover->Empty();
  return KVX_S_OK;
}
