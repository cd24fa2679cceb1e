#pragma once
// KVXPolyMeshDistance: for every vertex of a measured mesh, the squared
// distance to a target mesh, the closest triangle, the closest point on it and
// whether that point lies inside the triangle or on its border.
//
// The measured mesh is never touched: its distance layer
// (KVXPolyMeshDistanceLayer) holds a copy, refined by bisection until no bar
// is longer than the refinement limit when one is set, and the results are
// written there per vertex of the copy. The search is the element distance
// engine (KVXPolyBodyDistanceGeneric) with the copy's vertices as compared
// elements and the target's triangles as reference elements; it runs in the
// caller's thread.
//
// Life: construct, SetRefinementLimit / SetObserver, Initialize(measured,
// target), Run (repeatable: a vertex only ever improves), GetResult (each
// call hands a new reference), Reboot and initialise again, or destroy. The
// operator registers with the platform's record/replay hooks under
// "KVXPolyMeshDistance" at Initialize and ends that at Reboot or destruction.
#include "KVXIPolyMesh.h"
#include "KVXPolyBodyDistanceGeneric.h"
#include "KVXPolyMeshDistanceLayer.h"
#include "KVXTolerance.h"

class KVXPolyMeshDistanceObserver;
class KVXechExt;

class KVXPolyMeshDistance : public KVXPolyBodyDistanceGeneric {
 public:
  // The tolerance's ConfusionDistance is the point-to-triangle tolerance (both
  // of its tolerances); the tolerance itself is told to the observer.
  explicit KVXPolyMeshDistance(const KVXTolerance& iTolerance = KVXGetDefaultTolerance());
  KVXPolyMeshDistance(const KVXPolyMeshDistance&) = delete;
  KVXPolyMeshDistance& operator=(const KVXPolyMeshDistance&) = delete;
  // As Reboot.
  ~KVXPolyMeshDistance() override;

  // The longest bar allowed in the measured copy; 0 or less (or not a number)
  // means no refinement. Acts at the next Initialize; the observer is told.
  void SetRefinementLimit(double iLimit);
  double GetRefinementLimit() const { return _refinementLimit; }
  // Not owned (see the observer's header).
  void SetObserver(KVXPolyMeshDistanceObserver* iObserver) { _observer = iObserver; }
  KVXPolyMeshDistanceObserver* GetObserver() const { return _observer; }

  // Builds the layer (copy and refinement), both sets and the octree over the
  // target's triangles. 0; KVX_E_FAIL when the operator is already initialised
  // (Reboot first), for a null mesh, a mesh without vertices, triangles or
  // position layer; KVX_E_INVALIDARG when a position is not finite;
  // KVX_E_OUTOFMEMORY when memory runs out. Neither mesh is changed.
  virtual long Initialize(KVXIPolyMesh* iMeasured, KVXIPolyMesh* iTarget);
  // The engine's Initialize stays visible; the two-mesh form is the one to call.
  using KVXPolyBodyDistanceGeneric::Initialize;
  // Observer ReactToRunStart, then the search (see KVXPolyBodyDistanceGeneric::Run).
  KVXResult Run() override;
  // The layer with a new reference for the caller (who releases it); null
  // before Initialize, the observer then told nothing. With an observer:
  // ReactToResult(layer), then ReactToRunEnd().
  virtual KVXPolyMeshDistanceLayer* GetResult();
  // Observer ReactToDestruction; the record/replay hook's end (which may
  // delete the observer when the platform monitors or replays this class);
  // the observer is forgotten; sets, octree and layer released.
  void Reboot() override;

  GenericDistanceOper_Distance* ElementToElementDistance(const GenericDistanceOper_Element& iElement,
                                                         const GenericDistanceOper_Element_ref& iReference) const override;
  double ElementToBoxDistance(const GenericDistanceOper_Element& iElement, const KVXMathBox& iBox) const override;
  // Keeps the record unless its location is undefined, or the vertex holds a
  // defined record that is not farther: of two triangles at the same squared
  // distance the first one evaluated stays.
  long UpdateDistanceIfNeeded(const GenericDistanceOper_Element* iElement,
                              const GenericDistanceOper_Distance& iDistance) override;

 protected:
  double ElementToElementUpperBound(const GenericDistanceOper_Element& iElement,
                                    const GenericDistanceOper_Element_ref& iReference) const override;

 private:
  KVXPolyMeshDistanceObserver* _observer = nullptr;
  KVXechExt* _extension = nullptr;
  bool _hooked = false;
  double _refinementLimit = 0.0;
  KVXTolerance _toleranceCopy;
  KVXPolyMeshDistanceLayer* _layer = nullptr;
};
