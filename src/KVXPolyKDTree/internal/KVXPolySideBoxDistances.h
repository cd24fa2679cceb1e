#pragma once
// The squared distances from a finite centre to the two float boxes of a node
// (lo[side][axis], hi[side][axis]) at once. Per axis the gap is
// max(max(lo - c, c - hi), 0), which is the scalar
// c < lo ? lo - c : (c > hi ? c - hi : 0) for any box with lo <= hi, an empty
// one (lo = +inf, hi = -inf: infinite) and an open one (0); a gap of 0 only
// ever squares to +0. The squares are summed axis 0, 1, 2 in that order per
// side, as the scalar sum from 0 does (0 + x is x), so both results carry the
// scalar bits.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PolyVertexKDTree {

// The scalar distance of one side, as the search computes it.
inline double SideBoxDistance2(const float iLo[3], const float iHi[3], const double iCentre[3]) {
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double c = iCentre[a], lo = iLo[a], hi = iHi[a];
    const double g = c < lo ? lo - c : (c > hi ? c - hi : 0.0);
    sum += g * g;
  }
  return sum;
}

// oD2[side] for both sides of iLo, iHi (lo[2][3], hi[2][3], each six floats in a row).
inline void SideBoxDistances2(const float (&iLo)[2][3], const float (&iHi)[2][3], const double iCentre[3],
                              double (&oD2)[2]) {
#if defined(__SSE2__)
  float lo[6], hi[6];
  std::memcpy(lo, iLo, sizeof lo);
  std::memcpy(hi, iHi, sizeof hi);
  // Lanes (axis 0, 1), (2, 0), (1, 2) of sides (0, 0), (0, 1), (1, 1).
  const __m128d c01 = _mm_loadu_pd(iCentre), c20 = _mm_set_pd(iCentre[0], iCentre[2]),
                c12 = _mm_loadu_pd(iCentre + 1);
  const __m128d zero = _mm_setzero_pd();
  const auto square = [&](int iFirst, __m128d iC) {
    const __m128d l = _mm_set_pd(static_cast<double>(lo[iFirst + 1]), static_cast<double>(lo[iFirst]));
    const __m128d h = _mm_set_pd(static_cast<double>(hi[iFirst + 1]), static_cast<double>(hi[iFirst]));
    const __m128d g = _mm_max_pd(_mm_max_pd(_mm_sub_pd(l, iC), _mm_sub_pd(iC, h)), zero);
    return _mm_mul_pd(g, g);
  };
  const __m128d s0 = square(0, c01), s1 = square(2, c20), s2 = square(4, c12);
  // (axis 0 of both sides + axis 1 of both sides) + axis 2 of both sides.
  const __m128d a0 = _mm_shuffle_pd(s0, s1, 0b10);  // (s0[0], s1[1])
  const __m128d a1 = _mm_shuffle_pd(s0, s2, 0b01);  // (s0[1], s2[0])
  const __m128d a2 = _mm_shuffle_pd(s1, s2, 0b10);  // (s1[0], s2[1])
  _mm_storeu_pd(oD2, _mm_add_pd(_mm_add_pd(a0, a1), a2));
#else
  oD2[0] = SideBoxDistance2(iLo[0], iHi[0], iCentre);
  oD2[1] = SideBoxDistance2(iLo[1], iHi[1], iCentre);
#endif
}

}  // namespace PolyVertexKDTree
