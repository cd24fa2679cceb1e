#pragma once
// An axis: an origin and a direction (the default is the z axis through the origin).
#include "KVXMathPoint.h"
#include "KVXMathVector.h"

class KVXMathAxis {
 public:
  KVXMathAxis() = default;
  KVXMathAxis(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection)
      : _origin(iOrigin), _direction(iDirection) {}

  const KVXMathPoint& GetOrigin() const { return _origin; }
  const KVXMathVector& GetDirection() const { return _direction; }
  bool operator==(const KVXMathAxis& iOther) const {
    return _origin == iOther._origin && _direction.GetX() == iOther._direction.GetX() &&
           _direction.GetY() == iOther._direction.GetY() && _direction.GetZ() == iOther._direction.GetZ();
  }

 private:
  KVXMathPoint _origin;
  KVXMathVector _direction{0.0, 0.0, 1.0};
};
