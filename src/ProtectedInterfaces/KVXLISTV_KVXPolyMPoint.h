#pragma once
// 1-based list of located points held by value (see KVXPolyListVal); two lists
// are equal when their points are equal one by one (KVXPolyMPoint::operator==,
// which allows a squared distance of 1e-6 between positions).
#include "KVXPolyListVal.h"
#include "KVXPolyMPoint.h"

class KVXListValKVXPolyMPoint : public KVXPolyListVal<KVXPolyMPoint> {
 public:
  using KVXPolyListVal<KVXPolyMPoint>::KVXPolyListVal;
};
