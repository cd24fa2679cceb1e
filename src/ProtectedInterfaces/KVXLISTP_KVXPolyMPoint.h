#pragma once
// 1-based list of pointers to located points; it does not own them (see
// KVXPolyListPtr for the members).
#include "KVXPolyListPtr.h"

class KVXPolyMPoint;

class KVXListPtrKVXPolyMPoint : public KVXPolyListPtr<KVXPolyMPoint> {
 public:
  using KVXPolyListPtr<KVXPolyMPoint>::KVXPolyListPtr;
};
