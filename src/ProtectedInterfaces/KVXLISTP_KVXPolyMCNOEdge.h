#pragma once
// 1-based list of pointers to KVXPolyMCNOEdge; it neither owns its
// elements nor takes references on them (see KVXPolyListPtr for the members).
#include "KVXPolyListPtr.h"

class KVXPolyMCNOEdge;

class KVXListPtrKVXPolyMCNOEdge : public KVXPolyListPtr<KVXPolyMCNOEdge> {
 public:
  using KVXPolyListPtr<KVXPolyMCNOEdge>::KVXPolyListPtr;
};
