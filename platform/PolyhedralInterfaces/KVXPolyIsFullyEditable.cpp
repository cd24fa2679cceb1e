/*
 * Asks the mesh for its position layer and releases it at once, keeping only the yes or no.
 */
#include "KVXPolyIsFullyEditable.h"

#include "KVXIPolySurfaceLayers.h"

namespace Poly {
bool IsFullyEditable(KVXIPolyMesh* iMesh) {
  if (!iMesh) return false;
  KVXIPolySurfaceVertexPositionLayer* layer = iMesh->GetVertexPositionLayer();
  if (!layer) return false;
  layer->Release();
  return true;
}
}  // namespace Poly
