#pragma once
// 1-based list of 3D points held by value (see KVXPolyListVal).
#include "KVXMathPoint.h"
#include "KVXPolyListVal.h"

class KVXListValKVXMathPoint : public KVXPolyListVal<KVXMathPoint> {
 public:
  using KVXPolyListVal<KVXMathPoint>::KVXPolyListVal;
};
