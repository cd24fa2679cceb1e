#pragma once
// Walks the triangles of a mesh on the bar joining two vertices, in the order
// GetTrianglesAroundBar lists them. The list is read when the walk begins
// (Begin), so edits of the mesh during the walk do not change it.
//   for (it.Begin(); !it.End(); ++it) use(it.Get());
#include "KVXIPolyMesh.h"
#include "KVXRawCollint.h"

class KVXPolyMeshVertexVertexTriangleIterator {
 public:
  explicit KVXPolyMeshVertexVertexTriangleIterator(const KVXIPolyMesh& iMesh) : _mesh(&iMesh) {}

  // Restarts the walk on the bar (a, b); no triangle when it is no bar.
  void Begin(int iVertexA, int iVertexB) {
    _triangles.RemoveAll();
    if (_mesh->GetTrianglesAroundBar(iVertexA, iVertexB, _triangles) < 0) _triangles.RemoveAll();
    _position = 1;
  }
  bool End() const { return _position > _triangles.Size(); }
  int Get() const { return End() ? 0 : _triangles[_position]; }
  KVXPolyMeshVertexVertexTriangleIterator& operator++() {
    ++_position;
    return *this;
  }

 private:
  const KVXIPolyMesh* _mesh;
  KVXRawCollint _triangles;
  int _position = 1;
};
