/*
 * Holds a 2D position as two doubles, zero by default, with straight-line distances and exact
 * comparison.
 */
#pragma once
// 2D point in doubles.
#include <cmath>

class KVXMathPoint2D {
 public:
  constexpr KVXMathPoint2D() = default;
  constexpr KVXMathPoint2D(double iX, double iY) : _x(iX), _y(iY) {}
  constexpr double GetX() const { return _x; }
  constexpr double GetY() const { return _y; }
  void SetCoord(double iX, double iY) { _x = iX; _y = iY; }
  // From (0, 0) to (3, 4) this gives 25 and DistanceTo 5.
  double SquareDistanceTo(const KVXMathPoint2D& p) const {
    const double dx = _x - p._x, dy = _y - p._y;
    return dx * dx + dy * dy;
  }
  double DistanceTo(const KVXMathPoint2D& p) const { return std::sqrt(SquareDistanceTo(p)); }
  // No tolerance is applied, and a NaN coordinate makes the points unequal.
  bool operator==(const KVXMathPoint2D& p) const { return _x == p._x && _y == p._y; }
  bool operator!=(const KVXMathPoint2D& p) const { return !(*this == p); }

 private:
  double _x = 0.0, _y = 0.0;
};
