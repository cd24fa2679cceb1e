#pragma once
// Cuts one triangle in two along the segment from the corner opposite a bar to
// a vertex the caller has already added on that bar. Edits the mesh in place.
#include "KVXIPolyMesh.h"
#include "KVXPolyModOper.h"
#include "KVXResult.h"

class KVXPolyBisectTriangleOper : public KVXPolyModOper {
 public:
  // Holds iMesh with a reference (see KVXPolyModOper); no refine map.
  explicit KVXPolyBisectTriangleOper(KVXIPolyMesh* iMesh);
  ~KVXPolyBisectTriangleOper() override;

  // Replaces iTriangle, read (a, b, c) in its own orientation with (a, b) the
  // bar (iVertex1, iVertex2) given in either order, by (c, a, iNewVertex) in
  // oTriangle1 and (c, iNewVertex, b) in oTriangle2: both keep the parent's
  // orientation, and iTriangle is no longer a triangle of the mesh.
  // Preconditions, not checked: iNewVertex is a vertex of the mesh lying on the
  // bar, and the bar is a side of the triangle.
  // Returns the code of the last mesh call made (0 or more on success). The
  // children are added before the parent is removed; a refused addition or
  // removal returns its negative code after the children added are removed
  // again: the mesh keeps the parent and is as it was, and the outputs are
  // unwritten. KVX_E_FAIL, the mesh unchanged, without a mesh.
  KVXResult RunOnSelectedTriangle(int iTriangle, int iVertex1, int iVertex2, int iNewVertex, int& oTriangle1,
                                  int& oTriangle2);
  // The same without the two outputs.
  KVXResult RunOnSelectedTriangle(int iTriangle, int iVertex1, int iVertex2, int iNewVertex);
};
