#pragma once
// Orientation predicates on integer grid coordinates, shared by the exact
// arithmetic and the intersectors. Coordinates must satisfy |k| <= 2^26:
// differences then stay below 2^27, 2x2 minors below 2^55 (64 bits) and 3x3
// determinants below 2^84 (128 bits).
//
// Internal to KVXPlatform's exact arithmetic; not part of the host interface.
#include <cstdint>

namespace KVXPolyGridPredicates {

using Int128 = __int128;

inline int SignOf(Int128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
inline int SignOf(std::int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// ((b - a) x (c - a)) . (d - a)
inline Int128 Orient3DValue(const std::int64_t a[3], const std::int64_t b[3], const std::int64_t c[3],
                            const std::int64_t d[3]) {
  const std::int64_t ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const std::int64_t vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  const std::int64_t wx = d[0] - a[0], wy = d[1] - a[1], wz = d[2] - a[2];
  const std::int64_t nx = uy * vz - uz * vy;
  const std::int64_t ny = uz * vx - ux * vz;
  const std::int64_t nz = ux * vy - uy * vx;
  return static_cast<Int128>(nx) * wx + static_cast<Int128>(ny) * wy + static_cast<Int128>(nz) * wz;
}

inline int Orient3D(const std::int64_t a[3], const std::int64_t b[3], const std::int64_t c[3],
                    const std::int64_t d[3]) {
  return SignOf(Orient3DValue(a, b, c, d));
}

// (b - a) x (c - a) on coordinates i and j of the points.
inline std::int64_t Orient2DValue(const std::int64_t a[3], const std::int64_t b[3], const std::int64_t c[3], int i,
                                  int j) {
  return (b[i] - a[i]) * (c[j] - a[j]) - (b[j] - a[j]) * (c[i] - a[i]);
}

// Sign of x1 * y1 - x2 * y2 for |x| < 2^100 and |y| < 2^63, which needs
// more than 128 bits: each product is split at 2^64.
inline int SignOfProductDifference(Int128 x1, std::int64_t y1, Int128 x2, std::int64_t y2) {
  const Int128 two32 = static_cast<Int128>(1) << 32;
  const Int128 two64 = two32 * two32;
  // x = hi 2^64 + lh 2^32 + ll with lh, ll in [0, 2^32): every partial product
  // stays below 2^100 in magnitude.
  const Int128 hi1 = x1 >> 64, hi2 = x2 >> 64;
  const Int128 lo1 = x1 - hi1 * two64, lo2 = x2 - hi2 * two64;
  const Int128 lh1 = lo1 >> 32, lh2 = lo2 >> 32;
  const Int128 ll1 = lo1 - lh1 * two32, ll2 = lo2 - lh2 * two32;
  Int128 high = hi1 * y1 - hi2 * y2;  // units of 2^64
  Int128 mid = lh1 * y1 - lh2 * y2;   // units of 2^32
  Int128 low = ll1 * y1 - ll2 * y2;   // units of 1
  // Carry so that mid and low end in [0, 2^32); the sign is then high's, or
  // positive when only mid or low remain.
  Int128 carry = low >> 32;
  low -= carry * two32;
  mid += carry;
  carry = mid >> 32;
  mid -= carry * two32;
  high += carry;
  if (high != 0) return SignOf(high);
  return (mid != 0 || low != 0) ? 1 : 0;
}

}  // namespace KVXPolyGridPredicates
