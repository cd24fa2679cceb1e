#pragma once
// Gridded positions read and written unchanged through a surface's writable
// vertex-position layer: for meshes whose positions were snapped to the grid
// beforehand (KVXPolyNormalizeOper). The object holds one reference on the
// layer; the arithmetic is not owned and must outlive it.
#include "KVXIPolySurface.h"
#include "KVXPolyGriddedPositions.h"

class KVXPolySurfaceVertexPositionGridded : public KVXPolyGriddedPositions {
 public:
  using KVXPolyGriddedPositions::Get;
  using KVXPolyGriddedPositions::Set;

  // Takes the surface's vertex-position layer (the reference GetVertexPositionLayer
  // hands over). A surface without a layer gives positions that answer
  // KVX_E_FAIL to every Get and Set.
  KVXPolySurfaceVertexPositionGridded(const KVXPolyExactArithmetic& iArithmetic, KVXIPolySurface& iSurface);
  // Stores the layer and adds a reference to it.
  KVXPolySurfaceVertexPositionGridded(const KVXPolyExactArithmetic& iArithmetic,
                                      KVXIPolySurfaceVertexPositionLayer& iLayer);
  // Same arithmetic and layer; the copy holds its own reference.
  KVXPolySurfaceVertexPositionGridded(const KVXPolySurfaceVertexPositionGridded& iOther);
  KVXPolySurfaceVertexPositionGridded& operator=(const KVXPolySurfaceVertexPositionGridded&) = delete;
  // Releases the layer.
  ~KVXPolySurfaceVertexPositionGridded() override;

  // The layer's value unchanged, or its code; KVX_E_FAIL without a layer.
  KVXResult Get(int iVertex, double& oX, double& oY, double& oZ) const override;
  // Writes unchanged to the layer, its code; KVX_E_FAIL without a layer.
  KVXResult Set(int iVertex, double iX, double iY, double iZ) override;

  KVXIPolySurfaceVertexPositionLayer* GetLayer() const { return _layer; }

 private:
  KVXIPolySurfaceVertexPositionLayer* _layer;
};
