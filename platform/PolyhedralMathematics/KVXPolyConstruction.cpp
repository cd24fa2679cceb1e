/*
 * Builds the point where a segment's line meets another line, a triangle's plane or a plane given
 * by origin and normal, and clamps points to a box. Each construction finds the position along a
 * to b as a fraction num / den and divides only at the end, rounding each coordinate once, to odd.
 * Inputs that fit a common grid of 26 bits go through integers; the rest take the slower
 * expansions. KVX_S_FALSE still delivers a point, but one outside a segment or, for two lines, one
 * where they do not truly meet; KVX_E_FAIL leaves the output untouched.
 */
#include "KVXPolyConstruction.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "internal/KVXPolyExpansion.h"
#include "internal/KVXPolyGridPredicates.h"

namespace {

using KVXPolyExpansion::DynExp;
using Int128 = __int128;
using UInt128 = unsigned __int128;

// ---------------------------------------------------------------------------
// Rounding to odd.

int BitLength(UInt128 v) {
  // The halves are tested separately because __builtin_clzll is undefined for 0.
  const std::uint64_t hi = static_cast<std::uint64_t>(v >> 64);
  if (hi) return 128 - __builtin_clzll(hi);
  const std::uint64_t lo = static_cast<std::uint64_t>(v);
  return lo ? 64 - __builtin_clzll(lo) : 0;
}

// (q + a fraction that is 0 exactly when !sticky) 2^e, rounded to odd.
double ToOddDouble(UInt128 q, bool sticky, int e, bool negative) {
  const int bits = BitLength(q);
  if (bits > 53) {
    const int drop = bits - 53;
    // Bits about to be shifted out must be remembered, or an inexact value would pass for an exact
    // one.
    if (q & ((static_cast<UInt128>(1) << drop) - 1)) sticky = true;
    q >>= drop;
    e += drop;
  }
  // An inexact result ends in an odd bit. 2^53 + 1 has 54 bits: the dropped 1 sets sticky, q
  // becomes 2^52 + 1, and the result is 2^53 + 2, the odd one of the two neighbours. A sticky q
  // must therefore arrive with at least 53 bits, or the bit set here would weigh more than one
  // last place.
  if (sticky) q |= 1;
  const double v = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(q)), e);
  return negative ? -v : v;
}

// num / den 2^e rounded to odd, den != 0. The quotient is developed to at
// least 56 significant bits unless it is exact.
double RoundQuotientToOdd(Int128 num, Int128 den, int e) {
  if (num == 0) return 0.0;
  // The sign is set aside so that the division truncates magnitudes and the remainder only means
  // "a little more".
  const bool negative = (num < 0) != (den < 0);
  const UInt128 n = num < 0 ? static_cast<UInt128>(-num) : static_cast<UInt128>(num);
  const UInt128 d = den < 0 ? static_cast<UInt128>(-den) : static_cast<UInt128>(den);
  UInt128 q = n / d, r = n % d;
  const int dBits = BitLength(d);
  // Each pass appends s quotient bits taken from the remainder. For 1 / 3, s = 57 and q =
  // floor(2^57 / 3), which has 56 bits; aiming at 57 allows for that lost bit.
  while (r != 0 && BitLength(q) < 56) {
    int s = 57 - BitLength(q);
    // The remainder is below den, so this cap keeps the shifted value under 2^127. It needs den
    // shorter than 127 bits, since s would otherwise reach 0 and the loop would stop advancing.
    if (s > 127 - dBits) s = 127 - dBits;
    const UInt128 shifted = r << s;
    q = (q << s) + shifted / d;
    r = shifted % d;
    e -= s;
  }
  return ToOddDouble(q, r != 0, e, negative);
}

bool IsOdd(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 1u) != 0;
}

