/*
 * Lists a triangle's neighbours and derives its normals from corner positions read through the
 * mesh; the unit normal is the area normal, rescaled.
 */
#include "KVXPolySegmentMeshAccessor.h"

KVXResult KVXPolySegmentMeshAccessor::GetTriangleNeighborList(int iTriangle, KVXRawCollint& ioNeighbors) const {
  int n[3] = {0, 0, 0};
  const KVXResult rc = _mesh->GetTriangleNeighbors(iTriangle, n);
  if (KVXFailed(rc)) return rc;
  // A 0 marks a side without neighbour and is skipped, so ids no longer tell which side they
  // belong to.
  for (int t : n)
    if (t) ioNeighbors.Append(t);
  return KVX_S_OK;
}

KVXResult KVXPolySegmentMeshAccessor::GetTriangleAreaNormal(int iTriangle, KVXMathVector& oNormal) const {
  KVXMathPoint p[3];
  const KVXResult rc = _mesh->GetTrianglePositions(iTriangle, p);
  if (KVXFailed(rc)) return rc;
  oNormal = (p[1] - p[0]).Cross(p[2] - p[0]);
  return KVX_S_OK;
}

KVXResult KVXPolySegmentMeshAccessor::GetTriangleUnitNormal(int iTriangle, KVXMathVector& oNormal) const {
  const KVXResult rc = GetTriangleAreaNormal(iTriangle, oNormal);
  if (KVXFailed(rc)) return rc;
  oNormal.Normalize();
  return KVX_S_OK;
}
