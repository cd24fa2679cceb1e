#include "KVXPolyTriangleBoxIntersector.h"

#include <cmath>

namespace {

// Error-free transformations and nonoverlapping expansions, after Shewchuk,
// "Adaptive Precision Floating-Point Arithmetic and Fast Robust Geometric
// Predicates" (1997). Expansions are stored smallest component first, zero
// components removed (a zero expansion is the single component 0).

constexpr double kEpsilon = 1.1102230246251565e-16;  // 2^-53
// Bounds on the rounding error of the plain double evaluation, relative to
// the permanent (the same sum with every term made non-negative).
constexpr double kDet2Bound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kDet3Bound = (7.0 + 56.0 * kEpsilon) * kEpsilon;

inline void TwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  const double bv = x - a;
  const double av = x - bv;
  y = (a - av) + (b - bv);
}

inline void FastTwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  y = b - (x - a);
}

inline void TwoDiff(double a, double b, double& x, double& y) {
  x = a - b;
  const double bv = a - x;
  const double av = x + bv;
  y = (a - av) + (bv - b);
}

// std::fma rounds once, so it yields the exact error of the product.
inline void TwoProduct(double a, double b, double& x, double& y) {
  x = a * b;
  y = std::fma(a, b, -x);
}

// a - b as an expansion of one or two components.
int Difference(double a, double b, double* h) {
  double x, y;
  TwoDiff(a, b, x, y);
  int n = 0;
  if (y != 0.0) h[n++] = y;
  h[n++] = x;
  return n;
}

// h = e + b; h may be e. h needs en + 1 entries.
int Grow(const double* e, int en, double b, double* h) {
  double q = b;
  int hn = 0;
  for (int i = 0; i < en; ++i) {
    double sum, err;
    TwoSum(q, e[i], sum, err);
    q = sum;
    if (err != 0.0) h[hn++] = err;
  }
  if (q != 0.0 || hn == 0) h[hn++] = q;
  return hn;
}

// h = e + sign * f; h may be e, not f. h needs en + fn entries.
int Sum(const double* e, int en, const double* f, int fn, double sign, double* h) {
  if (h != e)
    for (int i = 0; i < en; ++i) h[i] = e[i];
  int hn = en;
  for (int i = 0; i < fn; ++i) hn = Grow(h, hn, sign * f[i], h);
  return hn;
}

// h = e * b; h needs 2 en entries and must not be e.
int Scale(const double* e, int en, double b, double* h) {
  double q, err;
  int hn = 0;
  TwoProduct(e[0], b, q, err);
  if (err != 0.0) h[hn++] = err;
  for (int i = 1; i < en; ++i) {
    double p1, p0, sum;
    TwoProduct(e[i], b, p1, p0);
    TwoSum(q, p0, sum, err);
    if (err != 0.0) h[hn++] = err;
    FastTwoSum(p1, sum, q, err);
    if (err != 0.0) h[hn++] = err;
  }
  if (q != 0.0 || hn == 0) h[hn++] = q;
  return hn;
}

// h = e * f; h needs 2 en fn entries, must be neither e nor f.
int Product(const double* e, int en, const double* f, int fn, double* h) {
  double term[128];
  int hn = Scale(e, en, f[0], h);
  for (int j = 1; j < fn; ++j) {
    const int tn = Scale(e, en, f[j], term);
    hn = Sum(h, hn, term, tn, 1.0, h);
  }
  return hn;
}

