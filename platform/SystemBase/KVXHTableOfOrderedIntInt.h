#pragma once
// Set of ordered int pairs: (a, b) and (b, a) are two entries. Each pair gets
// a number, from 1 in insertion order, that it keeps until it is removed;
// iteration gives the stored pairs in that order. Used for directed segments
// (numbered by the table).
#include <cstdint>
#include <utility>
#include <vector>

#include "KVXHTable_K_D.h"

class KVXHTableOfOrderedIntInt {
 public:
  explicit KVXHTableOfOrderedIntInt(int iSizeHint = 0) : _numbers(iSizeHint) {
    if (iSizeHint > 0) _pairs.reserve(static_cast<std::size_t>(iSizeHint));
  }

  // True when the pair was added (it was not stored in this order).
  bool Insert(int iA, int iB) {
    if (!_numbers.Insert(Key(iA, iB), static_cast<int>(_pairs.size()) + 1)) return false;
    _pairs.push_back({iA, iB, true});
    ++_size;
    return true;
  }
  bool Locate(int iA, int iB) const { return _numbers.Contains(Key(iA, iB)); }
  // The number of a stored pair, 0 when the pair is not stored.
  int GetNumber(int iA, int iB) const {
    const int* n = _numbers.Locate(Key(iA, iB));
    return n ? *n : 0;
  }
  bool Remove(int iA, int iB) {
    const int n = GetNumber(iA, iB);
    if (!n) return false;
    _numbers.Remove(Key(iA, iB));
    _pairs[static_cast<std::size_t>(n - 1)].stored = false;
    --_size;
    return true;
  }
  void RemoveAll() {
    _numbers.RemoveAll();
    _pairs.clear();
    _size = 0;
  }
  int Size() const { return _size; }
  // One past the largest number given so far (numbers of removed pairs are
  // not given again until RemoveAll).
  int GetNumberBound() const { return static_cast<int>(_pairs.size()) + 1; }
  // The pair of number n; false (outputs untouched) when no stored pair has it.
  bool GetPair(int iNumber, int& oA, int& oB) const {
    if (iNumber < 1 || iNumber > static_cast<int>(_pairs.size())) return false;
    const Pair& p = _pairs[static_cast<std::size_t>(iNumber - 1)];
    if (!p.stored) return false;
    oA = p.a;
    oB = p.b;
    return true;
  }

  // Calls iFunction(a, b) for every stored pair, in insertion order.
  template <class F>
  void ForEach(F&& iFunction) const {
    for (const Pair& p : _pairs)
      if (p.stored) iFunction(p.a, p.b);
  }

 private:
  struct Pair {
    int a;
    int b;
    bool stored;
  };
  static std::uint64_t Key(int iA, int iB) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(iA)) << 32) | static_cast<std::uint32_t>(iB);
  }
  struct Hash {
    std::size_t operator()(std::uint64_t k) const {
      k ^= k >> 33;
      k *= 0xff51afd7ed558ccdULL;
      k ^= k >> 33;
      return static_cast<std::size_t>(k);
    }
  };
  KVXHTable_K_D<std::uint64_t, int, Hash> _numbers;
  std::vector<Pair> _pairs;
  int _size = 0;
};
