/*
 * Answers adjacency queries on a surface by forwarding them to its triangle mesh, whose triangles
 * are the surface's facets under the same indices. The surface's default getter creates the
 * forwarding object, which holds a reference on the mesh from construction to destruction.
 */
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"

#include "KVXIPolyMesh.h"

namespace {

// Answers every query from the mesh at the time of the call: nothing is cached,
// so edits made between two calls are always seen.
class MeshNeighborhood final : public KVXIPolySurfaceVertexFacetNeighborhood {
 public:
  explicit MeshNeighborhood(const KVXIPolyMesh& iMesh) : _mesh(iMesh) { _mesh.AddRef(); }

  KVXResult GetFacetNeighborsOfVertex(int iVertex, KVXRawCollint& oFacets) const override {
    return _mesh.GetTrianglesAroundVertex(iVertex, oFacets);
  }
  KVXResult GetFacetNeighborsOfFacet(int iFacet, KVXRawCollint& oFacets) const override {
    // Emptied before the query, so a failing call leaves an empty list and not the caller's old
    // entries.
    oFacets.RemoveAll();
    int neighbors[3] = {0, 0, 0};
    const KVXResult r = _mesh.GetTriangleNeighbors(iFacet, neighbors);
    if (r < 0) return r;
    // Zeros are kept because the place in the list names the side: neighbours 7, 0, 9 mean nothing
    // lies across the second side.
    for (int k = 0; k < 3; ++k) oFacets.Append(neighbors[k]);
    return KVX_S_OK;
  }
  KVXResult GetVertexNeighborsOfVertex(int iVertex, KVXRawCollint& oVertices) const override {
    return _mesh.GetVerticesAroundVertex(iVertex, oVertices);
  }
  bool IsBar(int iVertexA, int iVertexB) const override { return _mesh.IsBar(iVertexA, iVertexB); }
  bool IsManifoldVertex(int iVertex) const override { return _mesh.IsManifoldVertex(iVertex); }
  bool IsManifoldBar(int iVertexA, int iVertexB) const override { return _mesh.IsManifoldBar(iVertexA, iVertexB); }
  bool IsBoundaryVertex(int iVertex) const override { return _mesh.IsBoundaryVertex(iVertex); }
  bool IsBoundaryBar(int iVertexA, int iVertexB) const override { return _mesh.IsBoundaryBar(iVertexA, iVertexB); }

 protected:
  ~MeshNeighborhood() override { _mesh.Release(); }

 private:
  // A plain reference does not keep the mesh alive; the AddRef in the constructor does, paired
  // with the Release in the destructor.
  const KVXIPolyMesh& _mesh;
};

}  // namespace

KVXIPolySurfaceVertexFacetNeighborhood* KVXIPolySurface::GetVertexFacetNeighborhood() const {
  const KVXIPolyMesh* mesh = CastToPolyMesh();
  if (!mesh) return nullptr;
  return new MeshNeighborhood(*mesh);
}
