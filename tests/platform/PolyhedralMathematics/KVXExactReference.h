/*
 * Gives tests exact signs to compare with, by doing all arithmetic without rounding. Doubles enter
 * through Rational::FromDouble, V3 groups three such numbers into a point or vector, and Orient2D
 * and Orient3D reduce a determinant to its sign, -1, 0 or 1. Rational stands on BigInt, which
 * holds a sign and a magnitude of 32-bit words. Both types keep one normal form, restored whenever
 * a result is built: no leading zero words, no negative zero, fractions reduced with a positive
 * denominator. Equality of BigInt, and the zero and size tests, depend on that form.
 */
#pragma once
// Slow, obviously exact arithmetic for checking the exact predicates and
// constructions: big integers, rationals of them and 3D points of rationals.
// Every double converts exactly. Nothing here is fast or clever on purpose.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "KVXMathPoint.h"

namespace kvxref {

class BigInt {
 public:
  BigInt() = default;
  BigInt(long long v) {  // NOLINT: implicit on purpose
    _negative = v < 0;
    // Negating in unsigned arithmetic also handles the smallest long long, whose magnitude 2^63
    // does not fit the signed type. Zero leaves the word list empty.
    unsigned long long m = _negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    while (m) {
      _mag.push_back(static_cast<std::uint32_t>(m));
      m >>= 32;
    }
  }

