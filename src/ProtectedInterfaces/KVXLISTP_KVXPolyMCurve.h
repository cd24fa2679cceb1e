#pragma once
// 1-based list of pointers to curves on a mesh; it neither owns the curves nor
// takes references on them (see KVXPolyListPtr for the members).
#include "KVXPolyListPtr.h"

class KVXPolyMCurve;

class KVXListPtrKVXPolyMCurve : public KVXPolyListPtr<KVXPolyMCurve> {
 public:
  using KVXPolyListPtr<KVXPolyMCurve>::KVXPolyListPtr;
};
