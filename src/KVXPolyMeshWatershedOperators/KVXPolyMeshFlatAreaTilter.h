#pragma once
// Tilting of the flat areas of a terrain mesh (z up). Not implemented: Run
// answers 0x80004001 and changes nothing.
#include "KVXResult.h"

class KVXIPolyMesh;
class KVXTolerance;
class KVXPolyMeshWatershedCallback;

// Made by CreateInstance, deleted by the caller through this interface.
class KVXPolyMeshFlatAreaTilter {
 public:
  KVXPolyMeshFlatAreaTilter() = default;
  KVXPolyMeshFlatAreaTilter(const KVXPolyMeshFlatAreaTilter&) = delete;
  KVXPolyMeshFlatAreaTilter& operator=(const KVXPolyMeshFlatAreaTilter&) = delete;
  virtual ~KVXPolyMeshFlatAreaTilter() {}

  // Always 0x80004001 (not implemented).
  virtual KVXResult Run() = 0;
  // Stores the callback (null removes it); the caller keeps it.
  virtual void SetCallback(KVXPolyMeshWatershedCallback* iCallback) = 0;
  // Always false: Run computes nothing.
  virtual bool HasResults() const = 0;

  // A new tilter over iMesh, or null. The mesh and the tolerance must outlive
  // it; a tolerance that is not valid is reported through KVXToleranceError.
  static KVXPolyMeshFlatAreaTilter* CreateInstance(KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance);
};
