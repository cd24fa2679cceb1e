#pragma once
// What a caller hears of a KVXPolyFixSmallAngleTrianglesOper: its settings,
// its entry points and the start and end of each run. The operator ignores
// every answer.
#include "KVXIPolyMesh.h"
#include "KVXRawCollint.h"

class KVXPolyFixSmallAngleTrianglesOperObserver {
 public:
  virtual ~KVXPolyFixSmallAngleTrianglesOperObserver() = default;

  virtual void ReactToRunStart() = 0;
  virtual void ReactToRunEnd() = 0;
  virtual void ReactToConstruction(double iTolerance) = 0;
  virtual void ReactToDestruction() = 0;
  virtual void ReactToSetTolerance(double iTolerance) = 0;
  virtual void ReactToSetMesh(KVXIPolyMesh* iMesh) = 0;
  virtual void ReactToRun() = 0;
  virtual void ReactToRunOnSelectedTriangles(const KVXRawCollint& iTriangles) = 0;
  virtual void ReactToRunOnSelectedTriangles(const KVXRawCollint& iTriangles, KVXRawCollint& iRemovedTriangles) = 0;
  virtual void ReactToGetSmallAngleTriangles(KVXRawCollint& iTriangles) = 0;
};
