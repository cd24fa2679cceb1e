#pragma once
// A slab that holds a leaf's positions (stored by coordinate: x of every
// vertex, then y, then z): a plane across the leaf's spread (the direction
// in which the positions spread least) and the range of the positions'
// offsets from it, its half width rounded up by far more than its rounding. On a surface it is much thinner than the
// leaf's box, so a centre off the surface beside the leaf is told apart by it
// where the box cannot.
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
  // The plane through the first position and the one farthest from it,
  // across the one farthest from that line.
  double u[3] = {0.0, 0.0, 0.0}, longest = 0.0;
  for (std::size_t k = 1; k < iCount; ++k) {
    double d[3];
    from(k, d);
    const double l = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (l > longest) longest = l, std::copy_n(d, 3, u);
  }
  double normal[3] = {0.0, 0.0, 0.0}, largest = 0.0;
  for (std::size_t k = 1; k < iCount; ++k) {
    double d[3];
    from(k, d);
    const double c[3] = {u[1] * d[2] - u[2] * d[1], u[2] * d[0] - u[0] * d[2], u[0] * d[1] - u[1] * d[0]};
    const double l = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    if (l > largest) largest = l, std::copy_n(c, 3, normal);
  }
  // From there towards the direction of least spread: a few steps of the
  // power iteration on trace - covariance (of the offsets from the first
  // position, whose mean is taken off).
  double mean[3] = {0.0, 0.0, 0.0}, cov[3][3] = {{0.0}};
  for (std::size_t k = 0; k < iCount; ++k) {
    double d[3];
    from(k, d);
    for (int a = 0; a < 3; ++a) mean[a] += d[a];
  }
  for (double& m : mean) m /= static_cast<double>(iCount);
  for (std::size_t k = 0; k < iCount; ++k) {
    double d[3];
    from(k, d);
    for (int a = 0; a < 3; ++a) d[a] -= mean[a];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) cov[a][b] += d[a] * d[b];
  }
  const double trace = cov[0][0] + cov[1][1] + cov[2][2];
  for (int step = 0; step < 8 && largest > 0.0; ++step) {
    double next[3];
    for (int a = 0; a < 3; ++a)
      next[a] = trace * normal[a] - (cov[a][0] * normal[0] + cov[a][1] * normal[1] + cov[a][2] * normal[2]);
    const double l = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
    if (!(l > 0.0 && l < kInf)) break;
    for (int a = 0; a < 3; ++a) normal[a] = next[a] / l;
  }
  const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  if (length > 0.0 && length < kInf)
    for (int a = 0; a < 3; ++a) slab.normal[a] = normal[a] / length;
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
