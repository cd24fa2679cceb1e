/*
 * Converts rigid motions to dual quaternions, chains and normalises them, and turns them back into
 * a matrix and a translation. The conversion settles the real part first, with w >= 0, and derives
 * the dual part from it. The way back expects a real part of unit length, so a weighted sum built
 * with AddScaled has to be normalised before it is read as a motion.
 */
#include "KVXPolyDualQuaternion.h"

namespace {

// Quaternion product a b in (w, x, y, z) order; swapping the operands changes the result. r must
// not overlap a or b, because r[0] is written while their first components are still needed.
void Hamilton(const double* a, const double* b, double* r) {
  r[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  r[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
  r[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
  r[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
}

}  // namespace

KVXPolyDualQuaternion KVXPolyToDualQuaternion(const KVXMathTransformation& iTransformation, double iTolerance) {
  const KVXMath3x3Matrix& m = iTransformation.GetMatrix();
  const double r11 = m.Get(0, 0), r12 = m.Get(0, 1), r13 = m.Get(0, 2);
  const double r21 = m.Get(1, 0), r22 = m.Get(1, 1), r23 = m.Get(1, 2);
  const double r31 = m.Get(2, 0), r32 = m.Get(2, 1), r33 = m.Get(2, 2);
  const double trace = r11 + r22 + r33;
  double w, x, y, z;
  // The divisor has to be a component well away from zero. With a larger trace that is w
  // (identity: trace 3, s = 2, w = 1); otherwise the largest diagonal term picks x, y or z, so a
  // half turn about y, with diagonal (-1, 1, -1), gives s = 2 and y = 1.
  if (trace > 0.1) {
    const double s = std::sqrt(trace + 1.0);
    w = s / 2.0;
    const double f = 1.0 / (4.0 * w);
    x = (r32 - r23) * f;
    y = (r13 - r31) * f;
    z = (r21 - r12) * f;
  } else if (r11 <= r22 && r22 > r33) {
    const double s = std::sqrt(r22 - r11 - r33 + 1.0);
    y = s / 2.0;
    const double f = 0.25 / y;
    w = (r13 - r31) * f;
    x = (r21 + r12) * f;
    z = (r32 + r23) * f;
  } else if (r11 > r22 && r11 > r33) {
    const double s = std::sqrt(r11 - r22 - r33 + 1.0);
    x = s / 2.0;
    const double f = 0.25 / x;
    w = (r32 - r23) * f;
    y = (r21 + r12) * f;
    z = (r31 + r13) * f;
  } else {
    const double s = std::sqrt(r33 - r11 - r22 + 1.0);
    z = s / 2.0;
    const double f = 0.25 / z;
    w = (r21 - r12) * f;
    x = (r31 + r13) * f;
    y = (r32 + r23) * f;
  }
  // q and -q describe the same rotation, so the sign is settled here, before the dual part is
  // computed from these values.
  if (w < 0.0) {
    w = -w;
    x = -x;
    y = -y;
    z = -z;
  }
  if (iTolerance > 0.0) {
    if (std::fabs(w) < iTolerance) w = 0.0;
    if (std::fabs(x) < iTolerance) x = 0.0;
    if (std::fabs(y) < iTolerance) y = 0.0;
    if (std::fabs(z) < iTolerance) z = 0.0;
  }
  const KVXMathVector& t = iTransformation.GetVector();
  const double tx = t.GetX(), ty = t.GetY(), tz = t.GetZ();
  KVXPolyDualQuaternion d;
  d.q[0] = w;
  d.q[1] = x;
  d.q[2] = y;
  d.q[3] = z;
  // Half the product (0, t) q: no rotation with t = (2, 0, 0) gives d.q[5] = 1, which
  // KVXPolyDualQuaternionToMatrix doubles back to 2.
  d.q[4] = -0.5 * (tx * x + ty * y + tz * z);
  d.q[5] = 0.5 * (tx * w + ty * z - tz * y);
  d.q[6] = 0.5 * (ty * w + tz * x - tx * z);
  d.q[7] = 0.5 * (tz * w + tx * y - ty * x);
  return d;
}

void KVXPolyNormalizeDualQuaternion(KVXPolyDualQuaternion& ioQuaternion) {
  double* q = ioQuaternion.q;
  const double n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  if (n2 >= 1e-14) {
    const double inv = 1.0 / std::sqrt(n2);
    for (int i = 0; i < 8; ++i) q[i] *= inv;
  } else {
    q[0] = 1.0;
  }
}

// The result applies iB first and then iA: its translation is iA's plus iB's turned by iA's
// rotation.
KVXPolyDualQuaternion KVXPolyDualQuaternionProduct(const KVXPolyDualQuaternion& iA, const KVXPolyDualQuaternion& iB) {
  KVXPolyDualQuaternion r;
  Hamilton(iA.q, iB.q, r.q);
  double d1[4], d2[4];
  Hamilton(iA.q + 4, iB.q, d1);
  Hamilton(iA.q, iB.q + 4, d2);
  for (int i = 0; i < 4; ++i) r.q[4 + i] = d1[i] + d2[i];
  return r;
}

void KVXPolyDualQuaternionToMatrix(const KVXPolyDualQuaternion& iQuaternion, double oR[9], double oT[3]) {
  const double* q = iQuaternion.q;
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double dw = q[4], dx = q[5], dy = q[6], dz = q[7];
  oR[0] = 1.0 - 2.0 * (y * y + z * z);
  oR[1] = 2.0 * (x * y - w * z);
  oR[2] = 2.0 * (x * z + w * y);
  oR[3] = 2.0 * (x * y + w * z);
  oR[4] = 1.0 - 2.0 * (x * x + z * z);
  oR[5] = 2.0 * (y * z - w * x);
  oR[6] = 2.0 * (x * z - w * y);
  oR[7] = 2.0 * (y * z + w * x);
  oR[8] = 1.0 - 2.0 * (x * x + y * y);
  // t = 2 (w v' - w' v + v x v').
  oT[0] = 2.0 * (w * dx - dw * x + (y * dz - z * dy));
  oT[1] = 2.0 * (w * dy - dw * y + (z * dx - x * dz));
  oT[2] = 2.0 * (w * dz - dw * z + (x * dy - y * dx));
}
