/*
 * Converts between quaternions and rotation matrices, multiplies quaternions and maps two
 * coordinate orders onto the stored members. SetCoord and GetCoord test the convention alike, so a
 * round trip with one convention restores the values.
 */
#include "KVXMathQuaternion.h"

#include <cmath>

void KVXMathQuaternion::SetCoord(double iA, double iB, double iC, double iD, int iConvention) {
  if (iConvention == 1) {
    _x = iA;
    _y = iB;
    _z = iC;
    _w = iD;
  } else {
    _w = iA;
    _x = iB;
    _y = iC;
    _z = iD;
  }
}

void KVXMathQuaternion::GetCoord(double& oA, double& oB, double& oC, double& oD, int iConvention) const {
  if (iConvention == 1) {
    oA = _x;
    oB = _y;
    oC = _z;
    oD = _w;
  } else {
    oA = _w;
    oB = _x;
    oC = _y;
    oD = _z;
  }
}

KVXMathQuaternion KVXMathQuaternion::operator*(const KVXMathQuaternion& q) const {
  return {_w * q._w - _x * q._x - _y * q._y - _z * q._z, _w * q._x + _x * q._w + _y * q._z - _z * q._y,
          _w * q._y - _x * q._z + _y * q._w + _z * q._x, _w * q._z + _x * q._y - _y * q._x + _z * q._w};
}

void KVXMathQuaternion::RotMatrixToQuaternion(const KVXMath3x3Matrix& m) {
  const double r11 = m.Get(0, 0), r12 = m.Get(0, 1), r13 = m.Get(0, 2);
  const double r21 = m.Get(1, 0), r22 = m.Get(1, 1), r23 = m.Get(1, 2);
  const double r31 = m.Get(2, 0), r32 = m.Get(2, 1), r33 = m.Get(2, 2);
  const double trace = r11 + r22 + r33;
  // For a rotation matrix, trace >= r11 holds exactly when w² >= x², and likewise for y and z, so
  // the branches pick the component of largest magnitude. It is at least 0.5, which keeps the
  // divisor s at 2 or more. A half turn about z has diagonal -1, -1, 1 and trace -1: the last
  // branch gets s = 4 and z = 1.
  if (trace >= r11 && trace >= r22 && trace >= r33) {
    const double s = std::sqrt(trace + 1.0) * 2.0;  // 4 w
    _w = 0.25 * s;
    _x = (r32 - r23) / s;
    _y = (r13 - r31) / s;
    _z = (r21 - r12) / s;
  } else if (r11 >= r22 && r11 >= r33) {
    const double s = std::sqrt(1.0 + r11 - r22 - r33) * 2.0;  // 4 x
    _w = (r32 - r23) / s;
    _x = 0.25 * s;
    _y = (r12 + r21) / s;
    _z = (r13 + r31) / s;
  } else if (r22 >= r33) {
    const double s = std::sqrt(1.0 + r22 - r11 - r33) * 2.0;  // 4 y
    _w = (r13 - r31) / s;
    _x = (r12 + r21) / s;
    _y = 0.25 * s;
    _z = (r23 + r32) / s;
  } else {
    const double s = std::sqrt(1.0 + r33 - r11 - r22) * 2.0;  // 4 z
    _w = (r21 - r12) / s;
    _x = (r13 + r31) / s;
    _y = (r23 + r32) / s;
    _z = 0.25 * s;
  }
}

void KVXMathQuaternion::QuaternionToRotMatrix(KVXMath3x3Matrix& oMatrix) const {
  const double n2 = SquareNorm();
  if (!(n2 > 0.0) || !std::isfinite(n2)) {
    oMatrix.SetIdentity();
    return;
  }
  // Dividing by the squared norm replaces normalising, with no square root: (2, 0, 0, 2) has n2 =
  // 8 and s = 0.25, giving the same quarter turn about z as (1, 0, 0, 1).
  const double s = 2.0 / n2;
  const double w = _w, x = _x, y = _y, z = _z;
  const double m[9] = {1.0 - s * (y * y + z * z), s * (x * y - w * z),       s * (x * z + w * y),
                       s * (x * y + w * z),       1.0 - s * (x * x + z * z), s * (y * z - w * x),
                       s * (x * z - w * y),       s * (y * z + w * x),       1.0 - s * (x * x + y * y)};
  oMatrix.SetCoef(m);
}