  int Sign() const { return _mag.empty() ? 0 : (_negative ? -1 : 1); }
  BigInt operator-() const {
    BigInt r = *this;
    if (!r._mag.empty()) r._negative = !r._negative;
    return r;
  }
  // Like signs add the magnitudes; otherwise the smaller is taken from the larger, whose sign
  // wins. For 5 + (-7), the last line computes 7 - 5 and keeps the sign of b, giving -2.
  friend BigInt operator+(const BigInt& a, const BigInt& b) {
    if (a._negative == b._negative) return Make(AddMag(a._mag, b._mag), a._negative);
    const int c = CompareMag(a._mag, b._mag);
    if (c == 0) return BigInt();
    if (c > 0) return Make(SubMag(a._mag, b._mag), a._negative);
    return Make(SubMag(b._mag, a._mag), b._negative);
  }
  friend BigInt operator-(const BigInt& a, const BigInt& b) { return a + (-b); }
  friend BigInt operator*(const BigInt& a, const BigInt& b) {
    if (a._mag.empty() || b._mag.empty()) return BigInt();
    std::vector<std::uint32_t> r(a._mag.size() + b._mag.size(), 0);
    for (std::size_t i = 0; i < a._mag.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b._mag.size(); ++j) {
        // Cannot overflow: the largest product (2^32 - 1)^2 plus two further words of 2^32 - 1 is
        // exactly 2^64 - 1.
        const std::uint64_t t = static_cast<std::uint64_t>(a._mag[i]) * b._mag[j] + r[i + j] + carry;
        r[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      // The word above this row has not been written by earlier rows and is still zero, so the
      // carry fits there.
      std::size_t k = i + b._mag.size();
      while (carry) {
        const std::uint64_t t = static_cast<std::uint64_t>(r[k]) + carry;
        r[k++] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
    }
    return Make(r, a._negative != b._negative);
  }
  // Multiplies by 2^bits, for bits >= 0: whole words are put in as zeros first, then the rest is
  // shifted with a carry. 3 shifted by 33 becomes the words {0, 6}.
  BigInt ShiftLeft(int bits) const {
    if (_mag.empty() || bits == 0) return *this;
    std::vector<std::uint32_t> r(static_cast<std::size_t>(bits / 32), 0);
    const int s = bits % 32;
    std::uint32_t carry = 0;
    for (std::uint32_t w : _mag) {
      // A shift by 32 is undefined for a 32-bit word, hence the separate case for s == 0.
      r.push_back(s ? (w << s) | carry : w);
      carry = s ? w >> (32 - s) : 0;
    }
    if (carry) r.push_back(carry);
    return Make(r, _negative);
  }
  friend bool operator==(const BigInt& a, const BigInt& b) { return a._negative == b._negative && a._mag == b._mag; }
  bool IsOne() const { return !_negative && _mag.size() == 1 && _mag[0] == 1; }
  // Counts the zero bits at the low end, the power of two that divides the number: the words {0,
  // 4} give 32 + 2 = 34. Zero has no words and gives 0. The test of w matters because
  // __builtin_ctz is undefined for 0.
  int TrailingZeros() const {
    int n = 0;
    for (std::uint32_t w : _mag) {
      if (w) return n + __builtin_ctz(w);
      n += 32;
    }
    return n;
  }
  bool IsPowerOfTwo() const {
    if (_mag.empty()) return false;
    for (std::size_t i = 0; i + 1 < _mag.size(); ++i)
      if (_mag[i]) return false;
    return (_mag.back() & (_mag.back() - 1)) == 0;
  }
  // Drops the low bits of the magnitude, so negative numbers round toward zero: -5 shifted by 1 is
  // -2. The division is exact when bits does not exceed TrailingZeros.
  BigInt ShiftRight(int bits) const {
    if (bits <= 0 || _mag.empty()) return *this;
    const std::size_t words = static_cast<std::size_t>(bits / 32);
    if (words >= _mag.size()) return BigInt();
    const int s = bits % 32;
    std::vector<std::uint32_t> r;
    for (std::size_t i = words; i < _mag.size(); ++i) {
      const std::uint32_t hi = i + 1 < _mag.size() ? _mag[i + 1] : 0;
      r.push_back(s ? (_mag[i] >> s) | (hi << (32 - s)) : _mag[i]);
    }
    return Make(r, _negative);
  }
  BigInt Abs() const { return Make(_mag, false); }

  // Truncating division of magnitudes, bit by bit (slow and plain); b != 0.
  static void DivMod(const BigInt& a, const BigInt& b, BigInt& q, BigInt& r) {
    std::vector<std::uint32_t> quotient(a._mag.size(), 0), rest;
    for (std::size_t i = a._mag.size() * 32; i-- > 0;) {
      // rest = 2 rest + bit i of a
      std::uint32_t carry = (a._mag[i / 32] >> (i % 32)) & 1u;
      for (std::uint32_t& w : rest) {
        const std::uint32_t next = w >> 31;
        w = (w << 1) | carry;
        carry = next;
      }
      if (carry) rest.push_back(carry);
      // rest was below b before it was doubled, so one subtraction is enough to bring it below b
      // again.
      if (CompareMag(rest, b._mag) >= 0) {
        // SubMag can leave zero words at the top; they must go before the next round, because
        // CompareMag judges by length first.
        rest = SubMag(rest, b._mag);
        while (!rest.empty() && rest.back() == 0) rest.pop_back();
        quotient[i / 32] |= 1u << (i % 32);
      }
    }
    // The quotient rounds toward zero and the remainder takes the sign of a: -7 by 2 gives -3 and
    // -1.
    q = Make(quotient, a._negative != b._negative);
    r = Make(rest, a._negative);
  }
  // Euclid's algorithm on the absolute values, so the result is never negative, and a zero
  // argument returns the other one. For 12 and 18 the pairs run (18,12), (12,6), (6,0), giving 6.
  static BigInt Gcd(BigInt a, BigInt b) {
    a = a.Abs();
    b = b.Abs();
    while (b.Sign() != 0) {
      BigInt q, r;
      DivMod(a, b, q, r);
      a = b;
      b = r;
    }
    return a;
  }

 private:
  // Every computed magnitude passes through here to get its normal form: leading zero words go,
  // and zero loses its sign. Without this, equal values could differ under ==.
  static BigInt Make(std::vector<std::uint32_t> m, bool negative) {
    while (!m.empty() && m.back() == 0) m.pop_back();
    BigInt r;
    r._mag = std::move(m);
    r._negative = !r._mag.empty() && negative;
    return r;
  }
  // A longer list counts as larger, which holds only when neither has a leading zero word.
  static int CompareMag(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
  }
  static std::vector<std::uint32_t> AddMag(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::vector<std::uint32_t> r;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      const std::uint64_t t = (i < a.size() ? a[i] : 0ull) + (i < b.size() ? b[i] : 0ull) + carry;
      r.push_back(static_cast<std::uint32_t>(t));
      carry = t >> 32;
    }
    if (carry) r.push_back(static_cast<std::uint32_t>(carry));
    return r;
  }
  // |a| >= |b|
  static std::vector<std::uint32_t> SubMag(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::vector<std::uint32_t> r;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      // A negative difference borrows 2^32 from the next word. As |a| >= |b|, no borrow is left at
      // the end; leading zero words may remain for the caller to strip.
      std::int64_t t = static_cast<std::int64_t>(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += (static_cast<std::int64_t>(1) << 32);
      r.push_back(static_cast<std::uint32_t>(t));
    }
    return r;
  }

  std::vector<std::uint32_t> _mag;  // little-endian 32-bit words
  bool _negative = false;
};

// num / den in lowest terms, den > 0.
class Rational {
 public:
  Rational() : _num(0), _den(1) {}
  Rational(long long v) : _num(v), _den(1) {}  // NOLINT: implicit on purpose
  // d must not be zero. A negative denominator passes its sign to the numerator, so that Sign
  // needs to look at the numerator only.
  Rational(const BigInt& n, const BigInt& d) : _num(d.Sign() < 0 ? -n : n), _den(d.Sign() < 0 ? -d : d) {
    if (_num.Sign() == 0) {
      _den = BigInt(1);
    } else if (_den.IsPowerOfTwo()) {
      // Denominators made from doubles are powers of two, where 2 is the only possible common
      // factor; shifting replaces the slow Gcd. 6/8 has 1 and 3 trailing zeros, so both shift by 1
      // to 3/4.
      const int shift = std::min(_num.TrailingZeros(), _den.TrailingZeros());
      _num = _num.ShiftRight(shift);
      _den = _den.ShiftRight(shift);
    } else if (!_den.IsOne()) {
      const BigInt g = BigInt::Gcd(_num, _den);
      if (!g.IsOne()) {
        BigInt r;
        // The quotient may overwrite its own dividend, since DivMod has finished reading the words
        // of a before it assigns q. The remainder is zero because g divides both.
        BigInt::DivMod(_num, g, _num, r);
        BigInt::DivMod(_den, g, _den, r);
      }
    }
  }
  // Needs a finite x. frexp gives |f| in [0.5, 1) with at most 53 significant bits, so f times
  // 2^53 is a whole number and the cast loses nothing. For 0.75, m is 0.75 * 2^53 over 2^53, which
  // reduces to 3/4.
  static Rational FromDouble(double x) {
    if (x == 0.0) return Rational();
    int e = 0;
    const double f = std::frexp(x, &e);
    const long long m = static_cast<long long>(std::ldexp(f, 53));  // x = m 2^(e - 53)
    const int shift = e - 53;
    if (shift >= 0) return Rational(BigInt(m).ShiftLeft(shift), BigInt(1));
    return Rational(BigInt(m), BigInt(1).ShiftLeft(-shift));
  }

