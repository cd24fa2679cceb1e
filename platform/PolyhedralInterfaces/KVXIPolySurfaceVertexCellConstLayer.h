#pragma once
// The body cell of each vertex of a surface that is the mesh of a body face
// (KVXPolyFace): a body vertex (a cell of dimension 0) or a body edge (1) the
// mesh vertex lies on. Reference-counted like every layer; handed out by
// KVXIPolySurface::GetVertexCellLayer.
#include "KVXPolyRefCounted.h"

class KVXPolyCell;

class KVXIPolySurfaceVertexCellConstLayer : public KVXPolyRefCounted {
 public:
  // The cell of the vertex; null for a vertex inside the face and for an
  // index that is not a vertex. The cell belongs to its body.
  virtual KVXPolyCell* Get(int iVertex) const = 0;

 protected:
  ~KVXIPolySurfaceVertexCellConstLayer() override = default;
};
