#pragma once
// A slab that holds a leaf's positions (stored by coordinate: x of every
// vertex, then y, then z): a plane across the direction in which the
// positions spread least and the range of their offsets from it, its half
// width rounded up by far more than its rounding. On a surface it is much
// thinner than the leaf's box, so a centre off the surface beside the leaf
// is told apart by it where the box cannot.
//
// Beyond tells whether every square dx * dx + dy * dy + dz * dz of the leaf's
// positions (dx = x - centre x, in doubles, as the search computes them) is
// above a limit: the centre's distance from the slab, less a bound of its own
// rounding far above it, squares (less a margin) above the limit. Any plane
// gives such a bound; its choice only decides how much is skipped. A slab
// whose differences overflow (a NaN or infinite distance, positions that are
// not finite) is open: it skips nothing.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace PolyVertexKDTree {

// The positions p with |normal . (p - origin) - offset| <= thickness.
struct alignas(64) LeafSlab {
  double origin[3];
  double normal[3];  // of length 1 up to rounding
  double offset;
  double thickness;  // infinite for an open slab
};

inline LeafSlab MakeLeafSlab(const double* iXs, const double* iYs, const double* iZs, std::size_t iCount) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  LeafSlab slab{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 0.0, 0.0};
  if (iCount == 0) return slab;
  slab.origin[0] = iXs[0], slab.origin[1] = iYs[0], slab.origin[2] = iZs[0];
  const auto from = [&](std::size_t k, double (&oD)[3]) {
    oD[0] = iXs[k] - slab.origin[0], oD[1] = iYs[k] - slab.origin[1], oD[2] = iZs[k] - slab.origin[2];
  };
  // The direction of least spread: the eigenvector of the smallest eigenvalue
  // of the covariance (of the offsets from the first position, in one pass),
  // the eigenvalue in closed form, the vector the longest cross product of
  // two rows of covariance - eigenvalue. Kept as (1, 0, 0) when the spread
  // is the same every way or cannot be told.
  double sum[3] = {0.0, 0.0, 0.0}, products[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (std::size_t k = 1; k < iCount; ++k) {
    double d[3];
    from(k, d);
    for (int a = 0; a < 3; ++a) sum[a] += d[a];
    products[0] += d[0] * d[0], products[1] += d[1] * d[1], products[2] += d[2] * d[2];
    products[3] += d[0] * d[1], products[4] += d[0] * d[2], products[5] += d[1] * d[2];
  }
  const double n = static_cast<double>(iCount);
  const double c00 = products[0] - sum[0] * sum[0] / n, c11 = products[1] - sum[1] * sum[1] / n,
               c22 = products[2] - sum[2] * sum[2] / n, c01 = products[3] - sum[0] * sum[1] / n,
               c02 = products[4] - sum[0] * sum[2] / n, c12 = products[5] - sum[1] * sum[2] / n;
  const double q = (c00 + c11 + c22) / 3.0;
  const double off = c01 * c01 + c02 * c02 + c12 * c12;
  const double p = std::sqrt(((c00 - q) * (c00 - q) + (c11 - q) * (c11 - q) + (c22 - q) * (c22 - q) + 2.0 * off) / 6.0);
  if (p > 0.0 && p < kInf) {
    const double b00 = (c00 - q) / p, b11 = (c11 - q) / p, b22 = (c22 - q) / p, b01 = c01 / p, b02 = c02 / p,
                 b12 = c12 / p;
    const double det = b00 * (b11 * b22 - b12 * b12) - b01 * (b01 * b22 - b12 * b02) + b02 * (b01 * b12 - b11 * b02);
    const double r = std::clamp(0.5 * det, -1.0, 1.0);
    const double smallest = q + 2.0 * p * std::cos(std::acos(r) / 3.0 + 2.0943951023931957);
    const double rows[3][3] = {{c00 - smallest, c01, c02}, {c01, c11 - smallest, c12}, {c02, c12, c22 - smallest}};
    double normal[3] = {0.0, 0.0, 0.0}, largest = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double* u = rows[i];
      const double* v = rows[(i + 1) % 3];
      const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double l = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
      if (l > largest) largest = l, std::copy_n(c, 3, normal);
    }
    const double length = std::sqrt(largest);
    if (length > 0.0 && length < kInf)
      for (int a = 0; a < 3; ++a) slab.normal[a] = normal[a] / length;
  }
  double lo = 0.0, hi = 0.0, spread = 0.0;
  bool open = false;
  for (std::size_t k = 0; k < iCount; ++k) {
    double d[3];
    from(k, d);
    const double t = slab.normal[0] * d[0] + slab.normal[1] * d[1] + slab.normal[2] * d[2];
    const double l = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]);
    if (!(std::fabs(t) < kInf && l < kInf)) open = true;
    lo = std::min(lo, t);
    hi = std::max(hi, t);
    spread = std::max(spread, l);
  }
  // The rounding of each offset, of their midpoint and half width is a few
  // units in the last place of the spread: 1e-12 of it is far above.
  slab.offset = 0.5 * (lo + hi);
  slab.thickness = open ? kInf : 0.5 * (hi - lo) + 1e-12 * spread;
  return slab;
}

// Whether every square of the slab's positions from the finite centre is
// above iLimit (false whenever it cannot tell, for a limit of 1e-290 or less,
// where squares of tiny differences underflow, and for an infinite one,
// without reading the slab).
inline bool Beyond(const LeafSlab& iSlab, const double iCentre[3], double iLimit) {
  if (!(iLimit > 1e-290 && iLimit < std::numeric_limits<double>::infinity())) return false;
  const double d[3] = {iCentre[0] - iSlab.origin[0], iCentre[1] - iSlab.origin[1], iCentre[2] - iSlab.origin[2]};
  const double t = iSlab.normal[0] * d[0] + iSlab.normal[1] * d[1] + iSlab.normal[2] * d[2];
  const double s = std::fabs(t - iSlab.offset);
  // A lower bound of the distance from the centre to every position, its
  // rounding (a few units in the last place of these terms) far inside the
  // 1e-12 taken off; NaN when a difference overflows.
  const double gap = s - iSlab.thickness -
                     1e-12 * (s + std::fabs(t) + std::fabs(iSlab.offset) + iSlab.thickness + std::fabs(d[0]) +
                              std::fabs(d[1]) + std::fabs(d[2]));
  // The squares computed carry relative errors of a few units in the last
  // place, the normal's length too: the margin 1e-12 covers both.
  return gap > 0.0 && gap * gap * (1.0 - 1e-12) > iLimit;
}

}  // namespace PolyVertexKDTree
