#pragma once
// The smallest squared distance from a centre to a leaf's positions stored by
// coordinate (x of every vertex, then y, then z). Two vertices at a time where
// the target has two-lane double vectors: each lane computes
// dx * dx + dy * dy + dz * dz with the same operations in the same order as
// the scalar loop, so every square has the scalar bits, and a NaN square never
// replaces the smallest (minpd keeps its second operand then, as the scalar
// d2 < nearest ? d2 : nearest does). Squares are never -0, so the smallest is
// one value whatever order the lanes meet them in: the result is the scalar
// loop's, bit for bit. Infinite for no vertex or only NaN squares.
#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PolyVertexKDTree {

inline double SmallestSquareInLeaf(const double* iXs, const double* iYs, const double* iZs, std::size_t iCount,
                                   const double iCentre[3]) {
  const double cx = iCentre[0], cy = iCentre[1], cz = iCentre[2];
  double nearest = std::numeric_limits<double>::infinity();
  std::size_t k = 0;
#if defined(__SSE2__)
  if (iCount >= 2) {
    const __m128d vx = _mm_set1_pd(cx), vy = _mm_set1_pd(cy), vz = _mm_set1_pd(cz);
    __m128d best = _mm_set1_pd(nearest);
    for (; k + 2 <= iCount; k += 2) {
      const __m128d dx = _mm_sub_pd(_mm_loadu_pd(iXs + k), vx);
      const __m128d dy = _mm_sub_pd(_mm_loadu_pd(iYs + k), vy);
      const __m128d dz = _mm_sub_pd(_mm_loadu_pd(iZs + k), vz);
      const __m128d d2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
      // d2 < best ? d2 : best, lane by lane.
      best = _mm_min_pd(d2, best);
    }
    const double lanes[2] = {_mm_cvtsd_f64(best), _mm_cvtsd_f64(_mm_unpackhi_pd(best, best))};
    nearest = lanes[0] < lanes[1] ? lanes[0] : lanes[1];
  }
#endif
  for (; k < iCount; ++k) {
    const double dx = iXs[k] - cx, dy = iYs[k] - cy, dz = iZs[k] - cz;
    const double d2 = dx * dx + dy * dy + dz * dz;
    nearest = d2 < nearest ? d2 : nearest;
  }
  return nearest;
}

// Calls iOp(k, d2) in increasing k for every vertex whose square d2 (the
// scalar loop's bits, as above) is not above iAbove, NaN squares included;
// the others are passed over two at a time.
template <class Op>
void ForSquaresNotAbove(const double* iXs, const double* iYs, const double* iZs, std::size_t iCount,
                        const double iCentre[3], double iAbove, Op&& iOp) {
  const double cx = iCentre[0], cy = iCentre[1], cz = iCentre[2];
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128d vx = _mm_set1_pd(cx), vy = _mm_set1_pd(cy), vz = _mm_set1_pd(cz), above = _mm_set1_pd(iAbove);
  for (; k + 2 <= iCount; k += 2) {
    const __m128d dx = _mm_sub_pd(_mm_loadu_pd(iXs + k), vx);
    const __m128d dy = _mm_sub_pd(_mm_loadu_pd(iYs + k), vy);
    const __m128d dz = _mm_sub_pd(_mm_loadu_pd(iZs + k), vz);
    const __m128d d2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
    const int kept = _mm_movemask_pd(_mm_cmpngt_pd(d2, above));
    if (kept == 0) continue;
    if (kept & 1) iOp(k, _mm_cvtsd_f64(d2));
    if (kept & 2) iOp(k + 1, _mm_cvtsd_f64(_mm_unpackhi_pd(d2, d2)));
  }
#endif
  for (; k < iCount; ++k) {
    const double dx = iXs[k] - cx, dy = iYs[k] - cy, dz = iZs[k] - cz;
    const double d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 > iAbove)) iOp(k, d2);
  }
}

}  // namespace PolyVertexKDTree
