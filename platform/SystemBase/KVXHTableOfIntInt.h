#pragma once
// Set of unordered int pairs: (a, b) and (b, a) are one entry. Used for bars and
// vertex pairs.
#include <cstdint>
#include <utility>

#include "KVXHTable_D.h"

class KVXHTableOfIntInt {
 public:
  explicit KVXHTableOfIntInt(int iSizeHint = 0) : _set(iSizeHint) {}

  // True when the pair was added (it was not stored in either order).
  bool Insert(int iA, int iB) { return _set.Insert(Key(iA, iB)); }
  bool Locate(int iA, int iB) const { return _set.Contains(Key(iA, iB)); }
  bool Remove(int iA, int iB) { return _set.Remove(Key(iA, iB)); }
  void RemoveAll() { _set.RemoveAll(); }
  int Size() const { return _set.Size(); }

  // Calls iFunction(smaller, larger) for every stored pair, in the set's order.
  template <class F>
  void ForEach(F&& iFunction) const {
    for (std::uint64_t k : _set) iFunction(static_cast<int>(k >> 32), static_cast<int>(k & 0xffffffffu));
  }

 private:
  static std::uint64_t Key(int iA, int iB) {
    if (iA > iB) std::swap(iA, iB);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(iA)) << 32) |
           static_cast<std::uint32_t>(iB);
  }
  struct Hash {
    std::size_t operator()(std::uint64_t k) const {
      k ^= k >> 33;
      k *= 0xff51afd7ed558ccdULL;
      k ^= k >> 33;
      return static_cast<std::size_t>(k);
    }
  };
  KVXHTable_D<std::uint64_t, Hash> _set;
};
