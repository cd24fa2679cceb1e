#pragma once
// Growable 1-based array of ints (see KVXRawColl for the contract).
#include "KVXRawColl.h"

class KVXRawCollint : public KVXRawColl<int> {
 public:
  using KVXRawColl<int>::KVXRawColl;
};
