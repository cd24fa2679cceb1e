#pragma once
// The per-triangle tests of the bar collapse's geometric checks, written with
// the header-inline vector arithmetic so that the fan loop makes them in
// place, without calls (and without the platform library's call for the side
// lengths and corner cosines).
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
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

}  // namespace Lanes2

// The answers of NormalTurnsLittle (oNormal) and IsWellShaped (oShaped) for
// two triangles around a vertex moving from iOld to iNew, the first on the
// opposite bar (iEnds[0], iEnds[1]), the second on (iEnds[2], iEnds[3]); the
// shape is that of the new triangle (iNew, iEnds[2k], iEnds[2k + 1]).
inline void TestTwo(const KVXMathPoint& iOld, const KVXMathPoint& iNew, const KVXMathPoint* iEnds,
                    double iMinimumLength, double iMostCosine, bool oNormal[2], bool oShaped[2]) {
  using namespace Lanes2;
  const Vec oldP = Splat(iOld), newP = Splat(iNew);
  const Vec a = Pair(iEnds[0], iEnds[2]), b = Pair(iEnds[1], iEnds[3]);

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

}  // namespace KVXPolyCollapseTriangleShape
