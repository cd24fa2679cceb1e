/*
 * Adds floats with integer arithmetic, independent of the processor's rounding mode. A non-zero
 * value is mantissa / 2^63 * 2^exponent with the mantissa's top bit set; mantissa 0 means zero.
 * Add keeps that form, which ToFloat relies on.
 */
#include "KVXFixedPoint64.h"

#include <cstring>

namespace {
constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
}  // namespace

KVXFixedPoint64::KVXFixedPoint64(float iValue) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &iValue, sizeof bits);
  const int field = static_cast<int>((bits >> 23) & 0xFFu);
  _sign = static_cast<int>(bits >> 31);
  // Zeros and subnormals both become mantissa 0, keeping their sign.
  if (field == 0) {
    _mantissa = 0;
    _exponent = 0;
    return;
  }
  _mantissa = (static_cast<std::uint64_t>(bits & 0x7FFFFFu) << 40) | kTopBit;
  _exponent = field - 127;
}

KVXFixedPoint64 KVXFixedPoint64::Add(const KVXFixedPoint64& iA, const KVXFixedPoint64& iB, int iSubtract) {
  KVXFixedPoint64 b = iB;
  if (iSubtract) b._sign ^= 1;
  if (b._mantissa == 0) return iA;
  if (iA._mantissa == 0) return b;
  const KVXFixedPoint64& big = iA._exponent >= b._exponent ? iA : b;
  const KVXFixedPoint64& small = iA._exponent >= b._exponent ? b : iA;
  // One bit of headroom so that the sum of two magnitudes cannot carry out.
  const std::uint64_t mBig = big._mantissa >> 1;
  const int shift = big._exponent - small._exponent;
  // A halved mantissa is below 2^63, so a shift of 63 or more leaves nothing; shifting by 64 would
  // be undefined.
  const std::uint64_t mSmall = shift >= 63 ? 0 : (small._mantissa >> 1) >> shift;
  KVXFixedPoint64 r;
  // Makes up for the halving: 1.5 + 1 gives 0xA000000000000000 with exponent 1, which is 2.5.
  r._exponent = big._exponent + 1;
  if (big._sign == small._sign) {
    r._mantissa = mBig + mSmall;
    r._sign = big._sign;
  } else if (mBig >= mSmall) {
    r._mantissa = mBig - mSmall;
    r._sign = big._sign;
  } else {
    r._mantissa = mSmall - mBig;
    r._sign = small._sign;
  }
  if (r._mantissa == 0) {
    r._exponent = 0;
    r._sign = 0;
    return r;
  }
  // Ends because a zero mantissa has already returned.
  while (!(r._mantissa & kTopBit)) {
    r._mantissa <<= 1;
    --r._exponent;
  }
  return r;
}

// Drops the low 40 bits, truncating towards zero. Too large an exponent gives infinity, too small
// a signed zero.
float KVXFixedPoint64::ToFloat() const {
  std::uint32_t bits = static_cast<std::uint32_t>(_sign & 1) << 31;
  if (_mantissa != 0) {
    const int field = _exponent + 127;
    if (field >= 255)
      bits |= 0x7F800000u;
    else if (field > 0)
      bits |= (static_cast<std::uint32_t>(field) << 23) | static_cast<std::uint32_t>((_mantissa >> 40) & 0x7FFFFFu);
  }
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
