/*
 * Holds a position as three doubles and keeps positions apart from displacements through its
 * operators: the difference of two points is a vector, while a point plus or minus a vector is
 * again a point. Coordinates are stored as given, so infinities and NaN can enter and IsFinite is
 * the way to detect them.
 */
#pragma once
// 3D point in doubles.
#include <cmath>

#include "KVXMathVector.h"

class KVXMathPoint {
 public:
  constexpr KVXMathPoint() = default;
  constexpr KVXMathPoint(double iX, double iY, double iZ) : _x(iX), _y(iY), _z(iZ) {}
  explicit KVXMathPoint(const double iCoords[3]) : _x(iCoords[0]), _y(iCoords[1]), _z(iCoords[2]) {}

  constexpr double GetX() const { return _x; }
  constexpr double GetY() const { return _y; }
  constexpr double GetZ() const { return _z; }
  void SetX(double v) { _x = v; }
  void SetY(double v) { _y = v; }
  void SetZ(double v) { _z = v; }
  void SetCoord(double iX, double iY, double iZ) { _x = iX; _y = iY; _z = iZ; }
  void GetCoord(double& oX, double& oY, double& oZ) const { oX = _x; oY = _y; oZ = _z; }
  void GetCoord(double oCoords[3]) const { oCoords[0] = _x; oCoords[1] = _y; oCoords[2] = _z; }
  // The index is not checked: 0 is x, 1 is y and any other value reads z.
  double operator[](int i) const { return i == 0 ? _x : (i == 1 ? _y : _z); }
  double& operator[](int i) { return i == 0 ? _x : (i == 1 ? _y : _z); }
  // True when no coordinate is infinite or NaN.
  bool IsFinite() const { return std::isfinite(_x) && std::isfinite(_y) && std::isfinite(_z); }

  // Enough for comparing distances without a square root: (1, 2, 3) to (4, 6, 3) gives 9 + 16 + 0
  // = 25, where DistanceTo gives 5.
  double SquareDistanceTo(const KVXMathPoint& p) const {
    const double dx = _x - p._x, dy = _y - p._y, dz = _z - p._z;
    return dx * dx + dy * dy + dz * dz;
  }
  double DistanceTo(const KVXMathPoint& p) const { return std::sqrt(SquareDistanceTo(p)); }

  KVXMathVector operator-(const KVXMathPoint& p) const { return {_x - p._x, _y - p._y, _z - p._z}; }
  KVXMathPoint operator+(const KVXMathVector& v) const { return {_x + v.GetX(), _y + v.GetY(), _z + v.GetZ()}; }
  KVXMathPoint operator-(const KVXMathVector& v) const { return {_x - v.GetX(), _y - v.GetY(), _z - v.GetZ()}; }
  KVXMathPoint& operator+=(const KVXMathVector& v) { _x += v.GetX(); _y += v.GetY(); _z += v.GetZ(); return *this; }
  KVXMathPoint& operator-=(const KVXMathVector& v) { _x -= v.GetX(); _y -= v.GetY(); _z -= v.GetZ(); return *this; }
  // Exact comparison without tolerance; a point with a NaN coordinate differs even from itself.
  bool operator==(const KVXMathPoint& p) const { return _x == p._x && _y == p._y && _z == p._z; }
  bool operator!=(const KVXMathPoint& p) const { return !(*this == p); }

 private:
  double _x = 0.0, _y = 0.0, _z = 0.0;
};
