/*
 * Finds the normal at a point by passing the indices of its vertex, bar or triangle to the
 * matching KVXPolyGeoUtil query, whose return code goes back unchanged.
 */
#include "KVXPolyMPointUtil.h"

#include "KVXPolyGeoUtil.h"

KVXResult KVXPolyMPointUtil::GetMeshPointNormal(const KVXPolyMPoint& iPoint, KVXMathVector& oNormal) const {
  if (!_mesh) return KVX_E_FAIL;
  const KVXPolyGeoUtil geo(_mesh);
  // b is filled for a bar only.
  int a = 0, b = 0;
  switch (iPoint.GetType()) {
    case KVXPoly::eVertex:
      iPoint.GetVertex(a);
      return geo.GetVertexNormal(a, oNormal, 0);
    case KVXPoly::eBar:
      iPoint.GetBar(a, b);
      return geo.GetBarNormal(a, b, oNormal);
    case KVXPoly::eTriangle:
      iPoint.GetTriangle(a);
      return geo.GetTriangleNormal(a, oNormal, nullptr);
    default:
      return KVX_E_FAIL;
  }
}
