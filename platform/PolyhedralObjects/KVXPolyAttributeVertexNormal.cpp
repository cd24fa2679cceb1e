/*
 * Passes a mesh's vertex removals and compactions on to the one layer the attribute owns, so that
 * the normals stay keyed by current vertex numbers.
 */
#include "KVXPolyAttributeVertexNormal.h"

#include <new>

KVXPolyAttributeVertexNormal* KVXPolyAttributeVertexNormal::New() {
  KVXPolySurfaceVertexNNormalsLayer* layer = KVXPolySurfaceVertexNNormalsLayer::New();
  if (!layer) return nullptr;
  KVXPolyAttributeVertexNormal* attribute = new (std::nothrow) KVXPolyAttributeVertexNormal(layer);
  // The attribute adopts the layer's reference only once constructed, so a failed allocation must
  // release it here.
  if (!attribute) layer->Release();
  return attribute;
}

KVXPolyAttributeVertexNormal::~KVXPolyAttributeVertexNormal() { KVXPolyReleasePtr(_layer); }

KVXResult KVXPolyAttributeVertexNormal::PrepareToRemoveVertex(int iVertex) {
  _layer->RemoveVertex(iVertex);
  return KVX_S_OK;
}

KVXResult KVXPolyAttributeVertexNormal::ReactToCompact(const KVXRawCollint& iVertexMap, const KVXRawCollint&) {
  _layer->Renumber(iVertexMap);
  return KVX_S_OK;
}
