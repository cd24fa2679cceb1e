#pragma once
// The surface normal at a located point of a mesh. Keeps a pointer to the mesh
// given to its constructor (no reference taken); owns nothing, can be copied.
#include "KVXIPolyMesh.h"
#include "KVXMathVector.h"
#include "KVXPolyMPoint.h"

class KVXPolyMPointUtil {
 public:
  explicit KVXPolyMPointUtil(KVXIPolyMesh* iMesh) : _mesh(iMesh) {}

  // The normal at the point's location: the vertex normal (angle-weighted over
  // the vertex's triangles), the bar normal (the normalised sum of its
  // triangles' normals) or the triangle normal (KVXPolyGeoUtil). The point's
  // position is not used. KVX_E_FAIL for a null mesh or an undefined location;
  // otherwise the code of the normal query: negative, with a zero normal, when
  // the element is not on the mesh or has no defined normal.
  KVXResult GetMeshPointNormal(const KVXPolyMPoint& iPoint, KVXMathVector& oNormal) const;

 private:
  KVXIPolyMesh* _mesh;
};