// n / d rounded to odd, on expansions (d != 0): start from the floating
// quotient and walk to the two doubles around the exact value.
double RoundQuotientToOdd(const DynExp& n, const DynExp& d) {
  if (n.GetSign() == 0) return 0.0;
  const int sd = d.GetSign();
  const double q = n.GetEstimate() / d.GetEstimate();
  // A non-finite quotient is handed back as it is; PointOnSegment turns it into a failure.
  if (!std::isfinite(q)) return q;
  auto side = [&](double c) { return (n - d * c).GetSign() * sd; };  // sign of n / d - c
  const double inf = std::numeric_limits<double>::infinity();
  const int s = side(q);
  // A quotient that is itself a double is returned unchanged, even when its last bit is even.
  if (s == 0) return q;
  double lo = q, hi = q;
  bool bracketed = false;
  if (s > 0) {
    hi = std::nextafter(q, inf);
    // The estimate is expected close to the exact value, so the walk is limited to 64 doubles;
    // without a bracket by then, the estimate itself is returned.
    for (int i = 0; i < 64 && std::isfinite(hi); ++i) {
      const int sh = side(hi);
      if (sh == 0) return hi;
      if (sh < 0) {
        bracketed = true;
        break;
      }
      lo = hi;
      hi = std::nextafter(hi, inf);
    }
  } else {
    lo = std::nextafter(q, -inf);
    for (int i = 0; i < 64 && std::isfinite(lo); ++i) {
      const int sl = side(lo);
      if (sl == 0) return lo;
      if (sl > 0) {
        bracketed = true;
        break;
      }
      hi = lo;
      lo = std::nextafter(lo, -inf);
    }
  }
  if (!bracketed) return q;
  // Neighbouring doubles have consecutive bit patterns, so exactly one of the two is odd.
  return IsOdd(lo) ? lo : hi;
}

// ---------------------------------------------------------------------------
// Inputs as integers of one power-of-two scale.

// Every value = k[i] 2^oExponent with |k[i]| < 2^26; false when the values
// span more bits than that or one is not finite.
bool ToScaledIntegers(const double* iValues, int iCount, std::int64_t* oK, int& oExponent) {
  int low = INT_MAX, high = INT_MIN;
  for (int i = 0; i < iCount; ++i) {
    const double x = iValues[i];
    if (!std::isfinite(x)) return false;
    if (x == 0.0) continue;
    int e = 0;
    const double f = std::frexp(std::fabs(x), &e);  // x = f 2^e, f in [0.5, 1)
    const std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(f, 53));
    // Exponent of the lowest set bit. 1.5 is 0.75 * 2^1 and m = 3 * 2^51, giving 1 - 53 + 51 = -1.
    // Together with 4, whose e is 3, the span is 4 bits and the integers are 3 and 8 in units of
    // 2^-1.
    const int lowest = e - 53 + __builtin_ctzll(m);
    if (lowest < low) low = lowest;
    if (e > high) high = e;
  }
  // All values are zero: any scale fits, and 0 avoids shifting by INT_MAX.
  if (low == INT_MAX) low = high = 0;
  if (high - low > 26) return false;
  for (int i = 0; i < iCount; ++i) oK[i] = static_cast<std::int64_t>(std::ldexp(iValues[i], -low));
  oExponent = low;
  return true;
}

void PointValues(const KVXMathPoint& p, double* o) {
  o[0] = p.GetX();
  o[1] = p.GetY();
  o[2] = p.GetZ();
}

// 0 <= num / den <= 1.
bool IsUnitFraction(Int128 num, Int128 den) {
  // Making den positive allows the range to be checked without dividing. Both ends count as
  // inside.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  return num >= 0 && num <= den;
}
bool IsUnitFraction(const DynExp& num, const DynExp& den) {
  // Multiplying by the sign of den has the same effect as making it positive.
  const int sd = den.GetSign();
  return num.GetSign() * sd >= 0 && (den - num).GetSign() * sd >= 0;
}

