#pragma once
// Growable 1-based array of untyped pointers (see KVXRawColl for the contract).
// The collection never owns what its pointers point to.
#include "KVXRawColl.h"

class KVXRawCollPV : public KVXRawColl<void*> {
 public:
  using KVXRawColl<void*>::KVXRawColl;
};
