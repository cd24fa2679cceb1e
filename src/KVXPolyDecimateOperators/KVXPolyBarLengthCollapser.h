#pragma once
// Collapser of the bar-length decimation: a bar's cost is its length, and it
// collapses to its midpoint, or to its boundary end when exactly one end lies
// on the boundary. Decimating with it removes the shortest bars first and
// evens out bar lengths. Everything else is the collapser base's.
#include "KVXPolyBarCollapseBase.h"

class KVXPolyBarLengthCollapser : public KVXPolyBarCollapseBase {
 public:
  // See KVXPolyBarCollapseBase: neither the mesh nor a given collapse operator
  // is owned.
  KVXPolyBarLengthCollapser(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iCollapseOper);
  ~KVXPolyBarLengthCollapser() override;

 protected:
  // The bar's length; 0 when it cannot be read.
  double ComputeCost(int iFirst, int iSecond) override;
  // The boundary end when exactly one end is on the boundary, else the
  // midpoint. Returns the result of the last position read.
  KVXResult ComputePosition(int iFirst, int iSecond, KVXMathPoint& oPosition) override;
};
