#pragma once
// 3x3 matrix of doubles acting on column vectors. A new matrix is the identity.
// Rows and columns are numbered from 0 in Get and Set; GetCoef and SetCoef give
// and take the nine coefficients row by row (row 0 first).
#include "KVXMathVector.h"

class KVXMath3x3Matrix {
 public:
  KVXMath3x3Matrix() = default;
  // The matrix of the nine coefficients, row by row.
  explicit KVXMath3x3Matrix(const double iCoef[9]) { SetCoef(iCoef); }

  void GetCoef(double oCoef[9]) const {
    for (int i = 0; i < 9; ++i) oCoef[i] = _m[i];
  }
  void SetCoef(const double iCoef[9]) {
    for (int i = 0; i < 9; ++i) _m[i] = iCoef[i];
  }
  // Coefficient of row iRow, column iColumn (both 0 to 2; not checked).
  double Get(int iRow, int iColumn) const { return _m[3 * iRow + iColumn]; }
  void Set(int iRow, int iColumn, double iValue) { _m[3 * iRow + iColumn] = iValue; }
  void SetIdentity() {
    for (int i = 0; i < 9; ++i) _m[i] = (i % 4 == 0) ? 1.0 : 0.0;
  }
  bool IsIdentity() const {
    for (int i = 0; i < 9; ++i)
      if (_m[i] != ((i % 4 == 0) ? 1.0 : 0.0)) return false;
    return true;
  }

  KVXMath3x3Matrix operator*(const KVXMath3x3Matrix& iOther) const {
    KVXMath3x3Matrix r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r._m[3 * i + j] =
            _m[3 * i] * iOther._m[j] + _m[3 * i + 1] * iOther._m[3 + j] + _m[3 * i + 2] * iOther._m[6 + j];
    return r;
  }
  KVXMathVector operator*(const KVXMathVector& iVector) const {
    const double x = iVector.GetX(), y = iVector.GetY(), z = iVector.GetZ();
    return {_m[0] * x + _m[1] * y + _m[2] * z, _m[3] * x + _m[4] * y + _m[5] * z,
            _m[6] * x + _m[7] * y + _m[8] * z};
  }
  KVXMath3x3Matrix Transpose() const {
    KVXMath3x3Matrix r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r._m[3 * i + j] = _m[3 * j + i];
    return r;
  }
  double Determinant() const {
    return _m[0] * (_m[4] * _m[8] - _m[5] * _m[7]) - _m[1] * (_m[3] * _m[8] - _m[5] * _m[6]) +
           _m[2] * (_m[3] * _m[7] - _m[4] * _m[6]);
  }
  bool operator==(const KVXMath3x3Matrix& iOther) const {
    for (int i = 0; i < 9; ++i)
      if (_m[i] != iOther._m[i]) return false;
    return true;
  }
  bool operator!=(const KVXMath3x3Matrix& iOther) const { return !(*this == iOther); }

 private:
  double _m[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
};
