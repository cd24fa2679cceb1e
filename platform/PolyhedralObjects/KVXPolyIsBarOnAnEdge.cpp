/*
 * Decides from the cells of a bar's two vertices which body edge the bar runs along, and returns
 * null when there is none.
 */
#include "KVXPolyIsBarOnAnEdge.h"

namespace Poly {

KVXPolyCell* IsBarOnAnEdge(const KVXIPolyMesh* iMesh, const KVXIPolySurfaceVertexCellConstLayer* iLayer,
                           int iVertexA, int iVertexB) {
  if (!iMesh || !iLayer || !iMesh->IsBar(iVertexA, iVertexB)) return nullptr;
  KVXPolyCell* cellA = iLayer->Get(iVertexA);
  KVXPolyCell* cellB = iLayer->Get(iVertexB);
  if (!cellA || !cellB) return nullptr;
  const int dA = cellA->GetDimension();
  const int dB = cellB->GetDimension();
  if (dA == 1 && dB == 1) return cellA == cellB ? cellA : nullptr;
  // A body vertex does not tell which edge the bar follows, so the bar must also be on the mesh
  // boundary; otherwise it could cross the face's inside.
  if (dA == 1 && dB == 0) return iMesh->IsBoundaryBar(iVertexA, iVertexB) ? cellA : nullptr;
  if (dA == 0 && dB == 1) return iMesh->IsBoundaryBar(iVertexA, iVertexB) ? cellB : nullptr;
  return nullptr;
}

}  // namespace Poly
