#pragma once
// Axis-aligned box in doubles. A new box is empty; AddInside grows it.
#include <algorithm>
#include <limits>
#include <utility>

#include "KVXMathPoint.h"

class KVXMathBox {
 public:
  KVXMathBox() { SetToEmpty(); }
  KVXMathBox(const KVXMathPoint& iMin, const KVXMathPoint& iMax) : _min(iMin), _max(iMax) {}

  void SetToEmpty() {
    const double inf = std::numeric_limits<double>::infinity();
    _min.SetCoord(inf, inf, inf);
    _max.SetCoord(-inf, -inf, -inf);
  }
  bool IsEmpty() const {
    return !(_min.GetX() <= _max.GetX() && _min.GetY() <= _max.GetY() && _min.GetZ() <= _max.GetZ());
  }
  void AddInside(const KVXMathPoint& p) {
    _min.SetCoord(std::min(_min.GetX(), p.GetX()), std::min(_min.GetY(), p.GetY()), std::min(_min.GetZ(), p.GetZ()));
    _max.SetCoord(std::max(_max.GetX(), p.GetX()), std::max(_max.GetY(), p.GetY()), std::max(_max.GetZ(), p.GetZ()));
  }
  void AddInside(const KVXMathBox& b) {
    if (b.IsEmpty()) return;
    AddInside(b._min);
    AddInside(b._max);
  }
  const KVXMathPoint& GetMin() const { return _min; }
  const KVXMathPoint& GetMax() const { return _max; }
  void GetLimits(double& oXMin, double& oXMax, double& oYMin, double& oYMax, double& oZMin, double& oZMax) const {
    oXMin = _min.GetX(); oXMax = _max.GetX();
    oYMin = _min.GetY(); oYMax = _max.GetY();
    oZMin = _min.GetZ(); oZMax = _max.GetZ();
  }
  void SetLimits(const KVXMathPoint& iMin, const KVXMathPoint& iMax) { _min = iMin; _max = iMax; }
  // Grows the box by iDelta on every side (an empty box stays empty).
  void Inflate(double iDelta) {
    if (IsEmpty()) return;
    _min.SetCoord(_min.GetX() - iDelta, _min.GetY() - iDelta, _min.GetZ() - iDelta);
    _max.SetCoord(_max.GetX() + iDelta, _max.GetY() + iDelta, _max.GetZ() + iDelta);
  }
  // Closed-box tests: a point on a face is contained, boxes that touch intersect.
  bool IsContaining(const KVXMathPoint& p) const {
    return p.GetX() >= _min.GetX() && p.GetX() <= _max.GetX() && p.GetY() >= _min.GetY() &&
           p.GetY() <= _max.GetY() && p.GetZ() >= _min.GetZ() && p.GetZ() <= _max.GetZ();
  }
  // The same test against the box grown by iTolerance on every side (an empty
  // box contains nothing).
  bool IsContaining(const KVXMathPoint& p, double iTolerance) const {
    if (IsEmpty()) return false;
    return p.GetX() >= _min.GetX() - iTolerance && p.GetX() <= _max.GetX() + iTolerance &&
           p.GetY() >= _min.GetY() - iTolerance && p.GetY() <= _max.GetY() + iTolerance &&
           p.GetZ() >= _min.GetZ() - iTolerance && p.GetZ() <= _max.GetZ() + iTolerance;
  }
  // Whether the closed box holds the whole of b (an empty b is held by a
  // non-empty box).
  bool IsContaining(const KVXMathBox& b) const {
    if (IsEmpty()) return false;
    if (b.IsEmpty()) return true;
    return IsContaining(b._min) && IsContaining(b._max);
  }
  // Whether the closed segment pq meets the closed box (slab test: the
  // parameter interval of the segment inside each slab, intersected).
  bool IsIntersecting(const KVXMathPoint& p, const KVXMathPoint& q) const {
    if (IsEmpty()) return false;
    double t0 = 0.0, t1 = 1.0;
    for (int a = 0; a < 3; ++a) {
      const double o = p[a], d = q[a] - p[a], lo = _min[a], hi = _max[a];
      if (d == 0.0) {
        if (o < lo || o > hi) return false;
        continue;
      }
      double ta = (lo - o) / d, tb = (hi - o) / d;
      if (ta > tb) std::swap(ta, tb);
      if (ta > t0) t0 = ta;
      if (tb < t1) t1 = tb;
      if (t0 > t1) return false;
    }
    return true;
  }
  bool IsIntersecting(const KVXMathBox& b) const {
    if (IsEmpty() || b.IsEmpty()) return false;
    return _min.GetX() <= b._max.GetX() && b._min.GetX() <= _max.GetX() && _min.GetY() <= b._max.GetY() &&
           b._min.GetY() <= _max.GetY() && _min.GetZ() <= b._max.GetZ() && b._min.GetZ() <= _max.GetZ();
  }
  KVXMathPoint GetCenter() const {
    return {0.5 * (_min.GetX() + _max.GetX()), 0.5 * (_min.GetY() + _max.GetY()), 0.5 * (_min.GetZ() + _max.GetZ())};
  }
  KVXMathVector GetDiagonal() const { return _max - _min; }

 private:
  KVXMathPoint _min, _max;
};
