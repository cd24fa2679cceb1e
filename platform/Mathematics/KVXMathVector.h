#pragma once
// 3D vector in doubles.
#include <cmath>

class KVXMathVector {
 public:
  constexpr KVXMathVector() = default;
  constexpr KVXMathVector(double iX, double iY, double iZ) : _x(iX), _y(iY), _z(iZ) {}

  constexpr double GetX() const { return _x; }
  constexpr double GetY() const { return _y; }
  constexpr double GetZ() const { return _z; }
  void SetCoord(double iX, double iY, double iZ) { _x = iX; _y = iY; _z = iZ; }
  void GetCoord(double& oX, double& oY, double& oZ) const { oX = _x; oY = _y; oZ = _z; }
  double operator[](int i) const { return i == 0 ? _x : (i == 1 ? _y : _z); }
  double& operator[](int i) { return i == 0 ? _x : (i == 1 ? _y : _z); }

  double SquareNorm() const { return _x * _x + _y * _y + _z * _z; }
  double Norm() const { return std::sqrt(SquareNorm()); }
  // Scales to length 1 and returns the former length; a zero vector stays zero
  // and 0 is returned.
  double Normalize() {
    const double n = Norm();
    if (n > 0.0) {
      _x /= n;
      _y /= n;
      _z /= n;
    }
    return n;
  }
  double Dot(const KVXMathVector& v) const { return _x * v._x + _y * v._y + _z * v._z; }
  KVXMathVector Cross(const KVXMathVector& v) const {
    return {_y * v._z - _z * v._y, _z * v._x - _x * v._z, _x * v._y - _y * v._x};
  }
  // Angle to iOther in radians, in [0, pi]; 0 when either vector is zero.
  double GetAngleTo(const KVXMathVector& iOther) const {
    const double n = Norm() * iOther.Norm();
    if (n <= 0.0) return 0.0;
    double c = Dot(iOther) / n;
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    return std::acos(c);
  }
  // Signed angle in radians, in [-pi, pi], turning this vector onto iOther about
  // iReference: positive when the turn is counter-clockwise seen from the tip of
  // iReference. Only the components normal to iReference take part; 0 when
  // either of them is zero.
  double GetAngleTo(const KVXMathVector& iOther, const KVXMathVector& iReference) const {
    const double rr = iReference.SquareNorm();
    KVXMathVector a = *this, b = iOther;
    if (rr > 0.0) {
      a -= iReference * (Dot(iReference) / rr);
      b -= iReference * (iOther.Dot(iReference) / rr);
    }
    const KVXMathVector c = a.Cross(b);
    const double s = rr > 0.0 ? c.Dot(iReference) / std::sqrt(rr) : c.Norm();
    const double d = a.Dot(b);
    if (s == 0.0 && d == 0.0) return 0.0;
    return std::atan2(s, d);
  }

  KVXMathVector operator+(const KVXMathVector& v) const { return {_x + v._x, _y + v._y, _z + v._z}; }
  KVXMathVector operator-(const KVXMathVector& v) const { return {_x - v._x, _y - v._y, _z - v._z}; }
  KVXMathVector operator-() const { return {-_x, -_y, -_z}; }
  KVXMathVector operator*(double s) const { return {_x * s, _y * s, _z * s}; }
  KVXMathVector operator/(double s) const { return {_x / s, _y / s, _z / s}; }
  KVXMathVector& operator+=(const KVXMathVector& v) { _x += v._x; _y += v._y; _z += v._z; return *this; }
  KVXMathVector& operator-=(const KVXMathVector& v) { _x -= v._x; _y -= v._y; _z -= v._z; return *this; }
  KVXMathVector& operator*=(double s) { _x *= s; _y *= s; _z *= s; return *this; }
  // Dot product.
  double operator*(const KVXMathVector& v) const { return Dot(v); }
  // Cross product.
  KVXMathVector operator^(const KVXMathVector& v) const { return Cross(v); }
  bool operator==(const KVXMathVector& v) const { return _x == v._x && _y == v._y && _z == v._z; }
  bool operator!=(const KVXMathVector& v) const { return !(*this == v); }

 private:
  double _x = 0.0, _y = 0.0, _z = 0.0;
};

inline KVXMathVector operator*(double s, const KVXMathVector& v) { return v * s; }
