#pragma once
// Affine transformation of space: x -> M x + t, with M a 3x3 matrix acting on
// column vectors and t a vector. A new transformation is the identity. Points
// are moved by the whole map, vectors by M alone. The product A * B applies B
// first, then A.
#include "KVXMath3x3Matrix.h"
#include "KVXMathAxisSystem.h"
#include "KVXMathLine.h"
#include "KVXMathPoint.h"
#include "KVXMathVector.h"

class KVXMathTransformation {
 public:
  KVXMathTransformation() = default;
  KVXMathTransformation(const KVXMath3x3Matrix& iMatrix, const KVXMathVector& iVector)
      : _matrix(iMatrix), _vector(iVector) {}
  // The translation by iVector.
  explicit KVXMathTransformation(const KVXMathVector& iVector) : _vector(iVector) {}
  // The scaling about the axis system's origin by iScale1, iScale2 and iScale3
  // along its three axes (taken as orthonormal): a point O + a U + b V + c W
  // goes to O + s1 a U + s2 b V + s3 c W.
  KVXMathTransformation(const KVXMathAxisSystem& iAxes, double iScale1, double iScale2, double iScale3);
  // The rotation by iAngleInDegrees about iAxis, counter-clockwise seen from the
  // tip of the axis direction. A line with a zero direction gives the identity.
  KVXMathTransformation(const KVXMathLine& iAxis, double iAngleInDegrees);

  const KVXMath3x3Matrix& GetMatrix() const { return _matrix; }
  const KVXMathVector& GetVector() const { return _vector; }
  void SetMatrix(const KVXMath3x3Matrix& iMatrix) { _matrix = iMatrix; }
  void SetVector(const KVXMathVector& iVector) { _vector = iVector; }
  void SetIdentity() {
    _matrix.SetIdentity();
    _vector = KVXMathVector();
  }
  bool IsIdentity() const { return _matrix.IsIdentity() && _vector == KVXMathVector(); }

  // This transformation after iOther: (this * iOther)(x) = this(iOther(x)).
  KVXMathTransformation operator*(const KVXMathTransformation& iOther) const {
    return {_matrix * iOther._matrix, _matrix * iOther._vector + _vector};
  }
  KVXMathPoint operator*(const KVXMathPoint& iPoint) const {
    const KVXMathVector v = _matrix * KVXMathVector(iPoint.GetX(), iPoint.GetY(), iPoint.GetZ()) + _vector;
    return {v.GetX(), v.GetY(), v.GetZ()};
  }
  KVXMathVector operator*(const KVXMathVector& iVector) const { return _matrix * iVector; }
  bool operator==(const KVXMathTransformation& iOther) const {
    return _matrix == iOther._matrix && _vector == iOther._vector;
  }
  bool operator!=(const KVXMathTransformation& iOther) const { return !(*this == iOther); }

 private:
  KVXMath3x3Matrix _matrix;
  KVXMathVector _vector;
};
