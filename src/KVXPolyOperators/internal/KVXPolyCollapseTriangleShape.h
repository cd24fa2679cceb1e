#pragma once
// The per-triangle tests of the bar collapse's geometric checks, written with
// the header-inline vector arithmetic so that the fan loop makes them in
// place, without calls (and without the platform library's call for the side
// lengths and corner cosines).
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "KVXMathPoint.h"
#include "KVXMathVector.h"

namespace KVXPolyCollapseTriangleShape {

// The normal test refuses a triangle whose normal turns by more than 60
// degrees: the cosine between old and new unit normals below one half.
constexpr double kMinimumNormalCosine = 0.5;

// Whether the triangle (iA, iB) around a vertex keeps its normal within the
// allowed turn when the vertex moves from iOld to iNew.
inline bool NormalTurnsLittle(const KVXMathPoint& iOld, const KVXMathPoint& iNew, const KVXMathPoint& iA,
                              const KVXMathPoint& iB) {
  KVXMathVector before = (iA - iOld).Cross(iB - iOld);
  KVXMathVector after = (iA - iNew).Cross(iB - iNew);
  before.Normalize();
  after.Normalize();
  const double cosine = before.Dot(after);
  // A triangle without area before or after keeps a zero normal (Normalize
  // leaves it as it is): the cosine is 0 and the collapse is refused. Only a
  // NaN, from a corner that is not a number, is taken as no evidence of a turn.
  return !(cosine < kMinimumNormalCosine);
}

// Whether the triangle (iP0, iP1, iP2) has every side at least iMinimumLength
// long and every corner's cosine at most iMostCosine, the side lengths and
// corner cosines worked out as KVXPolyTriangleUtil::
// GetTriangleEdgeLengthsAngleCosines does, operation for operation.
inline bool IsWellShaped(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                         double iMinimumLength, double iMostCosine) {
  const KVXMathVector side0 = iP1 - iP0, side1 = iP2 - iP1, side2 = iP0 - iP2;
  const double length0 = side0.Norm(), length1 = side1.Norm(), length2 = side2.Norm();
  // At a corner the outgoing side and the incoming one, reversed; a corner
  // with a side of no length counts as closed (cosine 1).
  auto cosine = [](const KVXMathVector& iOut, double iOutLength, const KVXMathVector& iIn, double iInLength) {
    const double lengths = iOutLength * iInLength;
    if (!(lengths > 0.0)) return 1.0;
    const double c = -iOut.Dot(iIn) / lengths;
    return c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
  };
  const double cosine0 = cosine(side0, length0, side2, length2);
  const double cosine1 = cosine(side1, length1, side0, length0);
  const double cosine2 = cosine(side2, length2, side1, length1);
  return length0 >= iMinimumLength && length1 >= iMinimumLength && length2 >= iMinimumLength &&
         cosine0 <= iMostCosine && cosine1 <= iMostCosine && cosine2 <= iMostCosine;
}

// Two triangles' tests side by side. Every lane makes the one-triangle
// functions' operations above in their order (no fused or regrouped
// arithmetic; the packed square root and division round each lane as the
// scalar ones do), so each lane's answers are theirs bit for bit.
namespace Lanes2 {

using Lanes = double __attribute__((vector_size(16)));
using Mask = std::int64_t __attribute__((vector_size(16)));

inline Lanes Sqrt(const Lanes& iX) {
#if defined(__SSE2__)
  return reinterpret_cast<Lanes>(_mm_sqrt_pd(reinterpret_cast<__m128d>(iX)));
#else
  return Lanes{std::sqrt(iX[0]), std::sqrt(iX[1])};
#endif
}

// iMask's lanes (all bits set or clear) take iYes, the others iNo.
inline Lanes Select(const Mask& iMask, const Lanes& iYes, const Lanes& iNo) {
  return reinterpret_cast<Lanes>((iMask & reinterpret_cast<Mask>(iYes)) | (~iMask & reinterpret_cast<Mask>(iNo)));
}

struct Vec {
  Lanes x, y, z;
};

inline Vec Sub(const Vec& iA, const Vec& iB) { return {iA.x - iB.x, iA.y - iB.y, iA.z - iB.z}; }
inline Vec Cross(const Vec& iA, const Vec& iB) {
  return {iA.y * iB.z - iA.z * iB.y, iA.z * iB.x - iA.x * iB.z, iA.x * iB.y - iA.y * iB.x};
}
inline Lanes Dot(const Vec& iA, const Vec& iB) { return iA.x * iB.x + iA.y * iB.y + iA.z * iB.z; }
inline Lanes Norm(const Vec& iA) { return Sqrt(iA.x * iA.x + iA.y * iA.y + iA.z * iA.z); }
// KVXMathVector::Normalize: divided by its length when that is above 0; the
// other lanes are divided by 1, which leaves every value as it is.
inline void Normalize(Vec& ioA) {
  const Lanes n = Norm(ioA);
  const Lanes divisor = Select(n > Lanes{0.0, 0.0}, n, Lanes{1.0, 1.0});
  ioA.x /= divisor;
  ioA.y /= divisor;
  ioA.z /= divisor;
}

// c > 1 ? 1 : (c < -1 ? -1 : c), a not-a-number kept.
inline Lanes Clamp(const Lanes& iC) {
  const Lanes one = {1.0, 1.0}, minusOne = {-1.0, -1.0};
#if defined(__SSE2__)
  // minpd (maxpd) answers its second operand unless the first is below
  // (above) it, a NaN included.
  const __m128d below = _mm_min_pd(reinterpret_cast<const __m128d&>(one), reinterpret_cast<const __m128d&>(iC));
  return reinterpret_cast<Lanes>(_mm_max_pd(reinterpret_cast<const __m128d&>(minusOne), below));
#else
  return Select(iC > one, one, Select(iC < minusOne, minusOne, iC));
#endif
}

inline Vec Pair(const KVXMathPoint& iFirst, const KVXMathPoint& iSecond) {
  return {Lanes{iFirst.GetX(), iSecond.GetX()}, Lanes{iFirst.GetY(), iSecond.GetY()},
          Lanes{iFirst.GetZ(), iSecond.GetZ()}};
}
inline Vec Splat(const KVXMathPoint& iP) { return Pair(iP, iP); }

// The two triangles' tests on their corners in lanes: the moving vertex's old
// and new positions and the opposite bar's ends a and b.
inline void TestTwoLanes(const Vec& iOld, const Vec& iNew, const Vec& iA, const Vec& iB, double iMinimumLength,
                         double iMostCosine, bool oNormal[2], bool oShaped[2]) {
  const Vec &oldP = iOld, &newP = iNew, &a = iA, &b = iB;
  Vec before = Cross(Sub(a, oldP), Sub(b, oldP));
  Vec after = Cross(Sub(a, newP), Sub(b, newP));
  Normalize(before);
  Normalize(after);
  const Lanes cosine = Dot(before, after);
  const Mask turnsLittle = ~(cosine < Lanes{kMinimumNormalCosine, kMinimumNormalCosine});

  const Vec side0 = Sub(a, newP), side1 = Sub(b, a), side2 = Sub(newP, b);
  const Lanes length0 = Norm(side0), length1 = Norm(side1), length2 = Norm(side2);
  const Lanes zero = {0.0, 0.0}, one = {1.0, 1.0};
  auto cornerCosine = [&](const Vec& iOut, const Lanes& iOutLength, const Vec& iIn, const Lanes& iInLength) {
    const Lanes lengths = iOutLength * iInLength;
    return Select(lengths > zero, Clamp(-Dot(iOut, iIn) / lengths), one);
  };
  const Lanes cosine0 = cornerCosine(side0, length0, side2, length2);
  const Lanes cosine1 = cornerCosine(side1, length1, side0, length0);
  const Lanes cosine2 = cornerCosine(side2, length2, side1, length1);
  const Lanes minimum = {iMinimumLength, iMinimumLength}, most = {iMostCosine, iMostCosine};
  const Mask shaped = (length0 >= minimum) & (length1 >= minimum) & (length2 >= minimum) & (cosine0 <= most) &
                      (cosine1 <= most) & (cosine2 <= most);
  for (int k = 0; k < 2; ++k) {
    oNormal[k] = turnsLittle[k] != 0;
    oShaped[k] = shaped[k] != 0;
  }
}

inline Lanes Load(const double* iP) {
  Lanes v;
  std::memcpy(&v, iP, sizeof v);
  return v;
}

}  // namespace Lanes2

// The answers of NormalTurnsLittle (oNormal) and IsWellShaped (oShaped) for
// two triangles around a vertex moving from iOld to iNew, the first on the
// opposite bar (iEnds[0], iEnds[1]), the second on (iEnds[2], iEnds[3]); the
// shape is that of the new triangle (iNew, iEnds[2k], iEnds[2k + 1]).
inline void TestTwo(const KVXMathPoint& iOld, const KVXMathPoint& iNew, const KVXMathPoint* iEnds,
                    double iMinimumLength, double iMostCosine, bool oNormal[2], bool oShaped[2]) {
  using namespace Lanes2;
  Lanes2::TestTwoLanes(Splat(iOld), Splat(iNew), Pair(iEnds[0], iEnds[2]), Pair(iEnds[1], iEnds[3]), iMinimumLength,
                       iMostCosine, oNormal, oShaped);
}

// Triangles around moving vertices, one column per coordinate: triangle i's
// moving vertex was at (oldX[i], oldY[i], oldZ[i]), its opposite bar runs
// from a to b.
struct TriangleColumns {
  const double* oldX;
  const double* oldY;
  const double* oldZ;
  const double* aX;
  const double* aY;
  const double* aZ;
  const double* bX;
  const double* bY;
  const double* bZ;
};

// TestTwo for triangles i and i + 1 of iColumns, each around its own moving
// vertex, both moving to iNew; their answers go to oNormal[i], oNormal[i + 1]
// and the same of oShaped.
inline void TestTwoAt(const TriangleColumns& iColumns, int i, const KVXMathPoint& iNew, double iMinimumLength,
                      double iMostCosine, bool* oNormal, bool* oShaped) {
  using namespace Lanes2;
  const Vec oldP = {Load(iColumns.oldX + i), Load(iColumns.oldY + i), Load(iColumns.oldZ + i)};
  const Vec a = {Load(iColumns.aX + i), Load(iColumns.aY + i), Load(iColumns.aZ + i)};
  const Vec b = {Load(iColumns.bX + i), Load(iColumns.bY + i), Load(iColumns.bZ + i)};
  Lanes2::TestTwoLanes(oldP, Splat(iNew), a, b, iMinimumLength, iMostCosine, oNormal + i, oShaped + i);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KVX_COLLAPSE_SHAPE_WIDE 1

namespace Lanes4 {
using Lanes = double __attribute__((vector_size(32)));
using Mask = std::int64_t __attribute__((vector_size(32)));

// Lanes2's helpers in AVX2's encodings, compiled into TestFourAt (always
// inline: a call would pass 32-byte vectors by memory). Arguments by
// reference: 32-byte vectors by value change the calling convention.
#define KVX_COLLAPSE_SHAPE_FOUR __attribute__((target("avx2"), always_inline)) inline
KVX_COLLAPSE_SHAPE_FOUR Lanes Sqrt(const Lanes& iX) {
  return reinterpret_cast<Lanes>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(iX)));
}
KVX_COLLAPSE_SHAPE_FOUR Lanes Select(const Mask& iMask, const Lanes& iYes, const Lanes& iNo) {
  return reinterpret_cast<Lanes>((iMask & reinterpret_cast<Mask>(iYes)) | (~iMask & reinterpret_cast<Mask>(iNo)));
}
// Normalize: divided by the length when that is above 0, else by 1.
KVX_COLLAPSE_SHAPE_FOUR void Normalize(Lanes& ioX, Lanes& ioY, Lanes& ioZ) {
  const Lanes zero = {0.0, 0.0, 0.0, 0.0}, one = {1.0, 1.0, 1.0, 1.0};
  const Lanes length = Sqrt(ioX * ioX + ioY * ioY + ioZ * ioZ);
  const Lanes divisor = Select(length > zero, length, one);
  ioX /= divisor;
  ioY /= divisor;
  ioZ /= divisor;
}
// c > 1 ? 1 : (c < -1 ? -1 : c), a not-a-number kept.
KVX_COLLAPSE_SHAPE_FOUR Lanes Clamp(const Lanes& iC) {
  const __m256d one = _mm256_set1_pd(1.0), minusOne = _mm256_set1_pd(-1.0);
  return reinterpret_cast<Lanes>(_mm256_max_pd(minusOne, _mm256_min_pd(one, reinterpret_cast<__m256d>(iC))));
}
#undef KVX_COLLAPSE_SHAPE_FOUR
}  // namespace Lanes4

