/*
 * Computes the signs of orientation determinants, and snaps and orders the coordinates they work
 * on. An orientation is first evaluated in plain doubles against a bound on its rounding error,
 * and a result too close to zero is worked out again exactly. In 3D that second stage uses
 * integers when there is a grid and the points lie on it, expansions otherwise; in 2D it uses
 * expansions in both modes. The vertical-ray comparison has no filter of its own and goes straight
 * to integers or expansions. The constructors set the mode and the grid values together, and the
 * other methods only read them.
 */
#include "KVXPolyExactArithmetic.h"

#include <cfloat>
#include <cmath>

#include "internal/KVXPolyExpansion.h"
#include "internal/KVXPolyGridPredicates.h"

namespace {

using namespace KVXPolyExpansion;
namespace GP = KVXPolyGridPredicates;

// Half the spacing of doubles just above 1, hence the largest relative error of one rounded
// operation.
constexpr double kEpsilon = 0x1p-53;
// Error bounds of the first, floating-point stage (Shewchuk, "Adaptive
// precision floating-point arithmetic and fast robust geometric predicates").
constexpr double kOrient2DBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kOrient3DBound = (7.0 + 56.0 * kEpsilon) * kEpsilon;

inline int SignOf(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

bool AllFinite(std::initializer_list<double> iValues) {
  for (double v : iValues)
    if (!std::isfinite(v)) return false;
  return true;
}

// Exact sign of (ax - cx)(by - cy) - (ay - cy)(bx - cx), i.e. of (b - a) x (c - a).
int Orient2DExact(double ax, double ay, double bx, double by, double cx, double cy) {
  if (!AllFinite({ax, ay, bx, by, cx, cy})) return 0;
  const Exp<2> acx = Difference(ax, cx), bcx = Difference(bx, cx);
  const Exp<2> acy = Difference(ay, cy), bcy = Difference(by, cy);
  if (acx.n == 1 && bcx.n == 1 && acy.n == 1 && bcy.n == 1) {
    // The differences are exact doubles: two products suffice.
    const Exp<4> det = Product(acx.c[0], bcy.c[0]) - Product(acy.c[0], bcx.c[0]);
    return det.GetSign();
  }
  // A product of two differences has up to 2 x 2 x 2 = 8 components, so the two products together
  // need 16.
  const Exp<16> det = acx * bcy - acy * bcx;
  return det.GetSign();
}

int Orient2DFiltered(double ax, double ay, double bx, double by, double cx, double cy) {
  const double detLeft = (ax - cx) * (by - cy);
  const double detRight = (ay - cy) * (bx - cx);
  const double det = detLeft - detRight;
  double detSum;
  if (detLeft > 0.0) {
    // With a product on the right that is zero or of opposite sign nothing cancels in the
    // subtraction, so the sign needs no bound.
    if (detRight <= 0.0) return SignOf(det);
    detSum = detLeft + detRight;
  } else if (detLeft < 0.0) {
    if (detRight >= 0.0) return SignOf(det);
    detSum = -detLeft - detRight;
  } else {
    // detLeft is exactly 0 (a difference is 0), so det = -detRight has the
    // right sign, unless a NaN came in.
    if (det == det) return SignOf(det);
    return Orient2DExact(ax, ay, bx, by, cx, cy);
  }
  // Both products have the same sign here, so detSum adds their magnitudes. For a = (2, 2), b =
  // (3, 3), c = (0, 0) both are 6, det is 0 and the bound about 4e-15, so the exact stage decides
  // and gives 0. A NaN fails both comparisons and ends there too.
  const double bound = kOrient2DBound * detSum;
  if (det >= bound || -det >= bound) return SignOf(det);
  return Orient2DExact(ax, ay, bx, by, cx, cy);
}

// Exact sign of det(a - d, b - d, c - d).
int Orient3DExactReferenceD(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c,
                            const KVXMathPoint& d) {
  if (!AllFinite({a.GetX(), a.GetY(), a.GetZ(), b.GetX(), b.GetY(), b.GetZ(), c.GetX(), c.GetY(), c.GetZ(),
                  d.GetX(), d.GetY(), d.GetZ()}))
    return 0;
  const Exp<2> adx = Difference(a.GetX(), d.GetX()), bdx = Difference(b.GetX(), d.GetX()),
               cdx = Difference(c.GetX(), d.GetX());
  const Exp<2> ady = Difference(a.GetY(), d.GetY()), bdy = Difference(b.GetY(), d.GetY()),
               cdy = Difference(c.GetY(), d.GetY());
  const Exp<2> adz = Difference(a.GetZ(), d.GetZ()), bdz = Difference(b.GetZ(), d.GetZ()),
               cdz = Difference(c.GetZ(), d.GetZ());
  const bool exactDifferences = adx.n == 1 && bdx.n == 1 && cdx.n == 1 && ady.n == 1 && bdy.n == 1 &&
                                cdy.n == 1 && adz.n == 1 && bdz.n == 1 && cdz.n == 1;
  if (exactDifferences) {
    // Flat regions and grid-like data end here: 24 components at most.
    const Exp<4> bc = Product(bdx.c[0], cdy.c[0]) - Product(cdx.c[0], bdy.c[0]);
    const Exp<4> ca = Product(cdx.c[0], ady.c[0]) - Product(adx.c[0], cdy.c[0]);
    const Exp<4> ab = Product(adx.c[0], bdy.c[0]) - Product(bdx.c[0], ady.c[0]);
    const Exp<24> det = (bc * adz.c[0] + ca * bdz.c[0]) + ab * cdz.c[0];
    return det.GetSign();
  }
  const Exp<16> bc = bdx * cdy - cdx * bdy;
  const Exp<16> ca = cdx * ady - adx * cdy;
  const Exp<16> ab = adx * bdy - bdx * ady;
  // Each of the three terms has up to 2 x 2 x 16 = 64 components, which makes 192.
  const Exp<192> det = (adz * bc + bdz * ca) + cdz * ab;
  return det.GetSign();
}

// Sign of det(a - d, b - d, c - d) = -((b - a) x (c - a)) . (d - a) when the
// floating-point evaluation is certain of it; 2 when it is not.
int Orient3DFilterReferenceD(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c,
                             const KVXMathPoint& d) {
  const double adx = a.GetX() - d.GetX(), bdx = b.GetX() - d.GetX(), cdx = c.GetX() - d.GetX();
  const double ady = a.GetY() - d.GetY(), bdy = b.GetY() - d.GetY(), cdy = c.GetY() - d.GetY();
  const double adz = a.GetZ() - d.GetZ(), bdz = b.GetZ() - d.GetZ(), cdz = c.GetZ() - d.GetZ();
  const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
  const double cdxady = cdx * ady, adxcdy = adx * cdy;
  const double adxbdy = adx * bdy, bdxady = bdx * ady;
  const double det = adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
  // The sum of det with every product taken by magnitude: terms that cancel in det still count in
  // full here, as their rounding errors do not cancel with them.
  const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * std::fabs(adz) +
                           (std::fabs(cdxady) + std::fabs(adxcdy)) * std::fabs(bdz) +
                           (std::fabs(adxbdy) + std::fabs(bdxady)) * std::fabs(cdz);
  const double bound = kOrient3DBound * permanent;
  // The comparison is strict, so a det of 0 never passes: coplanar points go on to the exact
  // stage, and 0 is not among the values returned here.
  if (det > bound || -det > bound) return SignOf(det);
  return 2;
}

// Exact ((b - a) x (c - a)) . (d - a) and (b - a) x (c - a) . z as expansions,
// for the rare comparisons whose products need more than 128 bits off the grid.
DynExp Orient3DExpansion(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c,
                         const KVXMathPoint& d) {
  // The differences are taken from a, not from d as in the filter, so the value already has the
  // sign of Orientation3D and needs no negation.
  const Exp<2> ux = Difference(b.GetX(), a.GetX()), uy = Difference(b.GetY(), a.GetY()),
               uz = Difference(b.GetZ(), a.GetZ());
  const Exp<2> vx = Difference(c.GetX(), a.GetX()), vy = Difference(c.GetY(), a.GetY()),
               vz = Difference(c.GetZ(), a.GetZ());
  const Exp<2> wx = Difference(d.GetX(), a.GetX()), wy = Difference(d.GetY(), a.GetY()),
               wz = Difference(d.GetZ(), a.GetZ());
  const Exp<16> nx = uy * vz - uz * vy;
  const Exp<16> ny = uz * vx - ux * vz;
  const Exp<16> nz = ux * vy - uy * vx;
  const Exp<192> det = (nx * wx + ny * wy) + nz * wz;
  return DynExp(det);
}

DynExp Orient2DExpansion(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c) {
  const Exp<2> ux = Difference(b.GetX(), a.GetX()), uy = Difference(b.GetY(), a.GetY());
  const Exp<2> vx = Difference(c.GetX(), a.GetX()), vy = Difference(c.GetY(), a.GetY());
  const Exp<16> det = ux * vy - uy * vx;
  return DynExp(det);
}

inline int Compare(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

// Any mode other than GridMode becomes FloatingMode, in which the step, its inverse and the
// exponent keep their initial 0.
KVXPolyExactArithmetic::KVXPolyExactArithmetic(int iMode) : _mode(iMode == GridMode ? GridMode : FloatingMode) {
  if (_mode == GridMode) {
    _step = 1.0;
    _inverseStep = 1.0;
    _maximum = std::ldexp(1.0f, GridBits);
  } else {
    _maximum = FLT_MAX;
  }
}

KVXPolyExactArithmetic::KVXPolyExactArithmetic(int iMode, int iStepExponent) : KVXPolyExactArithmetic(iMode) {
  if (_mode != GridMode) return;
  _exponent = iStepExponent < MinStepExponent ? MinStepExponent
                                              : (iStepExponent > MaxStepExponent ? MaxStepExponent : iStepExponent);
  // Exponent -3 gives a step of 0.125, an inverse of 8 and a maximum of 2^21 = 2097152. As both
  // factors are powers of two, multiplying by the inverse stands for a division by the step
  // without adding a rounding of its own.
  _step = std::ldexp(1.0, _exponent);
  _inverseStep = std::ldexp(1.0, -_exponent);
  _maximum = static_cast<float>(std::ldexp(1.0, _exponent + GridBits));
}

void KVXPolyExactArithmetic::Grid(float& ioValue) const {
  double v = ioValue;
  Grid(v);
  // Nothing is lost in the cast: a snapped value is a multiple of the step by at most 2^24, which
  // a float holds, and without a grid the value is the float that came in.
  ioValue = static_cast<float>(v);
}

void KVXPolyExactArithmetic::Normalize(KVXMathPoint2D& ioPoint) const {
  double x = ioPoint.GetX(), y = ioPoint.GetY();
  Grid(x);
  Grid(y);
  ioPoint.SetCoord(x, y);
}

bool KVXPolyExactArithmetic::IsOnGrid(double iValue) const {
  if (_mode != GridMode) return false;
  // Written as a negated comparison so that a NaN is rejected as well.
  if (!(std::fabs(iValue) <= static_cast<double>(_maximum))) return false;
  double snapped = iValue;
  Grid(snapped);
  // On the grid of step 1, 2.5 snaps to 2 and is refused, while 3 comes back as 3. A negative zero
  // compares equal to the 0 it snaps to and is accepted.
  return snapped == iValue;
}

bool KVXPolyExactArithmetic::IsOnGrid(const KVXMathPoint& iPoint) const {
  return IsOnGrid(iPoint.GetX()) && IsOnGrid(iPoint.GetY()) && IsOnGrid(iPoint.GetZ());
}

int KVXPolyExactArithmetic::Orientation3D(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c,
                                          const KVXMathPoint& d) const {
  // The filter decides almost every case at the cost of a plain determinant;
  // what it leaves goes to integers on the grid, to expansions off it.
  const int filtered = Orient3DFilterReferenceD(a, b, c, d);
  // The filter's determinant is taken relative to d and has the opposite sign. For a = (0, 0, 0),
  // b = (1, 0, 0), c = (0, 1, 0), d = (0, 0, 1) it is -1, and the answer is 1: d lies above.
  if (filtered != 2) return -filtered;
  if (_mode == GridMode) {
    // One point off the grid sends all four to the expansions. The conversion accepts up to 2^26
    // steps, so points somewhat beyond the maximum can still be decided in integers.
    std::int64_t ka[3], kb[3], kc[3], kd[3];
    if (GetGridCoordinates(a, ka) && GetGridCoordinates(b, kb) && GetGridCoordinates(c, kc) &&
        GetGridCoordinates(d, kd))
      return GP::Orient3D(ka, kb, kc, kd);
  }
  return -Orient3DExactReferenceD(a, b, c, d);
}

int KVXPolyExactArithmetic::Orientation2D(const KVXMathPoint2D& a, const KVXMathPoint2D& b,
                                          const KVXMathPoint2D& c) const {
  return Orient2DFiltered(a.GetX(), a.GetY(), b.GetX(), b.GetY(), c.GetX(), c.GetY());
}

int KVXPolyExactArithmetic::Orientation2D(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c) const {
  return Orient2DFiltered(a.GetX(), a.GetY(), b.GetX(), b.GetY(), c.GetX(), c.GetY());
}

bool KVXPolyExactArithmetic::AreColinear(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c) const {
  // The cross product vanishes exactly when its three components do.
  return Orient2DFiltered(a.GetX(), a.GetY(), b.GetX(), b.GetY(), c.GetX(), c.GetY()) == 0 &&
         Orient2DFiltered(a.GetY(), a.GetZ(), b.GetY(), b.GetZ(), c.GetY(), c.GetZ()) == 0 &&
         Orient2DFiltered(a.GetZ(), a.GetX(), b.GetZ(), b.GetX(), c.GetZ(), c.GetX()) == 0;
}

bool KVXPolyExactArithmetic::AreColinear(const KVXMathPoint2D& a, const KVXMathPoint2D& b,
                                         const KVXMathPoint2D& c) const {
  return Orientation2D(a, b, c) == 0;
}

// Compares exactly, without a tolerance; y matters only when x is equal, so (1, 5) comes before
// (2, 0).
int KVXPolyExactArithmetic::CompareLeftRight(const KVXMathPoint2D& a, const KVXMathPoint2D& b) const {
  const int cx = Compare(a.GetX(), b.GetX());
  return cx != 0 ? cx : Compare(a.GetY(), b.GetY());
}

int KVXPolyExactArithmetic::CompareLeftRight(const KVXMathPoint& a, const KVXMathPoint& b) const {
  const int cx = Compare(a.GetX(), b.GetX());
  if (cx != 0) return cx;
  const int cy = Compare(a.GetY(), b.GetY());
  return cy != 0 ? cy : Compare(a.GetZ(), b.GetZ());
}

int KVXPolyExactArithmetic::CompareTrianglesAlongVerticalRay(const KVXMathPoint& p, const KVXMathPoint iFirst[3],
                                                             const KVXMathPoint iSecond[3]) const {
  // With o3 = Orientation3D(t, p) and o2 = Orientation2D(t) as values,
  // p.z - height(t) = o3 / o2, so height(second) - height(first) has the sign
  // of (o3(first) o2(second) - o3(second) o2(first)) o2(first) o2(second).
  const int s1 = Orientation2D(iFirst[0], iFirst[1], iFirst[2]);
  const int s2 = Orientation2D(iSecond[0], iSecond[1], iSecond[2]);
  // A plane seen edge-on has no single height at p, and its o2 of 0 could not be divided by.
  if (s1 == 0 || s2 == 0) return 0;
  if (_mode == GridMode) {
    std::int64_t kp[3], f[3][3], s[3][3];
    bool onGrid = GetGridCoordinates(p, kp);
    for (int i = 0; i < 3 && onGrid; ++i) onGrid = GetGridCoordinates(iFirst[i], f[i]) && GetGridCoordinates(iSecond[i], s[i]);
    if (onGrid) {
      const GP::Int128 o3f = GP::Orient3DValue(f[0], f[1], f[2], kp);
      const GP::Int128 o3s = GP::Orient3DValue(s[0], s[1], s[2], kp);
      const std::int64_t o2f = GP::Orient2DValue(f[0], f[1], f[2], 0, 1);
      const std::int64_t o2s = GP::Orient2DValue(s[0], s[1], s[2], 0, 1);
      // With coordinates up to 2^26 steps an o3 can reach 2^82 and an o2 2^54, so a product may
      // need more than 128 bits and is not formed here. Multiplying by s1 and s2 makes up for the
      // signs of the two divisors.
      return GP::SignOfProductDifference(o3f, o2s, o3s, o2f) * s1 * s2;
    }
  }
  // The orientations above looked only at x and y of the triangles, so their z and the whole of p
  // are still unchecked.
  for (const KVXMathPoint* q : {&p, &iFirst[0], &iFirst[1], &iFirst[2], &iSecond[0], &iSecond[1], &iSecond[2]})
    if (!AllFinite({q->GetX(), q->GetY(), q->GetZ()})) return 0;
  const DynExp o3f = Orient3DExpansion(iFirst[0], iFirst[1], iFirst[2], p);
  const DynExp o3s = Orient3DExpansion(iSecond[0], iSecond[1], iSecond[2], p);
  const DynExp o2f = Orient2DExpansion(iFirst[0], iFirst[1], iFirst[2]);
  const DynExp o2s = Orient2DExpansion(iSecond[0], iSecond[1], iSecond[2]);
  // Take p at z = 10, a first triangle at height 0 with o2 = 1 and a second at height 4,
  // clockwise, with o2 = -1. Then o3 is 10 and -6, the difference is -10 + 6 = -4, and s1 s2 = -1
  // turns it into 1: the second is higher.
  return (o3f * o2s - o3s * o2f).GetSign() * s1 * s2;
}