  int Sign() const { return _num.Sign(); }
  const BigInt& Num() const { return _num; }
  const BigInt& Den() const { return _den; }
  friend Rational operator+(const Rational& a, const Rational& b) {
    // Equal denominators skip the cross products, which keeps the numbers short.
    if (a._den == b._den) return Rational(a._num + b._num, a._den);
    return Rational(a._num * b._den + b._num * a._den, a._den * b._den);
  }
  friend Rational operator-(const Rational& a, const Rational& b) {
    if (a._den == b._den) return Rational(a._num - b._num, a._den);
    return Rational(a._num * b._den - b._num * a._den, a._den * b._den);
  }
  friend Rational operator*(const Rational& a, const Rational& b) { return Rational(a._num * b._num, a._den * b._den); }
  // b must not be zero, as its numerator becomes the denominator.
  friend Rational operator/(const Rational& a, const Rational& b) { return Rational(a._num * b._den, a._den * b._num); }
  friend int Compare(const Rational& a, const Rational& b) { return (a - b).Sign(); }
  friend bool operator==(const Rational& a, const Rational& b) { return Compare(a, b) == 0; }

 private:
  BigInt _num, _den;
};

struct V3 {
  Rational x, y, z;
  static V3 Of(const KVXMathPoint& p) {
    return {Rational::FromDouble(p.GetX()), Rational::FromDouble(p.GetY()), Rational::FromDouble(p.GetZ())};
  }
  const Rational& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  friend V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend V3 operator*(const V3& a, const Rational& s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(const V3& a, const V3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  bool IsZero() const { return x.Sign() == 0 && y.Sign() == 0 && z.Sign() == 0; }
};
inline Rational Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Sign of ((b - a) x (c - a)) . (d - a)
inline int Orient3D(const V3& a, const V3& b, const V3& c, const V3& d) {
  return Dot(Cross(b - a, c - a), d - a).Sign();
}
inline int Orient3D(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c, const KVXMathPoint& d) {
  return Orient3D(V3::Of(a), V3::Of(b), V3::Of(c), V3::Of(d));
}
// Sign of (b - a) x (c - a) in (x, y).
inline int Orient2D(double ax, double ay, double bx, double by, double cx, double cy) {
  // Each coordinate is converted before subtracting; a difference taken in double could round and
  // change the sign.
  const Rational ux = Rational::FromDouble(bx) - Rational::FromDouble(ax);
  const Rational uy = Rational::FromDouble(by) - Rational::FromDouble(ay);
  const Rational vx = Rational::FromDouble(cx) - Rational::FromDouble(ax);
  const Rational vy = Rational::FromDouble(cy) - Rational::FromDouble(ay);
  return (ux * vy - uy * vx).Sign();
}

}  // namespace kvxref
