#pragma once
// 1-based list of pointers to KVXPolyMCNOPoint; it neither owns its
// elements nor takes references on them (see KVXPolyListPtr for the members).
#include "KVXPolyListPtr.h"

class KVXPolyMCNOPoint;

class KVXListPtrKVXPolyMCNOPoint : public KVXPolyListPtr<KVXPolyMCNOPoint> {
 public:
  using KVXPolyListPtr<KVXPolyMCNOPoint>::KVXPolyListPtr;
};