// TestTwoAt for triangles i to i + 3 in four lanes, in AVX2's encodings: the
// same operations in the same order as TestTwoLanes, lane by lane (the target
// adds no FMA and contraction is off; the packed square root, division,
// minimum and maximum round and choose as the two-lane ones do), so every
// lane's answers are those of the one-triangle tests.
__attribute__((target("avx2"))) inline void TestFourAt(const TriangleColumns& iColumns, int i,
                                                       const KVXMathPoint& iNew, double iMinimumLength,
                                                       double iMostCosine, bool* oNormal, bool* oShaped) {
  using L = Lanes4::Lanes;
  using M = Lanes4::Mask;
  L ox, oy, oz, ax, ay, az, bx, by, bz;
  std::memcpy(&ox, iColumns.oldX + i, sizeof ox);
  std::memcpy(&oy, iColumns.oldY + i, sizeof oy);
  std::memcpy(&oz, iColumns.oldZ + i, sizeof oz);
  std::memcpy(&ax, iColumns.aX + i, sizeof ax);
  std::memcpy(&ay, iColumns.aY + i, sizeof ay);
  std::memcpy(&az, iColumns.aZ + i, sizeof az);
  std::memcpy(&bx, iColumns.bX + i, sizeof bx);
  std::memcpy(&by, iColumns.bY + i, sizeof by);
  std::memcpy(&bz, iColumns.bZ + i, sizeof bz);
  const double x = iNew.GetX(), y = iNew.GetY(), z = iNew.GetZ();
  const L nx = {x, x, x, x}, ny = {y, y, y, y}, nz = {z, z, z, z};
  using namespace Lanes4;
  const L zero = {0.0, 0.0, 0.0, 0.0}, one = {1.0, 1.0, 1.0, 1.0};
  const L half = {kMinimumNormalCosine, kMinimumNormalCosine, kMinimumNormalCosine, kMinimumNormalCosine};
  // Normals before and after: Cross(Sub(a, p), Sub(b, p)), then Normalize.
  const L pax = ax - ox, pay = ay - oy, paz = az - oz, pbx = bx - ox, pby = by - oy, pbz = bz - oz;
  L beforeX = pay * pbz - paz * pby, beforeY = paz * pbx - pax * pbz, beforeZ = pax * pby - pay * pbx;
  const L qax = ax - nx, qay = ay - ny, qaz = az - nz, qbx = bx - nx, qby = by - ny, qbz = bz - nz;
  L afterX = qay * qbz - qaz * qby, afterY = qaz * qbx - qax * qbz, afterZ = qax * qby - qay * qbx;
  Normalize(beforeX, beforeY, beforeZ);
  Normalize(afterX, afterY, afterZ);
  const L cosine = beforeX * afterX + beforeY * afterY + beforeZ * afterZ;
  const M turnsLittle = ~(cosine < half);

  // The new triangle's sides and corners.
  const L s0x = ax - nx, s0y = ay - ny, s0z = az - nz;
  const L s1x = bx - ax, s1y = by - ay, s1z = bz - az;
  const L s2x = nx - bx, s2y = ny - by, s2z = nz - bz;
  const L length0 = Sqrt(s0x * s0x + s0y * s0y + s0z * s0z);
  const L length1 = Sqrt(s1x * s1x + s1y * s1y + s1z * s1z);
  const L length2 = Sqrt(s2x * s2x + s2y * s2y + s2z * s2z);
  // cornerCosine(out, in): Select(lengths > 0, Clamp(-Dot(out, in) / lengths), 1).
  const L lengths0 = length0 * length2, lengths1 = length1 * length0, lengths2 = length2 * length1;
  const L cosine0 = Select(lengths0 > zero, Clamp(-(s0x * s2x + s0y * s2y + s0z * s2z) / lengths0), one);
  const L cosine1 = Select(lengths1 > zero, Clamp(-(s1x * s0x + s1y * s0y + s1z * s0z) / lengths1), one);
  const L cosine2 = Select(lengths2 > zero, Clamp(-(s2x * s1x + s2y * s1y + s2z * s1z) / lengths2), one);
  const L minimum = {iMinimumLength, iMinimumLength, iMinimumLength, iMinimumLength};
  const L most = {iMostCosine, iMostCosine, iMostCosine, iMostCosine};
  const M shaped = (length0 >= minimum) & (length1 >= minimum) & (length2 >= minimum) & (cosine0 <= most) &
                   (cosine1 <= most) & (cosine2 <= most);
  // Each mask's lanes (all ones or none) as four bools at once: the sign bits,
  // bit k moved to byte k (the shifted copies do not overlap, so the product
  // carries nothing), stored as bytes 1 or 0.
  const unsigned normalBits = static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(turnsLittle)));
  const unsigned shapedBits = static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(shaped)));
  const std::uint32_t normalBytes = (normalBits * 0x204081u) & 0x01010101u;
  const std::uint32_t shapedBytes = (shapedBits * 0x204081u) & 0x01010101u;
  std::memcpy(oNormal + i, &normalBytes, sizeof normalBytes);
  std::memcpy(oShaped + i, &shapedBytes, sizeof shapedBytes);
}

