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
// (KVX_E_FAIL) once a vertex lies on a cell.
#include <vector>

#include "KVXPolyMeshImpl.h"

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

  // The body cell of a vertex; null inside the face or for a non-vertex.
  KVXPolyCell* GetVertexCell(int iVertex) const;
  // Sets it (null clears it); KVX_E_INVALIDARG for an index that is no vertex.
  KVXResult SetVertexCell(int iVertex, KVXPolyCell* iCell);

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

  int _precision = 0;
  std::vector<KVXPolyCell*> _cells;
};