// a + (b - a) num / den, coordinates in units of 2^e.
void PointOnSegment(const std::int64_t* a, const std::int64_t* b, Int128 num, Int128 den, int e, KVXMathPoint& oPoint) {
  // Putting everything over den leaves one quotient, hence one rounding, per coordinate: a = 2, b
  // = 5 and 1 / 3 give (2 * 3 + 3 * 1) / 3 = 3 exactly.
  double x[3];
  for (int i = 0; i < 3; ++i)
    x[i] = RoundQuotientToOdd(static_cast<Int128>(a[i]) * den + static_cast<Int128>(b[i] - a[i]) * num, den, e);
  oPoint.SetCoord(x[0], x[1], x[2]);
}

// ---------------------------------------------------------------------------
// Expansion vectors for inputs that are not integers of one scale.

struct V3 {
  DynExp c[3];
};

V3 Sub(const KVXMathPoint& p, const KVXMathPoint& q) {
  V3 v;
  for (int i = 0; i < 3; ++i) v.c[i] = DynExp(KVXPolyExpansion::Difference(p[i], q[i]));
  return v;
}
V3 Cross(const V3& u, const V3& v) {
  V3 w;
  w.c[0] = u.c[1] * v.c[2] - u.c[2] * v.c[1];
  w.c[1] = u.c[2] * v.c[0] - u.c[0] * v.c[2];
  w.c[2] = u.c[0] * v.c[1] - u.c[1] * v.c[0];
  return w;
}
DynExp Dot(const V3& u, const V3& v) { return u.c[0] * v.c[0] + u.c[1] * v.c[1] + u.c[2] * v.c[2]; }

bool PointOnSegment(const KVXMathPoint& a, const KVXMathPoint& b, const DynExp& num, const DynExp& den,
                    KVXMathPoint& oPoint) {
  double x[3];
  for (int i = 0; i < 3; ++i) {
    const DynExp ai(a[i]);
    const DynExp di(KVXPolyExpansion::Difference(b[i], a[i]));
    x[i] = RoundQuotientToOdd(ai * den + di * num, den);
    // Unlike the integer version this one can fail, and it does so before oPoint is written.
    if (!std::isfinite(x[i])) return false;
  }
  oPoint.SetCoord(x[0], x[1], x[2]);
  return true;
}

bool AllFinite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

