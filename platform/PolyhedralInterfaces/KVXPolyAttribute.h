#pragma once
// An attribute of a mesh: data a mesh carries for its host beyond positions
// and the optional per-vertex layers, identified by a kind. A mesh keeps its
// attributes as observers, so each one follows the mesh's edits through the
// notifications (see KVXIPolySurfaceObserver) that matter to it.
//
// Kinds: 1 per-vertex normals indexed by triangle tag
// (KVXPolyAttributeVertexNormal).
#include "KVXIPolySurfaceObserver.h"

class KVXPolyAttribute : public KVXIPolySurfaceObserver {
 public:
  static constexpr int VertexNormalKind = 1;

  virtual int GetKind() const = 0;

 protected:
  ~KVXPolyAttribute() override = default;
};
