#pragma once
// A plane in space: an origin and an orthonormal frame (first direction U,
// second direction V, normal W = U x V). Built from a point and a normal
// (the in-plane directions then chosen), from a point and two in-plane
// directions, or from three points. A plane whose normal cannot be made
// (null normal, parallel directions, collinear points) is undefined: its
// three directions are zero and IsDefined answers false.
#include "KVXMathDirection.h"
#include "KVXMathPoint.h"
#include "KVXMathVector.h"

class KVXMathPlane {
 public:
  // Undefined: origin and directions zero.
  KVXMathPlane() = default;
  // Through iOrigin with the normal iNormal (normalised). U is the unit vector
  // of the axis least aligned with the normal, made orthogonal to it; V = W x U.
  KVXMathPlane(const KVXMathPoint& iOrigin, const KVXMathVector& iNormal);
  // Through iOrigin spanned by iFirst and iSecond: U is iFirst normalised, W
  // the unit vector of iFirst x iSecond, V = W x U.
  KVXMathPlane(const KVXMathPoint& iOrigin, const KVXMathVector& iFirst, const KVXMathVector& iSecond);
  // Through three points: origin iA, U along iB - iA, W along (iB - iA) x (iC - iA).
  KVXMathPlane(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iC);

  bool IsDefined() const { return !_normal.IsNull(); }
  const KVXMathPoint& GetOrigin() const { return _origin; }
  const KVXMathDirection& GetNormal() const { return _normal; }
  const KVXMathDirection& GetFirstDirection() const { return _first; }
  const KVXMathDirection& GetSecondDirection() const { return _second; }
  void GetDirections(KVXMathDirection& oFirst, KVXMathDirection& oSecond) const {
    oFirst = _first;
    oSecond = _second;
  }
  void SetOrigin(const KVXMathPoint& iOrigin) { _origin = iOrigin; }

  // (p - origin) . normal: positive on the side the normal points to; 0 for an
  // undefined plane.
  double GetSignedDistance(const KVXMathPoint& iPoint) const;
  // The foot of the perpendicular from the point (the point itself for an
  // undefined plane).
  KVXMathPoint Project(const KVXMathPoint& iPoint) const;

 private:
  void SetFrame(const KVXMathVector& iFirst, const KVXMathVector& iNormal);

  KVXMathPoint _origin;
  KVXMathDirection _first;
  KVXMathDirection _second;
  KVXMathDirection _normal;
};

// Distance (non-negative) from a point to a plane; 0 for an undefined plane.
double Distance(const KVXMathPoint& iPoint, const KVXMathPlane& iPlane);
