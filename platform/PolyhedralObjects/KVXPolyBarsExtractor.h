#pragma once
// Collects the bars of a mesh's triangles into a bar set.
#include "KVXIPolyMesh.h"
#include "KVXPolyBars.h"
#include "KVXResult.h"

class KVXPolyBarsExtractor {
 public:
  // Adds to ioBars every bar of iMesh's triangles that the set does not hold
  // yet, each once, directed from its lower vertex index to its higher, in
  // increasing order of the lower vertex, then of the higher. Bars already in
  // the set keep their numbers and directions. Linear in the size of the mesh.
  // KVX_S_OK; KVX_E_OUTOFMEMORY when the set cannot grow, the set then being
  // as it was before the call.
  static KVXResult Run(const KVXIPolyMesh& iMesh, KVXPolyBars& ioBars);
};
