#pragma once
// Gridded positions that snap as they are written: Set converts each
// coordinate to single precision and, on a grid, snaps it
// (KVXPolyExactArithmetic::Grid) before writing it to the layer; Get reads
// unchanged. The layer is stored without a reference: it must outlive the
// object, as must the arithmetic.
#include "KVXIPolySurfaceIterators.h"
#include "KVXIPolySurfaceLayers.h"
#include "KVXPolyGriddedPositions.h"

class KVXPolySurfaceVertexPositionGridOnSet : public KVXPolyGriddedPositions {
 public:
  using KVXPolyGriddedPositions::Get;
  using KVXPolyGriddedPositions::Set;

  // Stores the layer, then snaps in place every vertex the iterator yields
  // (read, snap, write back). A vertex whose read or write fails is left as
  // it is and the walk goes on.
  KVXPolySurfaceVertexPositionGridOnSet(const KVXPolyExactArithmetic& iArithmetic,
                                        KVXIPolySurfaceVertexPositionLayer& iLayer,
                                        KVXIPolySurfaceVertexIterator& iVertices);
  KVXPolySurfaceVertexPositionGridOnSet(const KVXPolySurfaceVertexPositionGridOnSet& iOther) = default;
  KVXPolySurfaceVertexPositionGridOnSet& operator=(const KVXPolySurfaceVertexPositionGridOnSet&) = delete;
  ~KVXPolySurfaceVertexPositionGridOnSet() override = default;

  // The layer's value unchanged; its code.
  KVXResult Get(int iVertex, double& oX, double& oY, double& oZ) const override;
  // Snaps, then writes to the layer; the layer's code.
  KVXResult Set(int iVertex, double iX, double iY, double iZ) override;

 private:
  KVXIPolySurfaceVertexPositionLayer* _layer;
};