KVXResult KVXPolyConstruction::ConstructIntersection(const KVXMathPoint& a, const KVXMathPoint& b,
                                                     const KVXMathPoint& c, const KVXMathPoint& d,
                                                     KVXMathPoint& oPoint) {
  // a + s (b - a) = c + t (d - c) gives, on a component k of n = (b - a) x (d - c),
  // s = ((c - a) x (d - c))_k / n_k and t = ((c - a) x (b - a))_k / n_k.
  double v[12];
  PointValues(a, v);
  PointValues(b, v + 3);
  PointValues(c, v + 6);
  PointValues(d, v + 9);
  // ToScaledIntegers also refuses non-finite values, but its refusal leads to the expansions, so
  // they have to be stopped here.
  if (!AllFinite(v, 12)) return KVX_E_FAIL;
  std::int64_t k[12];
  int e = 0;
  // With coordinates below 2^26, differences stay below 2^27 and cross product components below
  // 2^55, which fits 64 bits; the products with den in PointOnSegment need 128.
  if (ToScaledIntegers(v, 12, k, e)) {
    const std::int64_t *ka = k, *kb = k + 3, *kc = k + 6, *kd = k + 9;
    std::int64_t u[3], w[3], z[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = kb[i] - ka[i];
      w[i] = kd[i] - kc[i];
      z[i] = kc[i] - ka[i];
    }
    auto cross = [](const std::int64_t* p, const std::int64_t* q, int i) {
      const int j = (i + 1) % 3, l = (i + 2) % 3;
      return p[j] * q[l] - p[l] * q[j];
    };
    // The largest component of n is a nonzero divisor whenever there is one. None is left when the
    // lines are parallel or a segment has zero length.
    int axis = -1;
    std::int64_t best = 0;
    for (int i = 0; i < 3; ++i) {
      const std::int64_t n = cross(u, w, i);
      if ((n < 0 ? -n : n) > best) {
        best = n < 0 ? -n : n;
        axis = i;
      }
    }
    if (axis < 0) return KVX_E_FAIL;
    const Int128 den = cross(u, w, axis);
    const Int128 s = cross(z, w, axis);
    const Int128 t = cross(z, u, axis);
    // For a = (0,0,0), b = (4,0,0), c = (1,-1,0), d = (1,1,0), axis 2 gives den = 8, s = 2 and t =
    // 4: the point lies a quarter along a to b, at (1,0,0), and halfway along c to d.
    PointOnSegment(ka, kb, s, den, e, oPoint);
    // Skew lines also have a nonzero n. Their point lies on line ab, where the two lines cross
    // when seen along the chosen axis, and the result is KVX_S_FALSE.
    const bool coplanar = KVXPolyGridPredicates::Orient3D(ka, kb, kc, kd) == 0;
    return coplanar && IsUnitFraction(s, den) && IsUnitFraction(t, den) ? KVX_S_OK : KVX_S_FALSE;
  }
  const V3 u = Sub(b, a), w = Sub(d, c), z = Sub(c, a);
  const V3 n = Cross(u, w);
  int axis = -1;
  // Exact signs decide which components qualify, the estimates only rank them. Starting below 0
  // lets a nonzero component win even if its estimate is 0.
  double best = -1.0;
  for (int i = 0; i < 3; ++i) {
    const double m = std::fabs(n.c[i].GetEstimate());
    if (n.c[i].GetSign() != 0 && m > best) {
      best = m;
      axis = i;
    }
  }
  if (axis < 0) return KVX_E_FAIL;
  const DynExp& den = n.c[axis];
  const DynExp s = Cross(z, w).c[axis];
  const DynExp t = Cross(z, u).c[axis];
  KVXMathPoint point;
  if (!PointOnSegment(a, b, s, den, point)) return KVX_E_FAIL;
  oPoint = point;
  const bool coplanar = Dot(Cross(u, Sub(c, a)), Sub(d, a)).GetSign() == 0;
  return coplanar && IsUnitFraction(s, den) && IsUnitFraction(t, den) ? KVX_S_OK : KVX_S_FALSE;
}

KVXResult KVXPolyConstruction::ConstructIntersection(const KVXMathPoint& a, const KVXMathPoint& b,
                                                     const KVXMathPoint& p, const KVXMathPoint& q,
                                                     const KVXMathPoint& r, KVXMathPoint& oPoint) {
  // With N = (q - p) x (r - p): a + (b - a) N.(p - a) / N.(b - a).
  double v[15];
  PointValues(a, v);
  PointValues(b, v + 3);
  PointValues(p, v + 6);
  PointValues(q, v + 9);
  PointValues(r, v + 12);
  if (!AllFinite(v, 15)) return KVX_E_FAIL;
  std::int64_t k[15];
  int e = 0;
  if (ToScaledIntegers(v, 15, k, e)) {
    const std::int64_t *ka = k, *kb = k + 3, *kp = k + 6, *kq = k + 9, *kr = k + 12;
    // Signed volumes of a and b against the triangle's plane; they vary linearly along the
    // segment, so the zero lies at -sa / (sb - sa). With sa = -2 and sb = 6 that is 2 / 8, a
    // quarter of the way.
    const Int128 sa = KVXPolyGridPredicates::Orient3DValue(kp, kq, kr, ka);
    const Int128 sb = KVXPolyGridPredicates::Orient3DValue(kp, kq, kr, kb);
    const Int128 den = sb - sa;
    if (den == 0) return KVX_E_FAIL;  // parallel, or a degenerate triangle
    PointOnSegment(ka, kb, -sa, den, e, oPoint);
    // KVX_S_OK means that the segment reaches the triangle's plane; whether the point falls inside
    // the triangle is not tested.
    return IsUnitFraction(-sa, den) ? KVX_S_OK : KVX_S_FALSE;
  }
  const V3 normal = Cross(Sub(q, p), Sub(r, p));
  const DynExp num = Dot(normal, Sub(p, a));
  const DynExp den = Dot(normal, Sub(b, a));
  if (den.GetSign() == 0) return KVX_E_FAIL;
  KVXMathPoint point;
  if (!PointOnSegment(a, b, num, den, point)) return KVX_E_FAIL;
  oPoint = point;
  return IsUnitFraction(num, den) ? KVX_S_OK : KVX_S_FALSE;
}

