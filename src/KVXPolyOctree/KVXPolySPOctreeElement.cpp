/*
 * Computes one of a cube's eight children by halving it along each axis, into a separate array or
 * in place.
 */
#include "KVXPolySPOctreeElement.h"

void KVXPolySPOctreeElement::GetOctoCube(const double iBox[3][2], int i, double oChild[3][2]) {
  static const int kAxisBit[3] = {4, 2, 1};
  for (int k = 0; k < 3; ++k) {
    const double lo = iBox[k][0], hi = iBox[k][1];
    const double mid = (lo + hi) * 0.5;
    // Child 5 is 4 + 1: upper half in x and z, lower half in y.
    if (i & kAxisBit[k]) {
      oChild[k][0] = mid;
      oChild[k][1] = hi;
    } else {
      oChild[k][0] = lo;
      oChild[k][1] = mid;
    }
  }
}

void KVXPolySPOctreeElement::GetOctoCube(double ioBox[3][2], int i) {
  double child[3][2];
  GetOctoCube(ioBox, i, child);
  for (int k = 0; k < 3; ++k) {
    ioBox[k][0] = child[k][0];
    ioBox[k][1] = child[k][1];
  }
}
