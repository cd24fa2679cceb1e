#pragma once
// Attribute of kind 1: per-vertex normals indexed by triangle tag, in a
// KVXPolySurfaceVertexNNormalsLayer that the attribute owns. Given to a mesh
// (KVXPolyMeshImpl::AddAttribute), it follows the mesh's edits: a removed
// vertex loses its normals, and compaction renumbers them. Keeping the normals
// right across merges and splits is the job of the operator that edits.
#include "KVXPolyAttribute.h"
#include "KVXPolySurfaceVertexNNormalsLayer.h"

class KVXPolyAttributeVertexNormal : public KVXPolyAttribute {
 public:
  // A new attribute with an empty layer (one reference), null out of memory.
  static KVXPolyAttributeVertexNormal* New();

  int GetKind() const override { return VertexNormalKind; }
  // The layer, without a new reference: it lives as long as the attribute.
  KVXPolySurfaceVertexNNormalsLayer* GetNormalLayer() const { return _layer; }

  KVXResult PrepareToRemoveVertex(int iVertex) override;
  KVXResult ReactToCompact(const KVXRawCollint& iVertexMap, const KVXRawCollint& iTriangleMap) override;

 protected:
  explicit KVXPolyAttributeVertexNormal(KVXPolySurfaceVertexNNormalsLayer* iAdoptedLayer) : _layer(iAdoptedLayer) {}
  ~KVXPolyAttributeVertexNormal() override;

 private:
  KVXPolySurfaceVertexNNormalsLayer* _layer;
};