KVXResult KVXPolyConstruction::ConstructIntersection(const KVXMathPoint& a, const KVXMathPoint& b,
                                                     const KVXMathPoint& iOrigin, const KVXMathVector& iNormal,
                                                     KVXMathPoint& oPoint) {
  // a + (b - a) n.(o - a) / n.(b - a); the normal has its own scale.
  double v[9], nv[3] = {iNormal.GetX(), iNormal.GetY(), iNormal.GetZ()};
  PointValues(a, v);
  PointValues(b, v + 3);
  PointValues(iOrigin, v + 6);
  if (!AllFinite(v, 9) || !AllFinite(nv, 3)) return KVX_E_FAIL;
  std::int64_t k[9], kn[3];
  int e = 0, en = 0;
  // The scale of the normal multiplies num and den alike and cancels, so en is not needed
  // afterwards. Scaling it apart keeps a normal of very different magnitude from forcing the
  // expansions.
  if (ToScaledIntegers(v, 9, k, e) && ToScaledIntegers(nv, 3, kn, en)) {
    const std::int64_t *ka = k, *kb = k + 3, *ko = k + 6;
    Int128 num = 0, den = 0;
    for (int i = 0; i < 3; ++i) {
      num += static_cast<Int128>(kn[i]) * (ko[i] - ka[i]);
      den += static_cast<Int128>(kn[i]) * (kb[i] - ka[i]);
    }
    // Zero for a segment parallel to the plane, even one lying in it, and for a zero-length
    // segment or a zero normal.
    if (den == 0) return KVX_E_FAIL;
    PointOnSegment(ka, kb, num, den, e, oPoint);
    return IsUnitFraction(num, den) ? KVX_S_OK : KVX_S_FALSE;
  }
  V3 n;
  for (int i = 0; i < 3; ++i) n.c[i] = DynExp(nv[i]);
  const DynExp num = Dot(n, Sub(iOrigin, a));
  const DynExp den = Dot(n, Sub(b, a));
  if (den.GetSign() == 0) return KVX_E_FAIL;
  KVXMathPoint point;
  if (!PointOnSegment(a, b, num, den, point)) return KVX_E_FAIL;
  oPoint = point;
  return IsUnitFraction(num, den) ? KVX_S_OK : KVX_S_FALSE;
}

KVXResult KVXPolyConstruction::ProjectToBoundingBox(const KVXMathBox& iBox, KVXMathPoint& ioPoint) {
  if (iBox.IsEmpty()) return KVX_E_FAIL;
  double c[3];
  // Clamping each axis on its own gives the nearest point of the box; a point already inside keeps
  // its coordinates.
  for (int a = 0; a < 3; ++a) {
    c[a] = ioPoint[a];
    if (c[a] < iBox.GetMin()[a]) c[a] = iBox.GetMin()[a];
    if (c[a] > iBox.GetMax()[a]) c[a] = iBox.GetMax()[a];
  }
  ioPoint.SetCoord(c[0], c[1], c[2]);
  return KVX_S_OK;
}
