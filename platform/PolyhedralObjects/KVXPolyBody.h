#pragma once
// A body: a cell complex of faces, edges and vertices (KVXPolyCell.h), each
// face with its own surface mesh. Reference-counted; the body owns its cells.
// Cells are numbered from 1 per kind, in the order they were made.
#include <memory>

#include "KVXPolyCell.h"
#include "KVXPolyRefCounted.h"
#include "KVXResult.h"

class KVXPolyBody : public KVXPolyRefCounted {
 public:
  // A new empty body with one reference for the caller; null when memory runs out.
  static KVXPolyBody* NewNative();

  KVXPolyBody(const KVXPolyBody&) = delete;
  KVXPolyBody& operator=(const KVXPolyBody&) = delete;

  // Makes a face on iSurface (which the face holds with a reference; null is
  // allowed and gives a face without a mesh). KVX_E_OUTOFMEMORY (oFace null)
  // when it cannot be made.
  KVXResult MakeFace(KVXIPolySurface* iSurface, KVXPolyFace*& oFace);
  // Makes an edge or a vertex cell that nothing joins yet.
  KVXResult MakeEdge(KVXPolyEdge*& oEdge);
  KVXResult MakeVertex(KVXPolyVertex*& oVertex);

  // Number of cells of a dimension (0 vertices, 1 edges, 2 faces; 0 for any
  // other dimension).
  int GetNbCells(int iDimension) const;
  int GetNbFaces() const { return GetNbCells(2); }
  int GetNbEdges() const { return GetNbCells(1); }
  int GetNbVertices() const { return GetNbCells(0); }
  // Cell iIndex (from 1) of a kind; null outside 1..count.
  KVXPolyFace* GetFace(int iIndex) const;
  KVXPolyEdge* GetEdge(int iIndex) const;
  KVXPolyVertex* GetVertex(int iIndex) const;

 protected:
  ~KVXPolyBody() override;

 private:
  KVXPolyBody();
  struct Storage;
  std::unique_ptr<Storage> _s;
};
