#pragma once
// What the KD-trees bound to a mesh share: a reference on the mesh, the mesh's
// vertex position layer and the observer that keeps the tree in step with the
// mesh's edits.
#include "KVXIPolyMesh.h"

class KVXIPolySurfaceObserver;

class KVXPolyMeshKDTreeBinding {
 protected:
  // Takes a reference on the mesh; nothing is bound yet.
  explicit KVXPolyMeshKDTreeBinding(KVXIPolyMesh& iMesh);
  KVXPolyMeshKDTreeBinding(const KVXPolyMeshKDTreeBinding&) = delete;
  KVXPolyMeshKDTreeBinding& operator=(const KVXPolyMeshKDTreeBinding&) = delete;
  // Unregisters and releases the observer, releases the layer and the mesh.
  ~KVXPolyMeshKDTreeBinding();

  // Keeps iObserver (made with new; null gives 0x8007000E), registers it with
  // the mesh and takes the mesh's position layer. A failed registration is
  // returned as it comes (the observer is kept all the same); 0x80004005
  // when the mesh has no position layer.
  KVXResult Bind(KVXIPolySurfaceObserver* iObserver);
  bool IsBound() const { return _observer != nullptr; }

  KVXIPolyMesh* _mesh;
  KVXIPolySurfaceVertexPositionConstLayer* _layer = nullptr;

 private:
  KVXIPolySurfaceObserver* _observer = nullptr;
};
