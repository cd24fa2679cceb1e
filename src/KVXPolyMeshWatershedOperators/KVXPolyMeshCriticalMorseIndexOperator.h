#pragma once
// Classification of the vertices of a terrain mesh (z up) by how the heights
// of their neighbours alternate around them (order z, x, y).
//
// Vertex kinds (KVXPolyMeshVertexKind): 0 regular, 1 maximum, 2 minimum,
// 3 saddle, 4 undetermined, and on the mesh boundary (sequential
// implementation only) 5 maximum, 6 minimum, 7 saddle: k and k + 4 are the
// same kind.
#include "KVXResult.h"

class KVXIPolyMesh;
class KVXPolyMeshWatershedCallback;

using KVXPolyMeshVertexKind = int;

// Made by CreateInstance (parallel) or CreateInstance2 (sequential), deleted by
// the caller through this interface. The mesh must outlive the operator and
// stay unchanged from Run on.
class KVXPolyMeshCriticalMorseIndexOperator {
 public:
  KVXPolyMeshCriticalMorseIndexOperator() = default;
  KVXPolyMeshCriticalMorseIndexOperator(const KVXPolyMeshCriticalMorseIndexOperator&) {}
  KVXPolyMeshCriticalMorseIndexOperator& operator=(const KVXPolyMeshCriticalMorseIndexOperator&) { return *this; }
  virtual ~KVXPolyMeshCriticalMorseIndexOperator() {}

  // Classifies the vertices, once (a second Run writes the "has already
  // results, skip" line and returns 0). Both implementations first run their
  // own ring operator and fail with 0x80004005 and a line when it fails (an
  // isolated or non-manifold vertex, an empty mesh; 0x80070057 for a vertex
  // position that is not finite).
  // Parallel (CreateInstance): kinds 0 to 4 for interior vertices, from their
  // ordered one-ring, in a parallel loop; boundary vertices, and vertices
  // whose ordered one-ring cannot be built, get no kind and the run still
  // returns 0. An interrupted run returns 0 with the results flag set.
  // Sequential (CreateInstance2): kinds 0 to 7 from the numbers of lower and
  // upper wedges; a vertex whose counts fit no kind gets kind 4, the line
  // "... : can not deduce kind of vertex" and 0x80004005. An interrupted run
  // returns 0 with the results flag clear.
  virtual KVXResult Run() = 0;
  // The vertex's kind and 0, or 0x80004005 (output untouched) when it has none.
  virtual KVXResult GetIndex(int iVertex, KVXPolyMeshVertexKind& oKind) const = 0;
  // Stores the callback (null removes it); the caller keeps it.
  virtual void SetCallback(KVXPolyMeshWatershedCallback* iCallback) = 0;

  // New parallel or sequential operators over iMesh, or null.
  static KVXPolyMeshCriticalMorseIndexOperator* CreateInstance(const KVXIPolyMesh& iMesh);
  static KVXPolyMeshCriticalMorseIndexOperator* CreateInstance2(const KVXIPolyMesh& iMesh);
};
