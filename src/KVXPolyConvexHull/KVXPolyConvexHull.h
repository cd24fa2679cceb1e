#pragma once
// Convex hull of placed bodies as a triangle mesh: the voxel hull of every
// face triangle of the bodies, each moved by its transformation, on a grid of
// one voxel over their box grown by one grid diagonal. Hull vertices are input
// vertices snapped to 65535 steps per axis of that box.
//
// Use: New -> AddPolyBody for each body -> Run once -> delete. One thread at
// a time.
#include "KVXPolyConvexHullObserver.h"

class KVXIPolyMesh;
class KVXMathTransformation;
class KVXPolyBody;

class KVXPolyConvexHull {
 public:
  // A new front end, deleted by the caller; null when it cannot be allocated.
  static KVXPolyConvexHull* New();

  KVXPolyConvexHull() = default;
  KVXPolyConvexHull(const KVXPolyConvexHull&) = default;
  KVXPolyConvexHull& operator=(const KVXPolyConvexHull&) = default;
  virtual ~KVXPolyConvexHull() = default;

  // Not owned; null by default.
  void SetObserver(KVXPolyConvexHullObserver* iObserver) { _observer = iObserver; }
  KVXPolyConvexHullObserver* GetObserver() const { return _observer; }

  // Keeps the body (with a reference) and a copy of the transformation (null:
  // the identity). 0, or 0x80004005 for a null body or when the copy cannot be
  // allocated.
  virtual long AddPolyBody(KVXPolyBody* iBody, KVXMathTransformation* iTransformation) = 0;
  // Adds the hull's vertices and triangles (closed, counterclockwise seen from
  // outside) to the existing mesh *ioMesh. 0; 0x80004005, with the mesh
  // unchanged, when there is no mesh or no body, a body has no triangle inside
  // the grid, or the bodies are flat (no hull).
  virtual long Run(KVXIPolyMesh*& ioMesh) = 0;

 protected:
  KVXPolyConvexHullObserver* _observer = nullptr;
};
