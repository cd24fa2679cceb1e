#pragma once
// A floating number with a 64-bit mantissa, for predictions that must come out
// the same on every host: value = (-1)^sign x mantissa x 2^(exponent - 63),
// the mantissa normalised (top bit set) or 0 for the value 0. Only integer
// operations are used, so the writer and the reader of a stream compute the
// same bits.
#include <cstdint>

class KVXFixedPoint64 {
 public:
  KVXFixedPoint64() = default;
  // From the bits of a float: mantissa (fraction << 40) with the top bit set,
  // exponent the 8-bit field minus 127, sign the float's top bit; 0 when the
  // exponent field is 0 (zeros and subnormals).
  explicit KVXFixedPoint64(float iValue);

  // iA + iB, or iA - iB when iSubtract is not 0; the sum is truncated to 64
  // bits of mantissa.
  static KVXFixedPoint64 Add(const KVXFixedPoint64& iA, const KVXFixedPoint64& iB, int iSubtract);

  // Back to a float, truncating the mantissa: infinity past the float range,
  // zero below the smallest normal float.
  float ToFloat() const;

  std::uint64_t GetMantissa() const { return _mantissa; }
  int GetExponent() const { return _exponent; }
  int GetSign() const { return _sign; }

 private:
  std::uint64_t _mantissa = 0;
  int _exponent = 0;
  int _sign = 0;
};
