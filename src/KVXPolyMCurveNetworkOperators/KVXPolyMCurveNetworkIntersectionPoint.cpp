/*
 * Stores the pairs as two parallel lists: AddPoint appends to both, so equal positions belong
 * together and either size is the number of pairs.
 */
#include "KVXPolyMCurveNetworkIntersectionPoint.h"

void KVXPolyMCurveNetworkIntersectionPoint::AddPoint(int iSubMesh, int iVertex) {
  _subMeshes.Append(iSubMesh);
  _vertices.Append(iVertex);
}

int KVXPolyMCurveNetworkIntersectionPoint::GetPoint(int i, int& oSubMesh, int& oVertex) const {
  if (i < 1 || i > _subMeshes.Size()) return 1;
  oSubMesh = _subMeshes[i];
  oVertex = _vertices[i];
  return 0;
}

int KVXPolyMCurveNetworkIntersectionPoint::GetAllPoints(const KVXRawCollint*& oSubMeshes,
                                                        const KVXRawCollint*& oVertices) const {
  if (_subMeshes.Size() == 0) {
    oSubMeshes = nullptr;
    oVertices = nullptr;
    return 0;
  }
  // These point at the record's own lists, so they are valid only while it lives and they reflect
  // later additions.
  oSubMeshes = &_subMeshes;
  oVertices = &_vertices;
  return _subMeshes.Size();
}

int KVXPolyMCurveNetworkIntersectionPoint::GetVertexIndexInSubMesh(int iSubMesh) const {
  // Locate gives a 1-based position, leaving 0 free to mean absent.
  const int pos = _subMeshes.Locate(iSubMesh, 1);
  return pos ? _vertices[pos] : 0;
}
