#pragma once
// Topology helpers over index lists of a mesh: the triangles around a set of
// vertices and the vertices of a set of triangles. Static members only.
#include "KVXIPolyMesh.h"
#include "KVXRawCollint.h"

class KVXPolyMeshTopoUtils {
 public:
  KVXPolyMeshTopoUtils() = default;
  ~KVXPolyMeshTopoUtils() = default;
  KVXPolyMeshTopoUtils(const KVXPolyMeshTopoUtils&) = default;
  KVXPolyMeshTopoUtils& operator=(const KVXPolyMeshTopoUtils&) = default;

  // Replaces oTriangles by every triangle around the listed vertices, each once,
  // in first-seen order: vertex by vertex in list order, and around a vertex in
  // the mesh's own order. Every listed vertex must be a vertex of the mesh (a
  // number that is none contributes nothing). Always returns 0.
  static KVXResult GetTrianglesFromVertices(const KVXIPolyMesh& iMesh, const KVXRawCollint& iVertices,
                                            KVXRawCollint& oTriangles);

  // Replaces oVertices by the vertices of the listed triangles, each once, in
  // first-seen order: triangle by triangle in list order, and within a triangle
  // in its orientation order. Every listed triangle must be a triangle of the
  // mesh (a number that is none contributes nothing). Always returns 0.
  static KVXResult GetVerticesFromTriangles(const KVXIPolyMesh& iMesh, const KVXRawCollint& iTriangles,
                                            KVXRawCollint& oVertices);
};
