#pragma once
// Growth of patches of triangles from propagated fronts.
//
// KVXPolyFacetsPropagation holds the patches (sub-sets of a partition of the
// triangles, a triangle in at most one patch), per-triangle records and the
// queue. KVXPolyFacetsPropagator grows one patch from its front's seed
// triangle across triangle sides into free triangles whose three vertices the
// front accepted, cheapest first; a triangle costs the largest front distance
// of its vertices. Triangle states: 0 untouched, 1 queued, 2 placed in a
// patch, 3 unreachable.
#include <cstdint>

#include "KVXPolyElementsPatch.h"
#include "KVXPolyFrontsPropagation.h"
#include "KVXPolyIntegerSetPartition.h"
#include "KVXPolyMeshSegmentParameters.h"
#include "KVXPolyPagedArray.h"
#include "KVXPolyPatchManagers.h"
#include "KVXPolyPriorityQueue.h"
#include "KVXPolySegmentMeshAccessor.h"
#include "KVXResult.h"

class KVXPolyFacetsPropagation {
 public:
  // Takes iPartition (not owned), or makes its own without one; the partition
  // is emptied either way.
  explicit KVXPolyFacetsPropagation(KVXPolyIntegerSetPartition* iPartition = nullptr);
  ~KVXPolyFacetsPropagation();
  KVXPolyFacetsPropagation(const KVXPolyFacetsPropagation&) = delete;
  KVXPolyFacetsPropagation& operator=(const KVXPolyFacetsPropagation&) = delete;

  // A new empty patch; oPatch receives its index. KVX_E_FAIL without manager.
  KVXResult CreatePatch(int& oIndex, KVXPolyFacetsPatch*& oPatch);
  KVXResult AddFacetToPatch(int iTriangle, int iPatch);
  KVXResult RemoveFacetFromPatch(int iTriangle, int iPatch);
  KVXResult EmptyPatch(int iPatch);
  // The patch (null for a removed one); KVX_E_FAIL out of range.
  KVXResult GetPatch(int iPatch, KVXPolyFacetsPatch*& oPatch) const;
  int GetNbPatchs() const;
  // The patch holding the triangle, 0 when none.
  int GetFacetPatch(int iTriangle) const;
  bool IsFacetAvailable(int iTriangle) const;

  // Record fields; KVXMathInfinite / 0 without record.
  double GetFacetCost(int iTriangle) const;
  int GetFacetState(int iTriangle) const;
  int GetFacetTempPatch(int iTriangle) const;
  // Make the record when missing and set the field. KVX_E_FAIL when iTriangle < 1.
  KVXResult SetFacetCost(int iTriangle, double iCost);
  KVXResult SetFacetState(int iTriangle, int iState);
  KVXResult SetFacetTempPatch(int iTriangle, int iPatch);
  // Drops every record in O(1); the storage is kept for the next patch.
  KVXResult EmptyFacetDatas();

  KVXPolyIntegerSetPartition* Partition() const { return _partition; }
  KVXPolyPartitionManager* PartitionManager() const { return _partitionManager; }
  KVXPolyPriorityQueue* Queue() const { return _queue; }

 private:
  // A record is live when its stamp equals the current generation.
  struct FacetData {
    std::uint32_t stamp;
    int state;
    int tempPatch;
    double cost;
  };
  const FacetData* Find(int iTriangle) const;
  FacetData* GetWithAlloc(int iTriangle);

  KVXPolyPagedArray<FacetData> _facetData;
  std::uint32_t _generation = 1;
  KVXPolyIntegerSetPartition* _partition = nullptr;
  KVXPolyIntegerSetPartition* _ownPartition = nullptr;
  KVXPolyPartitionManager* _partitionManager = nullptr;
  KVXPolyPriorityQueue* _queue = nullptr;
};

class KVXPolyFacetsPropagator {
 public:
  // Nothing is owned; every argument must outlive the propagator. A null
  // propagation makes the operations that need it fail.
  KVXPolyFacetsPropagator(const KVXPolySegmentMeshAccessor& iAccessor, const KVXPolyMeshSegmentParameters& iParameters,
                          KVXPolyFacetsPropagation* iFacets, KVXPolyFrontsPropagation* iFronts);
  virtual ~KVXPolyFacetsPropagator() = default;

  // Grows patch iPatch from its front's seed triangle. Always 0.
  KVXResult RunPatch(int iPatch);
  // Gives every patch its area-weighted normal N and its deviation, the
  // largest (n . N - 1)^2 over its triangles. KVX_E_FAIL without both
  // propagations; 0 without partition.
  KVXResult FitPatches();

  // Largest accepted distance in front iFront over the triangle's vertices,
  // with the number of vertices outside the front (cost infinite at 3).
  KVXResult TriangleFrontCost(int iTriangle, int iFront, double& oCost, int& oOutside) const;
  // The triangle's cost for patch iPatch: infinite unless its front accepted all three vertices.
  double FacetCost(int iPatch, int iTriangle) const;
  KVXResult PushPatchNeighbors(int iPatch);
  KVXResult PushFacetNeighbors(int iPatch, int iTriangle);
  KVXResult InitPatch(int iPatch);
  KVXResult Grow();

 private:
  void Consider(int iCandidate, int iPatch);

  const KVXPolySegmentMeshAccessor& _accessor;
  // Held for the growth rules; none of the current ones reads a parameter.
  [[maybe_unused]] const KVXPolyMeshSegmentParameters& _parameters;
  KVXPolyFacetsPropagation* _facets;
  KVXPolyFrontsPropagation* _fronts;
};
