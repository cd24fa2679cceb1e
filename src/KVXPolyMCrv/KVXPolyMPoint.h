#pragma once
// A located point of a curve on a mesh: a KVXPolyMPointTopo (where it lies on
// the mesh) and its 3D position. A plain value; the default point is
// undefined at (0, 0, 0).
#include "KVXMathPoint.h"
#include "KVXMathPoint2D.h"
#include "KVXPolyMPointTopo.h"

class KVXPolyMPoint : public KVXPolyMPointTopo {
 public:
  KVXPolyMPoint() = default;
  KVXPolyMPoint(const KVXPolyMPoint&) = default;
  KVXPolyMPoint& operator=(const KVXPolyMPoint&) = default;

  void GetPosition(KVXMathPoint& oPosition) const { oPosition = _position; }
  void SetPosition(const KVXMathPoint& iPosition) { _position = iPosition; }
  const KVXMathPoint& GetPosition() const { return _position; }

  // Equal locations (KVXPolyMPointTopo::operator==) and a squared distance
  // between the positions of at most KVXPolyDistanceSquareEpsilon (1e-6).
  bool operator==(const KVXPolyMPoint& iOther) const;
  bool operator!=(const KVXPolyMPoint& iOther) const { return !(*this == iOther); }
  // Equal locations, whatever the positions.
  bool TopologyEqual(const KVXPolyMPoint& iOther) const { return KVXPolyMPointTopo::operator==(iOther); }

  // The position projected onto the coordinate plane normal to main axis iAxis
  // (0 = x, 1 = y, 2 = z; see KVXPolyProjectOntoCartesianPlane). KVX_E_INVALIDARG,
  // with oPosition untouched, for another axis.
  KVXResult GetPosition2D(int iAxis, KVXMathPoint2D& oPosition) const;

  // Writes "(x, y, z); ", the location (KVXPolyMPointTopo::Print) and "\n".
  void Print(KVXGMQOutput& ioOut) const;

 private:
  KVXMathPoint _position;
};
