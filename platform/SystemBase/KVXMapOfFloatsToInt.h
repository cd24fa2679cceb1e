#pragma once
// Hash table from a triple of single-precision floats to an int. Keys are
// compared exactly as floats (0.0f and -0.0f are one key).
#include <cstdint>
#include <cstring>
#include <functional>

#include "KVXHTable_K_D.h"

struct KVXFloatTriple {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  bool operator==(const KVXFloatTriple& iOther) const { return x == iOther.x && y == iOther.y && z == iOther.z; }
};

struct KVXFloatTripleHash {
  static std::uint32_t Bits(float f) {
    f += 0.0f;  // -0.0f becomes 0.0f, so that equal keys hash alike
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  }
  std::size_t operator()(const KVXFloatTriple& k) const {
    std::uint64_t h = Bits(k.x);
    h = h * 0x9E3779B97F4A7C15ull ^ Bits(k.y);
    h = h * 0x9E3779B97F4A7C15ull ^ Bits(k.z);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

class KVXMapOfFloatsToInt : public KVXHTable_K_D<KVXFloatTriple, int, KVXFloatTripleHash> {
 public:
  using KVXHTable_K_D::KVXHTable_K_D;
  static KVXFloatTriple Key(double iX, double iY, double iZ) {
    return {static_cast<float>(iX), static_cast<float>(iY), static_cast<float>(iZ)};
  }
};
