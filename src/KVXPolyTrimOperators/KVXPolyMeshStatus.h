#pragma once
// Whether a mesh is manifold: no bar with more than two triangles and no
// vertex whose triangles fail to form a single fan (KVXPolyMeshChecker).
#include "KVXIPolyMesh.h"

class KVXPolyMeshStatus {
 public:
  KVXPolyMeshStatus() = default;

  // 0 when the status was computed, 1 for a null mesh or when the checker
  // fails (the mesh then reads as not manifold).
  int Compute(const KVXIPolyMesh* iMesh);
  bool IsManifold() const { return _manifold; }

 private:
  bool _manifold = false;
};
