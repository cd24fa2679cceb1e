#pragma once
// Patch managers keep patch objects in step with one integer-set structure:
// KVXPolyPartitionManager over a partition (an element in at most one patch),
// KVXPolyCoverManager over a cover (an element in many). A patch's index is
// the id of its sub-set, from 1. The managers own the patches handed to
// AddPatch; the structures themselves stay their callers'. Sub-set ids are
// never reused by the managers; RemovePatch leaves a null slot behind.
// Operations on a null slot do nothing and return 0.
#include "KVXPolyElementsPatch.h"
#include "KVXPolyGraph.h"
#include "KVXPolyIntegerSetCover.h"
#include "KVXPolyIntegerSetPartition.h"
#include "KVXPolyPagedArray.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyPartitionManager {
 public:
  explicit KVXPolyPartitionManager(KVXPolyIntegerSetPartition* iPartition);
  virtual ~KVXPolyPartitionManager();
  KVXPolyPartitionManager(const KVXPolyPartitionManager&) = delete;
  KVXPolyPartitionManager& operator=(const KVXPolyPartitionManager&) = delete;

  // Takes ownership of iPatch and gives it a new index (a new graph vertex and
  // sub-set of the same number). KVX_E_FAIL when iPatch is null or the numbers differ;
  // a refused patch stays the caller's.
  KVXResult AddPatch(KVXPolyElementsPatch* iPatch, int& oIndex);
  // KVX_E_FAIL unless 1 <= iPatch <= GetNbPatchs() and a partition exists. An element
  // that the partition moves out of another patch stays in that patch's own list.
  KVXResult AddElementToPatch(int iElement, int iPatch);
  KVXResult RemoveElementFromPatch(int iElement, int iPatch);
  KVXResult EmptyPatch(int iPatch);
  // Deletes the patch, its graph vertex and its sub-set; the slot becomes null.
  KVXResult RemovePatch(int iPatch);
  // Drops the patch's graph edges and empties its sub-set; the patch object keeps its own list.
  KVXResult UnregisterPatch(int iPatch);
  // The patch at a slot (null for a removed one). KVX_E_FAIL out of range.
  KVXResult GetPatch(int iPatch, KVXPolyElementsPatch*& oPatch) const;
  // The patch holding an element, 0 when none. KVX_E_FAIL without partition.
  KVXResult GetElementPatch(int iElement, int& oPatch) const;
  // True when the element lies in no patch (always without partition).
  bool IsElementAvailable(int iElement) const;
  // True when the patch's sub-set has a first element other than 0.
  bool IsPatchRegistred(int iPatch) const;
  KVXResult ConnectPatchs(int iPatch1, int iPatch2);
  bool PatchsConnected(int iPatch1, int iPatch2) const;
  KVXResult GetPatchNeighbors(int iPatch, KVXRawCollint& oNeighbors) const;
  // Deletes every patch, empties the partition and starts a new graph.
  KVXResult Initialize();
  int GetNbPatchs() const { return _patches.Count(); }
  KVXPolyIntegerSetPartition* GetPartition() const { return _partition; }

 private:
  KVXResult GetNewIdxForPatch(int& oIndex);
  bool InRange(int iPatch) const { return iPatch >= 1 && iPatch <= _patches.Count(); }
  void DeletePatches();

  KVXPolyGraph* _graph = nullptr;
  KVXPolyIntegerSetPartition* _partition = nullptr;
  KVXPolyPagedArray<KVXPolyElementsPatch*> _patches;
};

class KVXPolyCoverManager {
 public:
  explicit KVXPolyCoverManager(KVXPolyIntegerSetCover* iCover);
  virtual ~KVXPolyCoverManager();
  KVXPolyCoverManager(const KVXPolyCoverManager&) = delete;
  KVXPolyCoverManager& operator=(const KVXPolyCoverManager&) = delete;

  // Takes ownership of iPatch and gives it a new sub-set's id. KVX_E_FAIL when
  // iPatch is null, there is no cover or no sub-set could be made; a refused
  // patch stays the caller's.
  KVXResult AddPatch(KVXPolyElementsPatch* iPatch, int& oIndex);
  KVXResult AddElementToPatch(int iElement, int iPatch);
  KVXResult RemoveElementFromPatch(int iElement, int iPatch);
  KVXResult RemovePatch(int iPatch);
  KVXResult GetPatch(int iPatch, KVXPolyElementsPatch*& oPatch) const;
  // Every patch holding the element, replacing the list's content.
  KVXResult GetElementPatchs(int iElement, KVXRawCollint& oPatches) const;
  // True when the element lies in no patch; false without cover.
  bool IsElementAvailable(int iElement) const;
  bool IsElementInPatch(int iElement, int iPatch) const;
  // Deletes every patch and empties the cover.
  KVXResult Initialize();
  int GetNbPatchs() const { return _patches.Count(); }
  KVXPolyIntegerSetCover* GetCover() const { return _cover; }

 private:
  bool InRange(int iPatch) const { return iPatch >= 1 && iPatch <= _patches.Count(); }
  void DeletePatches();

  KVXPolyIntegerSetCover* _cover = nullptr;
  KVXPolyPagedArray<KVXPolyElementsPatch*> _patches;
};
