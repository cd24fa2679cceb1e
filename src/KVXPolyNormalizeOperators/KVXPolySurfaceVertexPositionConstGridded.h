#pragma once
// Read-only twin of KVXPolySurfaceVertexPositionGridded: gridded positions
// read unchanged through a surface's const vertex-position layer, for
// surfaces whose positions already lie on the grid. Holds one reference on
// the layer; the arithmetic is not owned and must outlive it.
#include "KVXIPolySurface.h"
#include "KVXPolyGriddedPositions.h"

class KVXPolySurfaceVertexPositionConstGridded : public KVXPolyGriddedPositionsConst {
 public:
  using KVXPolyGriddedPositionsConst::Get;

  // Takes the surface's const vertex-position layer (the reference
  // GetVertexPositionConstLayer hands over). Without a layer every Get
  // answers KVX_E_FAIL.
  KVXPolySurfaceVertexPositionConstGridded(const KVXPolyExactArithmetic& iArithmetic, const KVXIPolySurface& iSurface);
  // Stores the layer and adds a reference to it.
  KVXPolySurfaceVertexPositionConstGridded(const KVXPolyExactArithmetic& iArithmetic,
                                           const KVXIPolySurfaceVertexPositionConstLayer& iLayer);
  KVXPolySurfaceVertexPositionConstGridded(const KVXPolySurfaceVertexPositionConstGridded& iOther);
  KVXPolySurfaceVertexPositionConstGridded& operator=(const KVXPolySurfaceVertexPositionConstGridded&) = delete;
  ~KVXPolySurfaceVertexPositionConstGridded() override;

  // The layer's value unchanged, or its code; KVX_E_FAIL without a layer.
  KVXResult Get(int iVertex, double& oX, double& oY, double& oZ) const override;

 private:
  const KVXIPolySurfaceVertexPositionConstLayer* _layer;
};
