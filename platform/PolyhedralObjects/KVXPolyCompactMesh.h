#pragma once
// The mesh of a body face (KVXPolyBody::MakeFace on it): a KVXPolyMeshImpl
// that also knows, per vertex, the body cell the vertex lies on (a body vertex
// or a body edge; none inside the face), answered through
// GetVertexCellLayer. The body edits (KVXPolyBody::MakeFaceVertex,
// MakeFaceEdge, ...) set these cells.
//
// Meshes of one body stay stitched along their shared edges: when a vertex
// that lies on a body edge is merged into its neighbour on the same edge
// (MergeVertices, as a bar collapse does), the vertices at the same two
// positions of the edge's other sides are merged too, in their own meshes (the
// mirrored vertex removed when no triangle uses it any more), and the position
// is dropped from every side's vertex line. Merges of other vertices stay
// local.
//
// Compact would renumber vertices under the body's vertex lines: it is refused
// (KVX_E_FAIL) once a vertex lies on a cell, and while the mesh holds named
// texture layers (KVXPolyTextureLayers.h) of its own storage.
#include <memory>
#include <vector>

#include "KVXPolyMeshImpl.h"
#include "KVXPolyTextureLayers.h"

class KVXPolyCell;

class KVXPolyCompactMesh : public KVXPolyMeshImpl {
 public:
  // A new empty mesh with one reference for the caller: iPrecision is kept for
  // the caller (0 or 1), room is reserved for the given counts, and the vertex
  // normal and texture-coordinate layers are made on request. Null when
  // memory runs out.
  static KVXPolyCompactMesh* New(int iPrecision, int iNbVertices, int iNbTriangles, bool iWithNormals,
                                 bool iWithTextureCoordinates);

  int GetPrecision() const { return _precision; }
  // Whether the host lets operators edit this mesh (true by default). The
  // mesh does not enforce it; Poly::IsNotEditable reads it.
  bool IsEditable() const { return _editable; }
  void SetEditable(bool iEditable) { _editable = iEditable; }

  // The body cell of a vertex; null inside the face or for a non-vertex.
  KVXPolyCell* GetVertexCell(int iVertex) const;
  // Sets it (null clears it); KVX_E_INVALIDARG for an index that is no vertex.
  KVXResult SetVertexCell(int iVertex, KVXPolyCell* iCell);

  // Named texture layers, from 1, in the order made (KVXPolyTextureLayers.h).
  int GetNbTextureLayers() const { return static_cast<int>(_textureLayers.size()); }
  KVXPolyVertexTextureLayer* GetTextureLayer(int iLayer) const;
  // The layer of that identifier; null when none.
  KVXPolyVertexTextureLayer* FindTextureLayer(int iIdentifier) const;

  KVXIPolySurfaceVertexCellConstLayer* GetVertexCellLayer() const override;
  KVXResult MergeVertices(int iKeptVertex, int iRemovedVertex) override;
  KVXResult RemoveVertex(int iVertex) override;
  KVXResult Compact() override;

 protected:
  ~KVXPolyCompactMesh() override = default;

 private:
  KVXPolyCompactMesh() = default;
  // The merge of another side's vertices, without passing it on further.
  void MergeMirrored(int iKeptVertex, int iRemovedVertex);
  // Makes a named layer (the mesh's own texture-coordinate layer for the first
  // 2D texture-coordinates layer when the mesh has none); null for an
  // identifier in use or when memory runs out.
  KVXPolyVertexTextureLayer* AddTextureLayer(int iClassId, int iDimension, int iIdentifier);
  friend class KVXPolyTextureVertexCoords2DLayer;
  friend KVXPolyVertexTextureLayer* Poly::AddNewLayer(KVXPolyCompactMesh*, int, int, int);

  int _precision = 0;
  bool _editable = true;
  std::vector<std::unique_ptr<KVXPolyVertexTextureLayer>> _textureLayers;
  std::vector<KVXPolyCell*> _cells;
};

namespace Poly {
// True when iSurface is not to be edited: null, a compact mesh its host marked
// so, or a surface that hands out no writable position layer.
bool IsNotEditable(const KVXIPolySurface* iSurface);
}  // namespace Poly
