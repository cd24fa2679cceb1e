#pragma once
// Gridded positions that snap as they are read: Get gives the layer's value
// with each coordinate converted to single precision and, on a grid, snapped
// (KVXPolyExactArithmetic::Grid); Set writes unchanged. The layer is stored
// without a reference: it must outlive the object, as must the arithmetic.
#include "KVXIPolySurfaceLayers.h"
#include "KVXPolyGriddedPositions.h"

class KVXPolySurfaceVertexPositionGridOnGet : public KVXPolyGriddedPositions {
 public:
  using KVXPolyGriddedPositions::Get;
  using KVXPolyGriddedPositions::Set;

  KVXPolySurfaceVertexPositionGridOnGet(const KVXPolyExactArithmetic& iArithmetic,
                                        KVXIPolySurfaceVertexPositionLayer& iLayer);
  KVXPolySurfaceVertexPositionGridOnGet(const KVXPolySurfaceVertexPositionGridOnGet& iOther) = default;
  KVXPolySurfaceVertexPositionGridOnGet& operator=(const KVXPolySurfaceVertexPositionGridOnGet&) = delete;
  ~KVXPolySurfaceVertexPositionGridOnGet() override = default;

  // The layer's value snapped; the layer's code (outputs untouched on failure).
  KVXResult Get(int iVertex, double& oX, double& oY, double& oZ) const override;
  // Writes unchanged to the layer; its code.
  KVXResult Set(int iVertex, double iX, double iY, double iZ) override;

 private:
  KVXIPolySurfaceVertexPositionLayer* _layer;
};
