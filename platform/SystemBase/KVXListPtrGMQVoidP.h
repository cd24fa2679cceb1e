#pragma once
// Untyped 1-based pointer list. It does not own its pointers.
#include "KVXRawCollPV.h"

class KVXListPtrGMQVoidP : public KVXRawCollPV {
 public:
  using KVXRawCollPV::KVXRawCollPV;
  KVXListPtrGMQVoidP() = default;
  virtual ~KVXListPtrGMQVoidP() = default;
};

// List of owned-by-the-caller KVXListOfInt pointers.
using KVXListPtrKVXListOfInt = KVXListPtrGMQVoidP;
