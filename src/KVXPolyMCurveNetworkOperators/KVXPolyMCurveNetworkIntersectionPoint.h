#pragma once
// The record a network on a mesh attaches to an intersection point once the
// mesh is cut into sub-meshes: for each sub-mesh holding the point, the vertex
// that stands for it there, as pairs (sub-mesh index, vertex index).
// Reference-counted: 1 at construction, destroyed by its last Release.
#include "KVXPolyRefCounted.h"
#include "KVXRawCollint.h"

class KVXPolyMCurveNetworkIntersectionPoint : public KVXPolyRefCounted {
 public:
  KVXPolyMCurveNetworkIntersectionPoint() = default;
  KVXPolyMCurveNetworkIntersectionPoint(const KVXPolyMCurveNetworkIntersectionPoint&) = default;
  KVXPolyMCurveNetworkIntersectionPoint& operator=(const KVXPolyMCurveNetworkIntersectionPoint&) = default;

  // Appends the pair (iSubMesh, iVertex).
  void AddPoint(int iSubMesh, int iVertex);
  int GetNbPoints() const { return _subMeshes.Size(); }
  // Pair i (1 to GetNbPoints()) and 0; 1 for another i, the outputs untouched.
  int GetPoint(int i, int& oSubMesh, int& oVertex) const;
  // Both lists and the number of pairs; with no pair, both null and 0.
  int GetAllPoints(const KVXRawCollint*& oSubMeshes, const KVXRawCollint*& oVertices) const;
  const KVXRawCollint& GetSubMeshesIndices() const { return _subMeshes; }
  // The vertex of the first pair on iSubMesh; 0 when there is none.
  int GetVertexIndexInSubMesh(int iSubMesh) const;

 protected:
  ~KVXPolyMCurveNetworkIntersectionPoint() override = default;

 private:
  KVXRawCollint _subMeshes;
  KVXRawCollint _vertices;
};
