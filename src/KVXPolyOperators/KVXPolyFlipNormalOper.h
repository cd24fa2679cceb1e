#pragma once
// Reverses the orientation of every triangle of a mesh, in place.
#include "KVXPolyModOper.h"
#include "KVXResult.h"

class KVXPolyFlipNormalOper : public KVXPolyModOper {
 public:
  // No mesh: set one with KVXPolyModOper::SetMesh.
  KVXPolyFlipNormalOper();
  // Works on the same mesh as iOther (see KVXPolyModOper).
  KVXPolyFlipNormalOper(const KVXPolyFlipNormalOper& iOther);
  ~KVXPolyFlipNormalOper() override;

  // Every triangle (a, b, c) becomes (a, c, b), through SetTriangle (observers
  // see each triangle updated), then the mesh is told the pass of edits is
  // over. Always 0; without a mesh nothing happens.
  KVXResult Run() override;
};
