#pragma once
// Observer of a KVXPolyMeshDistance: told what the operator is given and what
// it finds. Nothing it does feeds back into the computation. The caller owns
// it, unless the platform's record/replay hooks take it over (see
// KVXPolyMeshDistance::Reboot).
#include "KVXIPolyMesh.h"
#include "KVXTolerance.h"

class KVXPolyMeshDistanceLayer;

class KVXPolyMeshDistanceObserver {
 public:
  virtual ~KVXPolyMeshDistanceObserver() = default;
  virtual void ReactToSetTolerance(const KVXTolerance& iTolerance) = 0;
  virtual void ReactToSetRefinementLimit(const double& iLimit) = 0;
  virtual void ReactToSetMeshes(KVXIPolyMesh* iMeasured, KVXIPolyMesh* iTarget) = 0;
  virtual void ReactToResult(KVXPolyMeshDistanceLayer* iLayer) = 0;
  virtual void ReactToRunStart() = 0;
  virtual void ReactToRunEnd() = 0;
  virtual void ReactToDestruction() = 0;
};
