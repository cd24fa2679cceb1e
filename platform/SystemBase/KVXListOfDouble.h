#pragma once
// A KVXRawColldouble handed out by pointer: the receiver deletes it.
#include "KVXRawColldouble.h"

class KVXListOfDouble : public KVXRawColldouble {
 public:
  using KVXRawColldouble::KVXRawColldouble;
  KVXListOfDouble() = default;
  KVXListOfDouble(const KVXRawColldouble& iValues) : KVXRawColldouble(iValues) {}
  virtual ~KVXListOfDouble() = default;
};
