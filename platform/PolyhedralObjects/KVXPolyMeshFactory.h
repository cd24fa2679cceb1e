#pragma once
// Makes and releases meshes for operators that need a mesh of their own.
#include "KVXIPolyMesh.h"

class KVXPolyMeshFactory {
 public:
  // A new empty mesh with one reference for the caller, or null.
  static KVXIPolyMesh* NewMesh();
  // Releases the caller's reference and nulls the pointer.
  static void ReleaseMesh(KVXIPolyMesh*& ioMesh);
};
