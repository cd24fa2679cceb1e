#pragma once
// Growable 1-based array of floats (see KVXRawColl for the contract).
#include "KVXRawColl.h"

class KVXRawCollfloat : public KVXRawColl<float> {
 public:
  using KVXRawColl<float>::KVXRawColl;
};
