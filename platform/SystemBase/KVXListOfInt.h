#pragma once
// A KVXRawCollint handed out by pointer: the receiver deletes it.
#include "KVXRawCollint.h"

class KVXListOfInt : public KVXRawCollint {
 public:
  using KVXRawCollint::KVXRawCollint;
  KVXListOfInt() = default;
  KVXListOfInt(const KVXRawCollint& iValues) : KVXRawCollint(iValues) {}
  virtual ~KVXListOfInt() = default;
};
