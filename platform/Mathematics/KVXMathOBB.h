#pragma once
// Bounding box of a set of points. The stand-in keeps the box aligned with
// the axes: DefineElements hands the points over, ComputeBox computes the box
// (the parameter, a relative size for the fit of oriented boxes, is not used
// by an axis-aligned box), GetBox reads it.
#include <vector>

#include "KVXMathBox.h"
#include "KVXMathPoint.h"

class KVXMathOBBBase {
 public:
  virtual ~KVXMathOBBBase() = default;
  // Copies the iCount points at iPoints (none for a null array or a count below 1).
  void DefineElements(const KVXMathPoint* iPoints, int iCount) {
    _elements.clear();
    if (iPoints && iCount > 0) _elements.assign(iPoints, iPoints + iCount);
  }
  // Computes the box of the points last defined; empty without points.
  virtual void ComputeBox(double /*iParameter*/) {
    _box.SetToEmpty();
    for (const KVXMathPoint& p : _elements) _box.AddInside(p);
    _elements.clear();
    _elements.shrink_to_fit();
  }
  const KVXMathBox& GetBox() const { return _box; }

 protected:
  std::vector<KVXMathPoint> _elements;
  KVXMathBox _box;
};

class KVXMathOBB : public KVXMathOBBBase {};
