#pragma once
// The squared distances from a finite centre to the two float boxes of a node
// (lo[side][axis], hi[side][axis]) at once. Per axis the gap is
// max(max(lo - c, c - hi), 0), which is the scalar
// c < lo ? lo - c : (c > hi ? c - hi : 0) for any box with lo <= hi, an empty
// one (lo = +inf, hi = -inf: infinite) and an open one (0); a gap of 0 only
// ever squares to +0. The squares are summed axis 0, 1, 2 in that order per
// side, as the scalar sum from 0 does (0 + x is x), so both results carry the
// scalar bits.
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
  // Lanes (axis 0, 1), (2, 0), (1, 2) of sides (0, 0), (0, 1), (1, 1): the
  // six floats of each array as four, then two (the conversions are exact).
  const auto pairs = [](const float (&iBounds)[2][3], __m128d (&oPairs)[3]) {
    const char* bytes = reinterpret_cast<const char*>(&iBounds);
    const __m128 first = _mm_loadu_ps(reinterpret_cast<const float*>(bytes));
    const __m128 last = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 16)));
    oPairs[0] = _mm_cvtps_pd(first);
    oPairs[1] = _mm_cvtps_pd(_mm_movehl_ps(first, first));
    oPairs[2] = _mm_cvtps_pd(last);
  };
  __m128d lo[3], hi[3];
  pairs(iLo, lo);
  pairs(iHi, hi);
  const __m128d c[3] = {_mm_loadu_pd(iCentre), _mm_set_pd(iCentre[0], iCentre[2]), _mm_loadu_pd(iCentre + 1)};
  const __m128d zero = _mm_setzero_pd();
  const auto square = [&](int iPair) {
    const __m128d g = _mm_max_pd(_mm_max_pd(_mm_sub_pd(lo[iPair], c[iPair]), _mm_sub_pd(c[iPair], hi[iPair])), zero);
    return _mm_mul_pd(g, g);
  };
  const __m128d s0 = square(0), s1 = square(1), s2 = square(2);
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
