#pragma once
// 1-based list of point locations held by value (see KVXPolyListVal).
#include "KVXPolyListVal.h"
#include "KVXPolyMPointTopo.h"

class KVXListValKVXPolyMPointTopo : public KVXPolyListVal<KVXPolyMPointTopo> {
 public:
  using KVXPolyListVal<KVXPolyMPointTopo>::KVXPolyListVal;
};
