#pragma once
// Makes a concrete mesh with room reserved for a known size, so that filling
// it (a copy of another mesh, say) does not reallocate as it goes.
#include "KVXPolyMeshImpl.h"

class KVXPolyPreAllocatedMesh {
 public:
  // A new empty mesh with one reference for the caller, room for iNbVertices
  // vertices and iNbTriangles triangles (negative counts reserve nothing), and
  // a texture-coordinate layer and a normal layer when asked. It grows past the
  // reserved counts like any mesh. Null when it cannot be made.
  static KVXPolyMeshImpl* New(int iNbVertices, int iNbTriangles, bool iTextureCoordinates = true,
                              bool iNormals = false);
};
