#pragma once
// Growable 1-based array of unsigned 32-bit integers (see KVXRawColl for the contract).
#include <cstdint>

#include "KVXRawColl.h"

class KVXRawCollKVXULONG32 : public KVXRawColl<std::uint32_t> {
 public:
  using KVXRawColl<std::uint32_t>::KVXRawColl;
};
