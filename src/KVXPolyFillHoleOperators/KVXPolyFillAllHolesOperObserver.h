#pragma once
// Watches a KVXPolyFillAllHolesOper: the host derives from it and sets it
// with KVXPolyFillAllHolesOper::SetObserver. The value notifications do
// nothing unless overridden.
#include "KVXIPolyMesh.h"

class KVXPolyFillAllHolesOperObserver {
 public:
  virtual ~KVXPolyFillAllHolesOperObserver() = default;
  virtual void ReactToSetInputMesh(const KVXIPolyMesh&) {}
  virtual void ReactToSetOutputMesh(KVXIPolyMesh&) {}
  virtual void ReactToHoleSize(int) {}
  virtual void ReactToLargestHoleFillOption(unsigned char) {}
  // The number of holes the mesh has after a run.
  virtual void ReactToHolesLeft(int) {}
  virtual void ReactToConstruction() = 0;
  virtual void ReactToRunStart() = 0;
  virtual void ReactToRunEnd() = 0;
  virtual void ReactToDestruction() = 0;
};
