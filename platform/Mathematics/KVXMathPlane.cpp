/*
 * Builds the orthonormal frame of a plane and measures points against it. The constructors here
 * rely on SetFrame, which sets the three directions together or leaves them all zero, so distance
 * and projection need no test for an undefined plane.
 */
#include "KVXMathPlane.h"

#include <cmath>

KVXMathPlane::KVXMathPlane(const KVXMathPoint& iOrigin, const KVXMathVector& iNormal) : _origin(iOrigin) {
  const KVXMathDirection n(iNormal);
  if (n.IsNull()) return;
  // The axis least aligned with the normal keeps the first direction well
  // conditioned.
  const double ax = std::fabs(n.GetX()), ay = std::fabs(n.GetY()), az = std::fabs(n.GetZ());
  KVXMathVector axis(0, 0, 1);
  if (ax <= ay && ax <= az)
    axis = KVXMathVector(1, 0, 0);
  else if (ay <= az)
    axis = KVXMathVector(0, 1, 0);
  // Removing the part along n leaves a vector in the plane; for n = (0, 0, 1) the axis chosen is
  // x.
  SetFrame(axis - n * axis.Dot(n), n);
}

KVXMathPlane::KVXMathPlane(const KVXMathPoint& iOrigin, const KVXMathVector& iFirst, const KVXMathVector& iSecond)
    : _origin(iOrigin) {
  SetFrame(iFirst, iFirst.Cross(iSecond));
}

KVXMathPlane::KVXMathPlane(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iC) : _origin(iA) {
  SetFrame(iB - iA, (iB - iA).Cross(iC - iA));
}

// The caller must pass iFirst perpendicular to iNormal: both are normalised here, but not made
// orthogonal.
void KVXMathPlane::SetFrame(const KVXMathVector& iFirst, const KVXMathVector& iNormal) {
  const KVXMathDirection n(iNormal), u(iFirst);
  if (n.IsNull() || u.IsNull()) return;
  _normal = n;
  _first = u;
  _second = n.Cross(u);
}

double KVXMathPlane::GetSignedDistance(const KVXMathPoint& iPoint) const { return (iPoint - _origin).Dot(_normal); }

KVXMathPoint KVXMathPlane::Project(const KVXMathPoint& iPoint) const {
  return iPoint - _normal * GetSignedDistance(iPoint);
}

double Distance(const KVXMathPoint& iPoint, const KVXMathPlane& iPlane) {
  return std::fabs(iPlane.GetSignedDistance(iPoint));
}
