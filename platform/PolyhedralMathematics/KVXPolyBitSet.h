#pragma once
// KVXPolyBitSet: a growable set of bits indexed from 0, packed 64 to a word.
// Bits past the current size read as clear; setting one grows the set.
// Indexing by triangle or bar is done by the caller (bit t - 1 for triangle t).
#include <cstddef>
#include <cstdint>
#include <vector>

class KVXPolyBitSet {
 public:
  KVXPolyBitSet() = default;
  explicit KVXPolyBitSet(std::size_t iSize) { Resize(iSize); }

  // Number of addressable bits; growing clears the new bits, shrinking drops
  // the bits past the new size.
  std::size_t Size() const { return _size; }
  void Resize(std::size_t iSize) {
    _words.resize((iSize + 63) / 64, 0);
    _size = iSize;
    ClearTail();
  }

  bool Test(std::size_t iBit) const {
    return iBit < _size && ((_words[iBit >> 6] >> (iBit & 63)) & 1u) != 0;
  }
  void Set(std::size_t iBit) {
    if (iBit >= _size) Resize(iBit + 1);
    _words[iBit >> 6] |= std::uint64_t(1) << (iBit & 63);
  }
  void Set(std::size_t iBit, bool iValue) {
    if (iValue)
      Set(iBit);
    else
      Clear(iBit);
  }
  void Clear(std::size_t iBit) {
    if (iBit < _size) _words[iBit >> 6] &= ~(std::uint64_t(1) << (iBit & 63));
  }
  // Sets the bit and tells whether it was clear before.
  bool TestAndSet(std::size_t iBit) {
    const bool was = Test(iBit);
    Set(iBit);
    return !was;
  }

  void ClearAll() {
    for (std::uint64_t& w : _words) w = 0;
  }
  void SetAll() {
    for (std::uint64_t& w : _words) w = ~std::uint64_t(0);
    ClearTail();
  }
  std::size_t Count() const {
    std::size_t n = 0;
    for (std::uint64_t w : _words) n += static_cast<std::size_t>(__builtin_popcountll(w));
    return n;
  }
  bool Any() const {
    for (std::uint64_t w : _words)
      if (w != 0) return true;
    return false;
  }

 private:
  void ClearTail() {
    if (_size & 63) _words.back() &= (std::uint64_t(1) << (_size & 63)) - 1;
  }

  std::vector<std::uint64_t> _words;
  std::size_t _size = 0;
};
