#pragma once
// Tells whether the triangles of a mesh are consistently oriented: every bar
// with exactly two triangles must be run one way by one of them and the other
// way by the other. Bars with one triangle (borders) or with three or more
// (non-manifold) are not looked at. One pass over the triangles; the mesh is
// only read.
#include "KVXIPolyMesh.h"

class KVXPolyMeshConsistentOrientationChecker {
 public:
  // 0 when the mesh is consistently oriented (an empty mesh is); otherwise the
  // number of two-triangle bars whose triangles run them the same way, or -1
  // for a null mesh or when its triangle iterator or a triangle cannot be read.
  static int Check(const KVXIPolyMesh* iMesh);
};
