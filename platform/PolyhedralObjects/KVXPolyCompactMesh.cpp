/*
 * Keeps a table from vertex index to body cell beside the base mesh and uses it to carry a vertex
 * merge over to the other faces of a shared edge. The merge finds the edge through the removed
 * vertex's cell, runs the base merge here, repeats it on the meshes of the other sides, then
 * shortens the vertex lines. The table grows only when a cell is first set, so it may be shorter
 * than the vertex range and readers check its size.
 */
#include "KVXPolyCompactMesh.h"

#include <new>

#include "KVXIPolySurfaceVertexCellConstLayer.h"
#include "KVXPolyCell.h"

namespace {

class CellLayer final : public KVXIPolySurfaceVertexCellConstLayer {
 public:
  // The layer reads the mesh's table at each Get, so later cell changes show through it; its
  // reference keeps the mesh alive as long as the layer.
  explicit CellLayer(const KVXPolyCompactMesh* iMesh) : _mesh(iMesh) { _mesh->AddRef(); }
  KVXPolyCell* Get(int iVertex) const override { return _mesh->GetVertexCell(iVertex); }

 protected:
  ~CellLayer() override { _mesh->Release(); }

 private:
  const KVXPolyCompactMesh* _mesh;
};

}  // namespace

KVXPolyCompactMesh* KVXPolyCompactMesh::New(int iPrecision, int iNbVertices, int iNbTriangles, bool iWithNormals,
                                            bool iWithTextureCoordinates) {
  KVXPolyCompactMesh* mesh = nullptr;
  try {
    mesh = new KVXPolyCompactMesh();
    mesh->_precision = iPrecision;
    if (iNbVertices > 0 || iNbTriangles > 0)
      mesh->Reserve(iNbVertices > 0 ? iNbVertices : 0, iNbTriangles > 0 ? iNbTriangles : 0);
    if ((iWithNormals && mesh->CreateVertexNormalLayer() < 0) ||
        (iWithTextureCoordinates && mesh->CreateVertexTextureCoordinateLayer() < 0)) {
      mesh->Release();
      return nullptr;
    }
  } catch (const std::bad_alloc&) {
    // The pointer is declared outside the try block so that a mesh whose Reserve or layer creation
    // ran out of memory is still released here.
    if (mesh) mesh->Release();
    return nullptr;
  }
  return mesh;
}

KVXPolyCell* KVXPolyCompactMesh::GetVertexCell(int iVertex) const {
  if (!IsVertex(iVertex) || static_cast<std::size_t>(iVertex) >= _cells.size()) return nullptr;
  return _cells[static_cast<std::size_t>(iVertex)];
}

KVXResult KVXPolyCompactMesh::SetVertexCell(int iVertex, KVXPolyCell* iCell) {
  if (!IsVertex(iVertex)) return KVX_E_INVALIDARG;
  // Clearing a cell beyond the table needs no storage. Otherwise the table grows to the highest
  // vertex index at once: with a maximum of 8 it gets 9 entries, indexed directly by vertex.
  if (static_cast<std::size_t>(iVertex) >= _cells.size()) {
    if (!iCell) return KVX_S_OK;
    _cells.resize(static_cast<std::size_t>(GetMaxVertexIndex()) + 1u, nullptr);
  }
  _cells[static_cast<std::size_t>(iVertex)] = iCell;
  return KVX_S_OK;
}

