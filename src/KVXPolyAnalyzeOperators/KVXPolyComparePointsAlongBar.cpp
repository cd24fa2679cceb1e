/*
 * Orders two points along a bar from the signs of coordinate differences alone, so no length or
 * projection is computed.
 */
#include "KVXPolyComparePointsAlongBar.h"

namespace {
inline int Sign(double iValue) { return (iValue > 0.0) - (iValue < 0.0); }
}  // namespace

KVXResult KVXPolyComparePointsAlongBar::Compare(const KVXMathPoint& iP, const KVXMathPoint& iQ, int& oOrder) const {
  oOrder = -2;
  if (!_firstEnd || !_secondEnd) return KVX_E_FAIL;
  int decided = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const int product = Sign((*_secondEnd)[axis] - (*_firstEnd)[axis]) * Sign(iQ[axis] - iP[axis]);
    if (product == 0) continue;
    if (decided == 0) {
      decided = product;
    } else if (product != decided) {
      return KVX_E_FAIL;
    }
  }
  // Forward is 1 but "before" is -1: p at 0.2 and q at 0.7 on a bar from 0 to 1 give -1.
  oOrder = -decided;
  return KVX_S_OK;
}
