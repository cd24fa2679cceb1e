/*
 * Implements four ways to read, and in three cases write, vertex positions through a surface layer
 * for exact computations. Two pass values through unchanged and rely on positions already on the
 * grid; the other two snap with KVXPolySnapThroughFloat, one in Get and one in Set. The
 * pass-through classes own one reference on the layer and test for a null one, whereas the
 * snapping classes keep a plain pointer taken from a C++ reference. The arithmetic goes to the
 * base class, from which the snapping classes fetch it with GetExactArithmetic.
 */
#include "KVXPolySurfaceVertexPositionGridded.h"

#include "KVXPolySurfaceVertexPositionConstGridded.h"
#include "KVXPolySurfaceVertexPositionGridOnGet.h"
#include "KVXPolySurfaceVertexPositionGridOnSet.h"
#include "KVXPolyGridSnap.h"

// KVXPolySurfaceVertexPositionGridded ------------------------------------------------

KVXPolySurfaceVertexPositionGridded::KVXPolySurfaceVertexPositionGridded(const KVXPolyExactArithmetic& iArithmetic,
                                                                         KVXIPolySurface& iSurface)
    : KVXPolyGriddedPositions(iArithmetic), _layer(iSurface.GetVertexPositionLayer()) {}

KVXPolySurfaceVertexPositionGridded::KVXPolySurfaceVertexPositionGridded(const KVXPolyExactArithmetic& iArithmetic,
                                                                         KVXIPolySurfaceVertexPositionLayer& iLayer)
    : KVXPolyGriddedPositions(iArithmetic), _layer(&iLayer) {
  // This reference is given back by the destructor. The constructor from a surface adds none,
  // since the one handed over by GetVertexPositionLayer is already its own.
  _layer->AddRef();
}

KVXPolySurfaceVertexPositionGridded::KVXPolySurfaceVertexPositionGridded(
    const KVXPolySurfaceVertexPositionGridded& iOther)
    : KVXPolyGriddedPositions(iOther), _layer(iOther._layer) {
  // Each copy releases once in its destructor, so it must add its own reference; the layer is null
  // when the source was built from a surface without one.
  if (_layer) _layer->AddRef();
}

KVXPolySurfaceVertexPositionGridded::~KVXPolySurfaceVertexPositionGridded() {
  if (_layer) _layer->Release();
}

KVXResult KVXPolySurfaceVertexPositionGridded::Get(int iVertex, double& oX, double& oY, double& oZ) const {
  if (!_layer) return KVX_E_FAIL;
  KVXMathPoint p;
  const KVXResult rc = _layer->Get(iVertex, p);
  // The outputs are written only on success; after a failing code they keep what the caller had in
  // them.
  if (rc >= 0) p.GetCoord(oX, oY, oZ);
  return rc;
}

KVXResult KVXPolySurfaceVertexPositionGridded::Set(int iVertex, double iX, double iY, double iZ) {
  if (!_layer) return KVX_E_FAIL;
  return _layer->Set(iVertex, iX, iY, iZ);
}

// KVXPolySurfaceVertexPositionConstGridded -------------------------------------------

KVXPolySurfaceVertexPositionConstGridded::KVXPolySurfaceVertexPositionConstGridded(
    const KVXPolyExactArithmetic& iArithmetic, const KVXIPolySurface& iSurface)
    : KVXPolyGriddedPositionsConst(iArithmetic), _layer(iSurface.GetVertexPositionConstLayer()) {}

KVXPolySurfaceVertexPositionConstGridded::KVXPolySurfaceVertexPositionConstGridded(
    const KVXPolyExactArithmetic& iArithmetic, const KVXIPolySurfaceVertexPositionConstLayer& iLayer)
    : KVXPolyGriddedPositionsConst(iArithmetic), _layer(&iLayer) {
  // Pairs with the Release in the destructor, which runs whichever constructor was used.
  _layer->AddRef();
}

