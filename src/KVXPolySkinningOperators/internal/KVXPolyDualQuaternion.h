#pragma once
// Unit dual quaternions of rigid motions: the real part (w, x, y, z) is the
// rotation, the dual part (w', x', y', z') is half the translation times it.
#include <cmath>

#include "KVXMathTransformation.h"

struct KVXPolyDualQuaternion {
  double q[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  double RealDot(const KVXPolyDualQuaternion& iOther) const {
    return q[0] * iOther.q[0] + q[1] * iOther.q[1] + q[2] * iOther.q[2] + q[3] * iOther.q[3];
  }
  void Negate() {
    for (double& c : q) c = -c;
  }
  void AddScaled(double iWeight, const KVXPolyDualQuaternion& iOther) {
    for (int i = 0; i < 8; ++i) q[i] += iWeight * iOther.q[i];
  }
};

// The dual quaternion of the rotation and translation of iTransformation; real
// components below iTolerance in size become 0 (when iTolerance > 0).
KVXPolyDualQuaternion KVXPolyToDualQuaternion(const KVXMathTransformation& iTransformation, double iTolerance);
// Divides all eight components by the real part's length; a real part of
// squared length below 1e-14 becomes w = 1 instead, the rest unchanged.
void KVXPolyNormalizeDualQuaternion(KVXPolyDualQuaternion& ioQuaternion);
// a (x) b: real = a.real b.real, dual = a.dual b.real + a.real b.dual.
KVXPolyDualQuaternion KVXPolyDualQuaternionProduct(const KVXPolyDualQuaternion& iA, const KVXPolyDualQuaternion& iB);
// The rotation (9 coefficients, row by row) and translation of a unit dual quaternion.
void KVXPolyDualQuaternionToMatrix(const KVXPolyDualQuaternion& iQuaternion, double oRotation[9],
                                   double oTranslation[3]);
