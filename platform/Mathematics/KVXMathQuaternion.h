#pragma once
// Quaternion w + x i + y j + z k of doubles. A new quaternion is the identity
// rotation (1, 0, 0, 0).
//
// Coordinate conventions of SetCoord and GetCoord: 0 gives and takes
// (w, x, y, z), the real part first; 1 gives and takes (x, y, z, w). Any other
// convention is read as 0.
#include "KVXMath3x3Matrix.h"

class KVXMathQuaternion {
 public:
  KVXMathQuaternion() = default;
  KVXMathQuaternion(double iW, double iX, double iY, double iZ) : _w(iW), _x(iX), _y(iY), _z(iZ) {}

  void SetCoord(double iA, double iB, double iC, double iD, int iConvention = 0);
  void GetCoord(double& oA, double& oB, double& oC, double& oD, int iConvention = 0) const;

  double GetW() const { return _w; }
  double GetX() const { return _x; }
  double GetY() const { return _y; }
  double GetZ() const { return _z; }
  double SquareNorm() const { return _w * _w + _x * _x + _y * _y + _z * _z; }

  // Hamilton product: this, then iOther applied first when both are rotations.
  KVXMathQuaternion operator*(const KVXMathQuaternion& iOther) const;
  KVXMathQuaternion operator-() const { return {-_w, -_x, -_y, -_z}; }

  // Sets this quaternion to the unit quaternion of the rotation matrix iMatrix
  // (taken as orthonormal with determinant 1); the branch on the largest of the
  // trace and the diagonal keeps it accurate near half turns.
  void RotMatrixToQuaternion(const KVXMath3x3Matrix& iMatrix);
  // The rotation matrix of this quaternion, scaled to unit length first; a
  // zero (or non-finite length) quaternion gives the identity.
  void QuaternionToRotMatrix(KVXMath3x3Matrix& oMatrix) const;

 private:
  double _w = 1.0, _x = 0.0, _y = 0.0, _z = 0.0;
};