// TestColumns' loop on four lanes; iCount rounded up to a multiple of 4
// triangles must be readable.
__attribute__((target("avx2"), noinline)) inline void TestColumnsFourAtATime(
    const TriangleColumns& iColumns, int iCount, const KVXMathPoint& iNew, double iMinimumLength, double iMostCosine,
    bool* oNormal, bool* oShaped) {
  for (int i = 0; i < iCount; i += 4)
    TestFourAt(iColumns, i, iNew, iMinimumLength, iMostCosine, oNormal, oShaped);
}
#endif

// The normal and shape answers of the first iCount triangles of iColumns,
// all moving to iNew, into oNormal and oShaped: four at a time with iWide on
// a processor with AVX2 (KVXProcessorHasAVX2), else two at a time; the same
// answers either way. The columns must be readable up to iCount rounded up to
// a multiple of 4 (the lanes past iCount answer into oNormal and oShaped too).
inline void TestColumns(const TriangleColumns& iColumns, int iCount, const KVXMathPoint& iNew, double iMinimumLength,
                        double iMostCosine, bool iWide, bool* oNormal, bool* oShaped) {
#if defined(KVX_COLLAPSE_SHAPE_WIDE)
  if (iWide) {
    TestColumnsFourAtATime(iColumns, iCount, iNew, iMinimumLength, iMostCosine, oNormal, oShaped);
    return;
  }
#else
  (void)iWide;
#endif
  for (int i = 0; i < iCount; i += 2) TestTwoAt(iColumns, i, iNew, iMinimumLength, iMostCosine, oNormal, oShaped);
}

}  // namespace KVXPolyCollapseTriangleShape
