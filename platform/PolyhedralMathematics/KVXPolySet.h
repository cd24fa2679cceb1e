#pragma once
// Poly::Set: a hash set of small values that keeps its first N elements
// without hashing (a linear scan over inline-reserved storage) and builds a
// hash index only when it grows past them. Elements are kept in a dense array:
// iteration visits them in insertion order, except that a removal moves the
// last element into the freed place.
//
// The comparator gives Hash(value) -> std::size_t and Equal(a, b) -> bool;
// KVXComparator<T> uses std::hash and operator==.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <vector>

template <class T>
struct KVXComparator {
  static std::size_t Hash(const T& iValue) { return std::hash<T>()(iValue); }
  static bool Equal(const T& iA, const T& iB) { return iA == iB; }
};

namespace Poly {

template <class T, class Comparator = KVXComparator<T>, std::size_t N = 31>
class Set {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;

  Set() = default;

  // 0 when the value was added, 1 when an equal one was already there,
  // 0x8007000E when there is no memory for it.
  int Insert(const T& iValue) {
    if (Find(iValue) != kNone) return 1;
    try {
      if (_items.capacity() == 0) _items.reserve(N);
      // The index grows before the element goes in, so that a failure leaves
      // the set as it was.
      if (_items.size() + 1 > N && (_index.empty() || 2 * (_items.size() + 1) > _index.size())) {
        std::vector<std::size_t> index = MakeIndex(4 * (_items.size() + 1));
        _items.push_back(iValue);
        _index.swap(index);
        for (std::size_t i = 0; i < _items.size(); ++i) Place(i);
      } else {
        _items.push_back(iValue);
        if (!_index.empty()) Place(_items.size() - 1);
      }
    } catch (const std::bad_alloc&) {
      return static_cast<int>(0x8007000Eu);
    }
    return 0;
  }

  // 0 when the value was taken out, 1 when it was not there.
  int Remove(const T& iValue) {
    const std::size_t i = Find(iValue);
    if (i == kNone) return 1;
    const std::size_t last = _items.size() - 1;
    if (i != last) _items[i] = _items[last];
    _items.pop_back();
    if (!_index.empty()) {
      if (_items.size() <= N) _index.clear();
      else Rehash();
    }
    return 0;
  }

  bool Contains(const T& iValue) const { return Find(iValue) != kNone; }
  std::size_t Size() const { return _items.size(); }
  bool IsEmpty() const { return _items.empty(); }
  // Empties the set; the inline room is kept.
  void Empty() {
    _items.clear();
    _index.clear();
  }

  const_iterator begin() const { return _items.begin(); }
  const_iterator end() const { return _items.end(); }
  const T& operator[](std::size_t i) const { return _items[i]; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::size_t Find(const T& iValue) const {
    if (_index.empty()) {
      for (std::size_t i = 0; i < _items.size(); ++i)
        if (Comparator::Equal(_items[i], iValue)) return i;
      return kNone;
    }
    const std::size_t mask = _index.size() - 1;
    for (std::size_t s = Comparator::Hash(iValue) & mask;; s = (s + 1) & mask) {
      const std::size_t slot = _index[s];
      if (slot == kNone) return kNone;
      if (Comparator::Equal(_items[slot], iValue)) return slot;
    }
  }
  void Place(std::size_t iItem) {
    const std::size_t mask = _index.size() - 1;
    std::size_t s = Comparator::Hash(_items[iItem]) & mask;
    while (_index[s] != kNone) s = (s + 1) & mask;
    _index[s] = iItem;
  }
  static std::vector<std::size_t> MakeIndex(std::size_t iAtLeast) {
    std::size_t size = 64;
    while (size < iAtLeast) size *= 2;
    return std::vector<std::size_t>(size, kNone);
  }
  // Same size, so no allocation: removal cannot fail.
  void Rehash() {
    std::fill(_index.begin(), _index.end(), kNone);
    for (std::size_t i = 0; i < _items.size(); ++i) Place(i);
  }

  std::vector<T> _items;
  std::vector<std::size_t> _index;  // open addressing, kNone for a free slot
};

}  // namespace Poly