KVXIPolySurfaceVertexCellConstLayer* KVXPolyCompactMesh::GetVertexCellLayer() const {
  try {
    return new CellLayer(this);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

KVXResult KVXPolyCompactMesh::RemoveVertex(int iVertex) {
  const KVXResult result = KVXPolyMeshImpl::RemoveVertex(iVertex);
  if (result >= 0 && static_cast<std::size_t>(iVertex) < _cells.size())
    _cells[static_cast<std::size_t>(iVertex)] = nullptr;
  return result;
}

KVXPolyVertexTextureLayer* KVXPolyCompactMesh::GetTextureLayer(int iLayer) const {
  return iLayer >= 1 && iLayer <= GetNbTextureLayers() ? _textureLayers[static_cast<std::size_t>(iLayer - 1)].get()
                                                       : nullptr;
}

KVXPolyVertexTextureLayer* KVXPolyCompactMesh::FindTextureLayer(int iIdentifier) const {
  for (const auto& layer : _textureLayers)
    if (layer->GetIdentifier() == iIdentifier) return layer.get();
  return nullptr;
}

KVXPolyVertexTextureLayer* KVXPolyCompactMesh::AddTextureLayer(int iClassId, int iDimension, int iIdentifier) {
  if (FindTextureLayer(iIdentifier)) return nullptr;
  try {
    // Decided before the layer is created, because afterwards HasVertexTextureCoordinates would be
    // true. A mesh that already has texture coordinates, for instance from New, therefore gets a
    // named layer with its own storage.
    const bool meshLayer =
        iClassId == KVXPolyTextureLayerClass::TextureVertexCoords2D && !HasVertexTextureCoordinates();
    if (meshLayer && CreateVertexTextureCoordinateLayer() < 0) return nullptr;
    _textureLayers.push_back(std::unique_ptr<KVXPolyVertexTextureLayer>(
        new KVXPolyVertexTextureLayer(this, iClassId, iDimension, iIdentifier, meshLayer)));
    return _textureLayers.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

KVXResult KVXPolyCompactMesh::Compact() {
  for (const KVXPolyCell* cell : _cells)
    if (cell) return KVX_E_FAIL;
  for (const auto& layer : _textureLayers)
    if (!layer->IsMeshLayer()) return KVX_E_FAIL;
  return KVXPolyMeshImpl::Compact();
}

void KVXPolyCompactMesh::MergeMirrored(int iKeptVertex, int iRemovedVertex) {
  if (KVXPolyMeshImpl::MergeVertices(iKeptVertex, iRemovedVertex) < 0) return;
  // The mirrored vertex may survive while something still references it, so its cell is cleared
  // separately; for a vertex already removed, RemoveVertex has done so and the next call is simply
  // refused.
  if (!IsVertexReferenced(iRemovedVertex)) RemoveVertex(iRemovedVertex);
  SetVertexCell(iRemovedVertex, nullptr);
}

KVXResult KVXPolyCompactMesh::MergeVertices(int iKeptVertex, int iRemovedVertex) {
  KVXPolyCell* cell = GetVertexCell(iRemovedVertex);
  KVXPolyEdge* edge = cell && cell->GetDimension() == 1 ? static_cast<KVXPolyEdge*>(cell) : nullptr;
  // Positions of the two vertices on this mesh's line of the edge (the last
  // side on this mesh that holds both counts).
  int removedAt = 0, keptAt = 0;
  if (edge) {
    for (int s = 1; s <= edge->GetNbSides(); ++s) {
      const KVXPolyEdgeSide* side = edge->GetSide(s);
      if (!side->IsOnMesh(this)) continue;
      // With lines {4, 5, 6} here and {9, 8, 7} on the other side, merging 5 into 4 gives
      // removedAt 2 and keptAt 1. The other mesh then merges 8 into 9, and the lines become {4, 6}
      // and {9, 7}.
      const int r = side->FindPosition(iRemovedVertex), k = side->FindPosition(iKeptVertex);
      if (r != 0 && k != 0) {
        removedAt = r;
        keptAt = k;
      }
    }
  }
  const KVXResult result = KVXPolyMeshImpl::MergeVertices(iKeptVertex, iRemovedVertex);
  // A refused merge leaves the edge's lines and the cells as they were.
  if (result < 0) return result;
  if (removedAt != 0) {
    for (int s = 1; s <= edge->GetNbSides(); ++s) {
      const KVXPolyEdgeSide* side = edge->GetSide(s);
      KVXIPolySurface* surface = side->GetSurface();
      const int r = side->GetVertex(removedAt), k = side->GetVertex(keptAt);
      if (!surface || r == 0 || k == 0 || r == k) continue;
      // This pair was merged by the base call above; another side on this same mesh, such as a
      // seam, still goes through MergeMirrored.
      if (surface == this && r == iRemovedVertex) continue;
      auto* other = dynamic_cast<KVXPolyCompactMesh*>(surface);
      if (other && other->IsVertex(r)) other->MergeMirrored(k, r);
    }
    // Dropped only after the loop above, which reads every side by the old positions, and from all
    // sides together so that equal positions keep naming the same point.
    for (int s = 1; s <= edge->GetNbSides(); ++s) edge->GetSide(s)->RemovePosition(removedAt);
  }
  if (edge) SetVertexCell(iRemovedVertex, nullptr);
  return result;
}

namespace Poly {
bool IsNotEditable(const KVXIPolySurface* iSurface) {
  if (!iSurface) return true;
  // A compact mesh answers by its host's flag alone; other surfaces are probed for a position
  // layer, whose reference is given back at once.
  if (const auto* compact = dynamic_cast<const KVXPolyCompactMesh*>(iSurface)) return !compact->IsEditable();
  KVXIPolySurfaceVertexPositionLayer* positions = const_cast<KVXIPolySurface*>(iSurface)->GetVertexPositionLayer();
  if (!positions) return true;
  positions->Release();
  return false;
}
}  // namespace Poly