KVXPolySurfaceVertexPositionConstGridded::KVXPolySurfaceVertexPositionConstGridded(
    const KVXPolySurfaceVertexPositionConstGridded& iOther)
    : KVXPolyGriddedPositionsConst(iOther), _layer(iOther._layer) {
  if (_layer) _layer->AddRef();
}

KVXPolySurfaceVertexPositionConstGridded::~KVXPolySurfaceVertexPositionConstGridded() {
  if (_layer) _layer->Release();
}

KVXResult KVXPolySurfaceVertexPositionConstGridded::Get(int iVertex, double& oX, double& oY, double& oZ) const {
  if (!_layer) return KVX_E_FAIL;
  KVXMathPoint p;
  const KVXResult rc = _layer->Get(iVertex, p);
  if (rc >= 0) p.GetCoord(oX, oY, oZ);
  return rc;
}

// KVXPolySurfaceVertexPositionGridOnGet ----------------------------------------------

KVXPolySurfaceVertexPositionGridOnGet::KVXPolySurfaceVertexPositionGridOnGet(
    const KVXPolyExactArithmetic& iArithmetic, KVXIPolySurfaceVertexPositionLayer& iLayer)
    : KVXPolyGriddedPositions(iArithmetic), _layer(&iLayer) {}

KVXResult KVXPolySurfaceVertexPositionGridOnGet::Get(int iVertex, double& oX, double& oY, double& oZ) const {
  KVXMathPoint p;
  const KVXResult rc = _layer->Get(iVertex, p);
  if (rc < 0) return rc;
  const KVXPolyExactArithmetic& a = GetExactArithmetic();
  // Snapping works on the value read and leaves the layer as it is, so each Get snaps again.
  oX = KVXPolySnapThroughFloat(a, p.GetX());
  oY = KVXPolySnapThroughFloat(a, p.GetY());
  oZ = KVXPolySnapThroughFloat(a, p.GetZ());
  return rc;
}

// The raw value is stored, so a later Get of the same vertex can answer something other than what
// was set here.
KVXResult KVXPolySurfaceVertexPositionGridOnGet::Set(int iVertex, double iX, double iY, double iZ) {
  return _layer->Set(iVertex, iX, iY, iZ);
}

// KVXPolySurfaceVertexPositionGridOnSet ----------------------------------------------

KVXPolySurfaceVertexPositionGridOnSet::KVXPolySurfaceVertexPositionGridOnSet(
    const KVXPolyExactArithmetic& iArithmetic, KVXIPolySurfaceVertexPositionLayer& iLayer,
    KVXIPolySurfaceVertexIterator& iVertices)
    : KVXPolyGriddedPositions(iArithmetic), _layer(&iLayer) {
  // _layer is set in the initialiser list, so Set can already be used in this walk. During
  // construction the call goes to this class's own Set, even when a derived object is being built.
  for (iVertices.Begin(); !iVertices.End(); ++iVertices) {
    const int v = iVertices.Get();
    KVXMathPoint p;
    if (_layer->Get(v, p) < 0) continue;
    Set(v, p.GetX(), p.GetY(), p.GetZ());
  }
}

// Values written by the constructor or by Set were snapped on the way in; one put in the layer by
// another route comes back as it is.
KVXResult KVXPolySurfaceVertexPositionGridOnSet::Get(int iVertex, double& oX, double& oY, double& oZ) const {
  KVXMathPoint p;
  const KVXResult rc = _layer->Get(iVertex, p);
  if (rc >= 0) p.GetCoord(oX, oY, oZ);
  return rc;
}

KVXResult KVXPolySurfaceVertexPositionGridOnSet::Set(int iVertex, double iX, double iY, double iZ) {
  const KVXPolyExactArithmetic& a = GetExactArithmetic();
  return _layer->Set(iVertex, KVXPolySnapThroughFloat(a, iX), KVXPolySnapThroughFloat(a, iY),
                     KVXPolySnapThroughFloat(a, iZ));
}
