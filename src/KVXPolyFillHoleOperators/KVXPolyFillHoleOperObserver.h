#pragma once
// Watches a KVXPolyFillHoleOper: the host derives from it and sets it with
// KVXPolyFillHoleOper::SetObserver.
#include "KVXIPolyMesh.h"
#include "KVXRawCollint.h"

class KVXPolyFillHoleOperObserver {
 public:
  virtual ~KVXPolyFillHoleOperObserver() = default;
  virtual void ReactToSetInputMesh(const KVXIPolyMesh& iMesh) = 0;
  virtual void ReactToSetHole(const KVXRawCollint& iHole) = 0;
  virtual void ReactToSetOutputMesh(KVXIPolyMesh& iMesh) = 0;
  virtual void ReactToConstruction() = 0;
  virtual void ReactToRunStart() = 0;
  virtual void ReactToRunEnd() = 0;
  virtual void ReactToDestruction() = 0;
};
