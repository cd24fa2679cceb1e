#pragma once
// Helpers of the decimation tests: meshes of derived classes (to count or
// change what the mesh answers), a vertex cell layer for body vertices, and
// the bars of a mesh.
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "KVXIPolySurfaceVertexCellConstLayer.h"
#include "KVXPolyBody.h"
#include "KVXTestMeshes.h"

namespace decimatetest {

using Bar = std::pair<int, int>;
inline Bar Unordered(int a, int b) { return a < b ? Bar{a, b} : Bar{b, a}; }

// A mesh of class M (derived from KVXPolyMeshImpl) with the vertices and
// triangles of iSource, indices kept (iSource's indices must be dense).
template <class M>
kvxtest::RefPtr<M> CopyInto(const KVXIPolyMesh& iSource) {
  std::vector<double> positions;
  std::vector<int> triangles;
  for (int v = 1; v <= iSource.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    iSource.GetVertexPosition(v, p);
    positions.insert(positions.end(), {p.GetX(), p.GetY(), p.GetZ()});
  }
  for (int t = 1; t <= iSource.GetMaxTriangleIndex(); ++t) {
    int c[3] = {0, 0, 0};
    iSource.GetTriangle(t, c);
    triangles.insert(triangles.end(), c, c + 3);
  }
  kvxtest::RefPtr<M> mesh(new M);
  if (mesh->Build(positions.data(), iSource.GetMaxVertexIndex(), triangles.data(), iSource.GetMaxTriangleIndex()) < 0)
    return kvxtest::RefPtr<M>();
  return mesh;
}

// Every bar of the mesh as an unordered pair.
inline std::set<Bar> MeshBars(const KVXIPolyMesh& iMesh) {
  std::set<Bar> bars;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int c[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, c) < 0) continue;
    for (int k = 0; k < 3; ++k) bars.insert(Unordered(c[k], c[(k + 1) % 3]));
  }
  return bars;
}

// Cells of body vertices for a chosen set of mesh vertices.
class BodyVertexLayer : public KVXIPolySurfaceVertexCellConstLayer {
 public:
  explicit BodyVertexLayer(std::set<int> iCorners) : _corners(std::move(iCorners)) {
    _body = KVXPolyBody::NewNative();
    _body->MakeVertex(_cell);
    _body->MakeEdge(_edge);
  }
  KVXPolyCell* Get(int iVertex) const override {
    if (_corners.count(iVertex)) return _cell;
    return _edges.count(iVertex) ? static_cast<KVXPolyCell*>(_edge) : nullptr;
  }
  // Vertices on a body edge (dimension 1): not corners.
  void SetEdgeVertices(std::set<int> iVertices) { _edges = std::move(iVertices); }

 protected:
  ~BodyVertexLayer() override { _body->Release(); }

 private:
  std::set<int> _corners;
  std::set<int> _edges;
  KVXPolyBody* _body = nullptr;
  KVXPolyVertex* _cell = nullptr;
  KVXPolyEdge* _edge = nullptr;
};

// A mesh that is the surface of a body face: its vertex cell layer is set by the test.
class FaceMesh : public KVXPolyMeshImpl {
 public:
  KVXIPolySurfaceVertexCellConstLayer* GetVertexCellLayer() const override {
    if (_layer) _layer->AddRef();
    return _layer;
  }
  void SetLayer(BodyVertexLayer* iLayer) {
    if (_layer) _layer->Release();
    _layer = iLayer;
  }

 protected:
  ~FaceMesh() override {
    if (_layer) _layer->Release();
  }

 private:
  BodyVertexLayer* _layer = nullptr;
};

}  // namespace decimatetest
