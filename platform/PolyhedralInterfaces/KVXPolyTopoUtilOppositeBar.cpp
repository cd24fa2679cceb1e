/*
 * Reads off the side of a mesh triangle facing a given corner; both outputs stay 0 on failure.
 */
#include "KVXPolyTopoUtil.h"

KVXResult KVXPolyTopoUtil::GetOppositeBar(int iTriangle, int iCorner, int& oVertexA, int& oVertexB) const {
  oVertexA = oVertexB = 0;
  int v[3] = {0, 0, 0};
  if (!_mesh || iCorner < 0 || iCorner > 2 || _mesh->GetTriangle(iTriangle, v) < 0) return KVX_E_FAIL;
  oVertexA = v[(iCorner + 1) % 3];
  oVertexB = v[(iCorner + 2) % 3];
  return KVX_S_OK;
}