inline int SignOf(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// Sign of (b1 - a1)(p2 - q2) - (b2 - a2)(p1 - q1) in exact arithmetic.
[[gnu::noinline]] int Det2SignExact(double a1, double a2, double b1, double b2, double p1, double p2, double q1,
                                    double q2) {
  double u1[2], u2[2], v1[2], v2[2], l[8], r[8], s[16];
  const int nu1 = Difference(b1, a1, u1), nu2 = Difference(b2, a2, u2);
  const int nv1 = Difference(p1, q1, v1), nv2 = Difference(p2, q2, v2);
  const int nl = Product(u1, nu1, v2, nv2, l);
  const int nr = Product(u2, nu2, v1, nv1, r);
  const int ns = Sum(l, nl, r, nr, -1.0, s);
  return SignOf(s[ns - 1]);
}

// The same, decided in doubles whenever the rounding error cannot flip it.
inline int Det2Sign(double a1, double a2, double b1, double b2, double p1, double p2, double q1, double q2) {
  const double left = (b1 - a1) * (p2 - q2);
  const double right = (b2 - a2) * (p1 - q1);
  const double det = left - right;
  const double bound = kDet2Bound * (std::fabs(left) + std::fabs(right));
  if (det > bound || -det > bound) return SignOf(det);
  return Det2SignExact(a1, a2, b1, b2, p1, p2, q1, q2);
}

// Sign of det[b - a; c - a; q - a] = ((b - a) x (c - a)) . (q - a), exactly.
[[gnu::noinline]] int Det3SignExact(const double a[3], const double b[3], const double c[3], const double q[3]) {
  double r[3][2], s[3][2], w[3][2];
  int nr[3], ns[3], nw[3];
  for (int k = 0; k < 3; ++k) {
    nr[k] = Difference(b[k], a[k], r[k]);
    ns[k] = Difference(c[k], a[k], s[k]);
    nw[k] = Difference(q[k], a[k], w[k]);
  }
  // Minor k is s_i w_j - s_j w_i over the two other axes (i, j) = (k+1, k+2),
  // so that det = sum over k of r_k * minor_k.
  double total[256];
  int nTotal = 0;
  for (int k = 0; k < 3; ++k) {
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    double p[8], m[8], minor[16], term[64];
    const int np = Product(s[i], ns[i], w[j], nw[j], p);
    const int nm = Product(s[j], ns[j], w[i], nw[i], m);
    const int nMinor = Sum(p, np, m, nm, -1.0, minor);
    const int nTerm = Product(minor, nMinor, r[k], nr[k], term);
    if (nTotal == 0) {
      for (int t = 0; t < nTerm; ++t) total[t] = term[t];
      nTotal = nTerm;
    } else {
      nTotal = Sum(total, nTotal, term, nTerm, 1.0, total);
    }
  }
  return SignOf(total[nTotal - 1]);
}

// The same, decided in doubles whenever the rounding error cannot flip it.
inline int Det3Sign(const double a[3], const double b[3], const double c[3], const double q[3]) {
  const double rx = b[0] - a[0], ry = b[1] - a[1], rz = b[2] - a[2];
  const double sx = c[0] - a[0], sy = c[1] - a[1], sz = c[2] - a[2];
  const double wx = q[0] - a[0], wy = q[1] - a[1], wz = q[2] - a[2];
  const double sywz = sy * wz, szwy = sz * wy;
  const double sxwz = sx * wz, szwx = sz * wx;
  const double sxwy = sx * wy, sywx = sy * wx;
  const double det = rx * (sywz - szwy) - ry * (sxwz - szwx) + rz * (sxwy - sywx);
  const double permanent = std::fabs(rx) * (std::fabs(sywz) + std::fabs(szwy)) +
                           std::fabs(ry) * (std::fabs(sxwz) + std::fabs(szwx)) +
                           std::fabs(rz) * (std::fabs(sxwy) + std::fabs(sywx));
  const double bound = kDet3Bound * permanent;
  if (det > bound || -det > bound) return SignOf(det);
  return Det3SignExact(a, b, c, q);
}

inline bool IsFinite(const KVXMathPoint& p) {
  return std::isfinite(p.GetX()) && std::isfinite(p.GetY()) && std::isfinite(p.GetZ());
}

inline int CompareSign(double b, double a) { return b > a ? 1 : (b < a ? -1 : 0); }

}  // namespace

