#pragma once
// The platform's mesh factory as operators reach it: GetPolyFactory hands out
// the current factory with one reference for the caller, who releases it.
// Unless a host installed its own (SetPolyFactory), the factory makes
// KVXPolyMeshImpl meshes.
#include "KVXIPolyMesh.h"
#include "KVXPolyRefCounted.h"

class KVXPolyFactory : public KVXPolyRefCounted {
 public:
  // A new empty mesh numbered from 1, with one reference for the caller; null
  // when none can be made. iNbVertices is a size hint (0 for none).
  virtual KVXIPolyMesh* NewMesh(int iNbVertices);

 protected:
  ~KVXPolyFactory() override = default;
};

class KVXPolyFactoryRetriever {
 public:
  // The current factory with one reference for the caller; null when none can
  // be made.
  static KVXPolyFactory* GetPolyFactory();
  // Installs iFactory (a reference is taken) in place of the current one; null
  // goes back to the platform's own factory. Not synchronised: call it while
  // no operator runs.
  static void SetPolyFactory(KVXPolyFactory* iFactory);
};
