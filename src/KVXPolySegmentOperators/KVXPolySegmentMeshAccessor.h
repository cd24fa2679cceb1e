#pragma once
// The mesh queries of the segmentation, each one call of the mesh interface.
// Holds the mesh without a reference: the mesh must outlive the accessor.
#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolySegmentMeshAccessor {
 public:
  explicit KVXPolySegmentMeshAccessor(const KVXIPolyMesh& iMesh) : _mesh(&iMesh) {}
  virtual ~KVXPolySegmentMeshAccessor() = default;

  const KVXIPolyMesh& GetMesh() const { return *_mesh; }
  KVXResult GetTriangle(int iTriangle, int oVertices[3]) const { return _mesh->GetTriangle(iTriangle, oVertices); }
  // The non-zero triangles across the three sides, appended in side order.
  KVXResult GetTriangleNeighborList(int iTriangle, KVXRawCollint& ioNeighbors) const;
  KVXResult GetTrianglesAroundVertex(int iVertex, KVXRawCollint& oTriangles) const {
    return _mesh->GetTrianglesAroundVertex(iVertex, oTriangles);
  }
  // (P2 - P1) x (P3 - P1) normalised; the zero vector for a degenerate triangle.
  KVXResult GetTriangleUnitNormal(int iTriangle, KVXMathVector& oNormal) const;
  // (P2 - P1) x (P3 - P1): its length is twice the area.
  KVXResult GetTriangleAreaNormal(int iTriangle, KVXMathVector& oNormal) const;
  KVXIPolyMeshTriangleIterator* GetTriangleIterator() const { return _mesh->GetTriangleIterator(); }
  int GetMaxTriangleIndex() const { return _mesh->GetMaxTriangleIndex(); }
  int GetMaxVertexIndex() const { return _mesh->GetMaxVertexIndex(); }
  KVXResult GetVertexPosition(int iVertex, KVXMathPoint& oPosition) const {
    return _mesh->GetVertexPosition(iVertex, oPosition);
  }
  bool IsTriangle(int iTriangle) const { return _mesh->IsTriangle(iTriangle); }
  bool IsVertex(int iVertex) const { return _mesh->IsVertex(iVertex); }

 private:
  const KVXIPolyMesh* _mesh;
};
