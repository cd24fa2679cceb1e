/*
 * Keeps a 2D extent as a minimum and a maximum corner that start inverted at plus and minus
 * infinity, so the first point added sets both without a special case. The two-corner constructor
 * and SetLimits store their corners unsorted, so an inverted pair reads as empty.
 */
#pragma once
// Axis-aligned box of 2D points in doubles. A new box is empty; AddInside grows it.
#include <algorithm>
#include <limits>

#include "KVXMathPoint2D.h"

class KVXMathBox2D {
 public:
  KVXMathBox2D() { SetToEmpty(); }
  KVXMathBox2D(const KVXMathPoint2D& iMin, const KVXMathPoint2D& iMax) : _min(iMin), _max(iMax) {}

  void SetToEmpty() {
    const double inf = std::numeric_limits<double>::infinity();
    _min.SetCoord(inf, inf);
    _max.SetCoord(-inf, -inf);
  }
  // Negating the whole test makes a NaN corner count as empty; a box of one point, with equal
  // corners, is not empty.
  bool IsEmpty() const { return !(_min.GetX() <= _max.GetX() && _min.GetY() <= _max.GetY()); }
  void AddInside(const KVXMathPoint2D& p) {
    // Adding (2, 5) then (4, 1) to an empty box gives (2, 1) to (4, 5).
    _min.SetCoord(std::min(_min.GetX(), p.GetX()), std::min(_min.GetY(), p.GetY()));
    _max.SetCoord(std::max(_max.GetX(), p.GetX()), std::max(_max.GetY(), p.GetY()));
  }
  const KVXMathPoint2D& GetMin() const { return _min; }
  const KVXMathPoint2D& GetMax() const { return _max; }
  void GetLimits(double& oXMin, double& oXMax, double& oYMin, double& oYMax) const {
    oXMin = _min.GetX(); oXMax = _max.GetX();
    oYMin = _min.GetY(); oYMax = _max.GetY();
  }
  void SetLimits(const KVXMathPoint2D& iMin, const KVXMathPoint2D& iMax) { _min = iMin; _max = iMax; }
  // Closed-box test: a point on a side is contained.
  bool IsContaining(const KVXMathPoint2D& p) const {
    return p.GetX() >= _min.GetX() && p.GetX() <= _max.GetX() && p.GetY() >= _min.GetY() && p.GetY() <= _max.GetY();
  }

 private:
  KVXMathPoint2D _min, _max;
};
