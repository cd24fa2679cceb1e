#pragma once
// Whether a bar of a body face's mesh runs along an edge of the body.
#include "KVXIPolyMesh.h"
#include "KVXIPolySurfaceVertexCellConstLayer.h"
#include "KVXPolyCell.h"

namespace Poly {

// The body edge the bar (a, b) of iMesh lies on, or null. iLayer gives each
// vertex's body cell (a corner, an edge, or null inside the face). The bar lies
// on the edge E when both ends are on E, or when one end is on E, the other is
// a corner and the bar is a border bar of the mesh (a corner may touch several
// edges; only a border bar follows one). Null for a null mesh or layer, or for
// two vertices that make no bar.
KVXPolyCell* IsBarOnAnEdge(const KVXIPolyMesh* iMesh, const KVXIPolySurfaceVertexCellConstLayer* iLayer,
                           int iVertexA, int iVertexB);

}  // namespace Poly
