#pragma once
// Observer of a KVXPolyPointMeshDistance: told what the operator is given and
// what it finds. Nothing it does feeds back into the computation. The caller
// owns it (see KVXPolyPointMeshDistance's destructor for the one exception).
#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXPolyPointMeshDistance.h"

class KVXPolyPointMeshDistanceObserver {
 public:
  virtual ~KVXPolyPointMeshDistanceObserver() = default;
  virtual void ReactToFirstTolerance(double iTolerance) = 0;
  virtual void ReactToSecondTolerance(double iTolerance) = 0;
  virtual void ReactToSetPoint(const KVXMathPoint& iPoint) = 0;
  virtual void ReactToSetMesh(const KVXIPolyMesh& iMesh) = 0;
  virtual void ReactToResult(const KVXPolyPointMeshDistance::Result& iResult) = 0;
  virtual void ReactToRunStart() = 0;
  virtual void ReactToRunEnd() = 0;
  virtual void ReactToDestruction() = 0;
};
