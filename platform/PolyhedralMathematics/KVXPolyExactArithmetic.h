#pragma once
// Exact geometric predicates, optionally on a grid.
//
// A grid arithmetic (mode 0) has a power-of-two step h = 2^e. Its grid points
// are the multiples k h with |k| <= 2^24: every grid value is exact as a float
// and as a double, so a value that goes through single precision and back is
// unchanged, and the predicates on grid points are exact in integer
// arithmetic (2D orientation fits 64 bits, 3D orientation fits 128 bits):
// what a floating-point filter cannot decide is decided there. The largest
// accepted coordinate is 2^24 h; Grid clamps beyond it.
//
// A floating arithmetic (mode 2) has no grid: Grid and Normalize leave values
// as they are, and the predicates work on any doubles.
//
// In both modes the predicates give the exact sign for any finite input, on
// the grid or not (a filtered floating-point evaluation, then an exact one on
// expansions when the filter cannot decide). Exactness holds while the
// intermediate products neither overflow nor underflow, that is for
// coordinates of magnitude between about 1e-90 and 1e+90 (and 0). A
// predicate given a NaN or an infinite coordinate answers 0.
//
// The object is small and copyable; the operators that share one arithmetic
// compare it by address.
#include <cstdint>

#include "KVXMathPoint.h"
#include "KVXMathPoint2D.h"

class KVXPolyExactArithmetic {
 public:
  // Modes as a host reads them from GetMode().
  static constexpr int GridMode = 0;
  static constexpr int FloatingMode = 2;
  // Grid coordinates are integers k with |k| <= 2^GridBits.
  static constexpr int GridBits = 24;
  // Range of the step exponent e (step 2^e): every grid value must be a float
  // (2^-149 is the smallest float step, 2^24 2^103 = 2^127 the largest power of
  // two below the float maximum).
  static constexpr int MinStepExponent = -149;
  static constexpr int MaxStepExponent = 103;

  // iMode 0: the grid of step 1 (largest coordinate 2^24). Any other mode:
  // the floating arithmetic (mode 2).
  explicit KVXPolyExactArithmetic(int iMode = FloatingMode);
  // The grid of step 2^iStepExponent; the exponent is clamped to
  // [MinStepExponent, MaxStepExponent].
  KVXPolyExactArithmetic(int iMode, int iStepExponent);

  // 0 for a grid, 2 without one.
  int GetMode() const { return _mode; }
  bool IsGridded() const { return _mode == GridMode; }
  // Grid step (a power of two); 0 without a grid. The booleans' tolerance is
  // three steps.
  double GetGridStep() const { return _step; }
  int GetStepExponent() const { return _exponent; }
  // Largest accepted coordinate magnitude: 2^24 steps on a grid (a float,
  // itself a grid value), the float maximum without a grid.
  float GetMaximumCoordinate() const { return _maximum; }

  // Snaps a coordinate to the nearest grid value (ties to even), clamped to
  // [-maximum, +maximum]. Monotone (a <= b gives Grid(a) <= Grid(b)) and
  // idempotent. A NaN and any value without a grid are left unchanged.
  // Inline: the normalisation of a mesh snaps every coordinate through it.
  void Grid(double& ioValue) const {
    if (_mode != GridMode || ioValue != ioValue) return;
    const double maximum = static_cast<double>(_maximum);
    if (ioValue >= maximum) {
      ioValue = maximum;
      return;
    }
    if (ioValue <= -maximum) {
      ioValue = -maximum;
      return;
    }
    // Scaling by a power of two is exact here: |value / step| <= 2^24, and a
    // quotient that underflows rounds to 0, which is also the nearest grid
    // value. Adding and removing 1.5 * 2^52 rounds a magnitude that small to
    // the nearest integer, ties to even (the default rounding mode).
    const double t = ioValue * _inverseStep;
    const double k = (t + 0x1.8p52) - 0x1.8p52;
    ioValue = k * _step;
    if (ioValue == 0.0) ioValue = 0.0;  // no negative zero on the grid
  }
  void Grid(float& ioValue) const;
  // Snaps each coordinate with Grid.
  void Normalize(KVXMathPoint& ioPoint) const {
    double x = ioPoint.GetX(), y = ioPoint.GetY(), z = ioPoint.GetZ();
    Grid(x);
    Grid(y);
    Grid(z);
    ioPoint.SetCoord(x, y, z);
  }
  void Normalize(KVXMathPoint2D& ioPoint) const;
  // Whether the value is a grid value within the maximum (always false
  // without a grid).
  bool IsOnGrid(double iValue) const;
  bool IsOnGrid(const KVXMathPoint& iPoint) const;
  // The integer grid coordinates (p = k step) of a point on the grid; false,
  // with oK untouched, when a coordinate is not a grid value or its |k|
  // exceeds 2^26, and always without a grid.
  bool GetGridCoordinates(const KVXMathPoint& iPoint, std::int64_t oK[3]) const {
    // Inline: the intersectors convert every corner through it.
    if (_mode != GridMode) return false;
    std::int64_t k[3];
    for (int i = 0; i < 3; ++i) {
      const double x = iPoint[i];
      const double t = x * _inverseStep;
      if (!(t <= 0x1p26 && t >= -0x1p26)) return false;
      k[i] = static_cast<std::int64_t>(t);
      // t is exact unless it underflowed, which only a 0 can hide.
      if (static_cast<double>(k[i]) != t || (k[i] == 0 && x != 0.0)) return false;
    }
    oK[0] = k[0];
    oK[1] = k[1];
    oK[2] = k[2];
    return true;
  }

  // Sign (1, 0, -1) of ((b - a) x (c - a)) . (d - a): positive when d lies on
  // the side the normal of the counter-clockwise triangle (a, b, c) points to.
  // For a triangle counter-clockwise in xy, positive means d lies above its
  // plane (greater z).
  int Orientation3D(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c,
                    const KVXMathPoint& d) const;
  // Sign of (b - a) x (c - a): 1 when (a, b, c) turns counter-clockwise.
  int Orientation2D(const KVXMathPoint2D& a, const KVXMathPoint2D& b, const KVXMathPoint2D& c) const;
  // The same on the (x, y) coordinates of 3D points.
  int Orientation2D(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c) const;
  // Whether the three points lie on one line (two equal points included).
  bool AreColinear(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c) const;
  bool AreColinear(const KVXMathPoint2D& a, const KVXMathPoint2D& b, const KVXMathPoint2D& c) const;
  // Lexicographic order of the coordinates (x, then y, then z): -1 when a
  // comes first, 0 when the points are equal, 1 when b comes first.
  int CompareLeftRight(const KVXMathPoint2D& a, const KVXMathPoint2D& b) const;
  int CompareLeftRight(const KVXMathPoint& a, const KVXMathPoint& b) const;
  // Heights at (p.x, p.y) of the planes of two triangles: 1 when the second
  // triangle's plane is higher there (met first going down from p), -1 when
  // the first one's is, 0 when they are equal or when either triangle is seen
  // edge-on from above (its Orientation2D is 0).
  int CompareTrianglesAlongVerticalRay(const KVXMathPoint& p, const KVXMathPoint iFirst[3],
                                       const KVXMathPoint iSecond[3]) const;

 private:
  int _mode;
  int _exponent = 0;
  double _step = 0.0;
  double _inverseStep = 0.0;
  float _maximum;
};
