#pragma once
// Infinite 3D line through an origin along a direction (not necessarily of
// length 1).
#include "KVXMathPoint.h"
#include "KVXMathVector.h"

class KVXMathPlane;

class KVXMathLine {
 public:
  KVXMathLine() = default;
  KVXMathLine(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection)
      : _origin(iOrigin), _direction(iDirection) {}
  // The line through two points, directed from the first to the second.
  KVXMathLine(const KVXMathPoint& iFrom, const KVXMathPoint& iTo) : _origin(iFrom), _direction(iTo - iFrom) {}

  const KVXMathPoint& GetOrigin() const { return _origin; }
  const KVXMathVector& GetDirection() const { return _direction; }
  void SetOrigin(const KVXMathPoint& iOrigin) { _origin = iOrigin; }
  void SetDirection(const KVXMathVector& iDirection) { _direction = iDirection; }

  // The orthogonal projection of the point onto the line; the origin when the
  // direction is zero.
  KVXMathPoint Projection(const KVXMathPoint& iPoint) const {
    const double dd = _direction.SquareNorm();
    if (!(dd > 0.0)) return _origin;
    const double s = (iPoint - _origin).Dot(_direction) / dd;
    return {_origin.GetX() + s * _direction.GetX(), _origin.GetY() + s * _direction.GetY(),
            _origin.GetZ() + s * _direction.GetZ()};
  }

  // The point of parameter iParameter: origin + iParameter * direction.
  KVXMathPoint EvalPoint(double iParameter) const {
    return {_origin.GetX() + iParameter * _direction.GetX(), _origin.GetY() + iParameter * _direction.GetY(),
            _origin.GetZ() + iParameter * _direction.GetZ()};
  }

  // Where the line crosses the plane: 1 with the crossing's parameter and
  // point; 0 when the line is parallel to the plane (|direction . normal| at
  // most iTolerance times |direction|) or the line or plane is undefined.
  static int Intersect(const KVXMathLine& iLine, const KVXMathPlane& iPlane, double& oParameter, KVXMathPoint& oPoint,
                       double iTolerance);

 private:
  KVXMathPoint _origin;
  KVXMathVector _direction{1.0, 0.0, 0.0};
};
