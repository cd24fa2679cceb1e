#pragma once
// 1-based list of pointers to KVXPolyMCurveNetworkIntersectionPoint; it neither owns its
// elements nor takes references on them (see KVXPolyListPtr for the members).
#include "KVXPolyListPtr.h"

class KVXPolyMCurveNetworkIntersectionPoint;

class KVXListPtrKVXPolyMCurveNetworkIntersectionPoint : public KVXPolyListPtr<KVXPolyMCurveNetworkIntersectionPoint> {
 public:
  using KVXPolyListPtr<KVXPolyMCurveNetworkIntersectionPoint>::KVXPolyListPtr;
};