bool KVXPolyTriangleBoxIntersector::Intersects(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                               const KVXMathPoint& iP2, const double iBox[3][2],
                                               double iTolerance) {
  if (!std::isfinite(iTolerance) || !IsFinite(iP0) || !IsFinite(iP1) || !IsFinite(iP2)) return false;
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = iBox[k][0] - iTolerance;
    hi[k] = iBox[k][1] + iTolerance;
    if (!std::isfinite(lo[k]) || !std::isfinite(hi[k]) || lo[k] > hi[k]) return false;
  }
  double v[3][3];
  iP0.GetCoord(v[0]);
  iP1.GetCoord(v[1]);
  iP2.GetCoord(v[2]);

  // The box's own axes.
  for (int k = 0; k < 3; ++k) {
    const double a = v[0][k], b = v[1][k], c = v[2][k];
    const double mn = a < b ? (a < c ? a : c) : (b < c ? b : c);
    const double mx = a > b ? (a > c ? a : c) : (b > c ? b : c);
    if (mx < lo[k] || mn > hi[k]) return false;
  }
  for (int t = 0; t < 3; ++t)
    if (v[t][0] >= lo[0] && v[t][0] <= hi[0] && v[t][1] >= lo[1] && v[t][1] <= hi[1] && v[t][2] >= lo[2] &&
        v[t][2] <= hi[2])
      return true;

  // The triangle's normal: the box must have corners on both sides of its
  // plane (or on it). A zero normal (collinear vertices) separates nothing.
  const double* a = v[0];
  const double* b = v[1];
  const double* c = v[2];
  int normalSign[3];
  for (int k = 0; k < 3; ++k) {
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    normalSign[k] = Det2Sign(a[i], a[j], b[i], b[j], c[i], c[j], a[i], a[j]);
  }
  if (normalSign[0] || normalSign[1] || normalSign[2]) {
    double top[3], bottom[3];
    for (int k = 0; k < 3; ++k) {
      top[k] = normalSign[k] > 0 ? hi[k] : lo[k];
      bottom[k] = normalSign[k] > 0 ? lo[k] : hi[k];
    }
    if (Det3Sign(a, b, c, top) < 0) return false;
    if (Det3Sign(a, b, c, bottom) > 0) return false;
  }

  // Side e = (pb - pa) crossed with axis k: f(q) = e_j q_i - e_i q_j with
  // (i, j) = (k+1, k+2). The side's ends project alike, the opposite vertex
  // pc may differ; the box spans [f(qmin), f(qmax)] at two of its corners.
  static const int kSides[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
  for (const auto& side : kSides) {
    const double* pa = v[side[0]];
    const double* pb = v[side[1]];
    const double* pc = v[side[2]];
    for (int k = 0; k < 3; ++k) {
      const int i = (k + 1) % 3, j = (k + 2) % 3;
      const int ei = CompareSign(pb[i], pa[i]);
      const int ej = CompareSign(pb[j], pa[j]);
      if (ei == 0 && ej == 0) continue;
      const double minI = ej > 0 ? lo[i] : hi[i], minJ = ei > 0 ? hi[j] : lo[j];
      const double maxI = ej > 0 ? hi[i] : lo[i], maxJ = ei > 0 ? lo[j] : hi[j];
      // Sign of f(p) - f(q).
      auto compare = [&](const double* p, double qi, double qj) {
        return Det2Sign(pa[j], pa[i], pb[j], pb[i], p[j], p[i], qj, qi);
      };
      if (compare(pa, minI, minJ) < 0 && compare(pc, minI, minJ) < 0) return false;
      if (compare(pa, maxI, maxJ) > 0 && compare(pc, maxI, maxJ) > 0) return false;
    }
  }
  return true;
}

bool KVXPolyTriangleBoxIntersector::Intersects(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                               const KVXMathPoint& iP2, const KVXMathBox& iBox,
                                               double iTolerance) {
  if (iBox.IsEmpty()) return false;
  const double box[3][2] = {{iBox.GetMin().GetX(), iBox.GetMax().GetX()},
                            {iBox.GetMin().GetY(), iBox.GetMax().GetY()},
                            {iBox.GetMin().GetZ(), iBox.GetMax().GetZ()}};
  return Intersects(iP0, iP1, iP2, box, iTolerance);
}
