/*
 * Builds a scaling along the axes of an axis system or a rotation about a line, each as a matrix
 * and a vector. The matrix comes first, because the vector o - M o that keeps the origin o fixed
 * depends on it.
 */
#include "KVXMathTransformation.h"

#include <cmath>

#include "KVXMathAngles.h"

KVXMathTransformation::KVXMathTransformation(const KVXMathAxisSystem& iAxes, double iScale1, double iScale2,
                                             double iScale3) {
  // M = sum over the axes of s_k a_k a_k^T; the origin stays fixed.
  const double s[3] = {iScale1, iScale2, iScale3};
  // Must start at zero since the loop accumulates; world axes with scales 2, 1, 1 give the
  // diagonal 2, 1, 1.
  double m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const KVXMathVector& a = iAxes.GetAxis(k);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[3 * i + j] += s[k] * a[i] * a[j];
  }
  _matrix.SetCoef(m);
  const KVXMathPoint& o = iAxes.GetOrigin();
  const KVXMathVector ov(o.GetX(), o.GetY(), o.GetZ());
  _vector = ov - _matrix * ov;
}

KVXMathTransformation::KVXMathTransformation(const KVXMathLine& iAxis, double iAngleInDegrees) {
  KVXMathVector u = iAxis.GetDirection();
  if (!(u.Normalize() > 0.0)) return;
  // Rodrigues' formula: R = c I + s [u]x + (1 - c) u u^T.
  const double a = KVXDegreeToRadian(iAngleInDegrees);
  const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
  const double x = u.GetX(), y = u.GetY(), z = u.GetZ();
  const double m[9] = {c + t * x * x,     t * x * y - s * z, t * x * z + s * y,
                       t * x * y + s * z, c + t * y * y,     t * y * z - s * x,
                       t * x * z - s * y, t * y * z + s * x, c + t * z * z};
  _matrix.SetCoef(m);
  const KVXMathPoint& o = iAxis.GetOrigin();
  const KVXMathVector ov(o.GetX(), o.GetY(), o.GetZ());
  // For 90 degrees about z through (1, 0, 0), M o is (0, 1, 0) and the vector (1, -1, 0).
  _vector = ov - _matrix * ov;
}
