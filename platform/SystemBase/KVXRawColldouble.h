#pragma once
// Growable 1-based array of doubles (see KVXRawColl for the contract).
#include "KVXRawColl.h"

class KVXRawColldouble : public KVXRawColl<double> {
 public:
  using KVXRawColl<double>::KVXRawColl;
};
