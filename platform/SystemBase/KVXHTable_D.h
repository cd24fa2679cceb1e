#pragma once
// Hash set of values. Iteration order is the set's own; the set must not change
// while it is iterated.
#include <cstddef>
#include <unordered_set>

#include "KVXHTable_K_D.h"

template <class D, class Hash = KVXDefaultHash<D>>
class KVXHTable_D {
 public:
  KVXHTable_D() = default;
  explicit KVXHTable_D(int iSizeHint) {
    if (iSizeHint > 0) _set.reserve(static_cast<std::size_t>(iSizeHint));
  }
  virtual ~KVXHTable_D() = default;

  // Adds the value unless it is stored; true when it was added.
  bool Insert(const D& iValue) { return _set.insert(iValue).second; }
  // The stored value equal to iValue, or null.
  const D* Locate(const D& iValue) const {
    auto it = _set.find(iValue);
    return it == _set.end() ? nullptr : &*it;
  }
  bool Contains(const D& iValue) const { return _set.find(iValue) != _set.end(); }
  bool Remove(const D& iValue) { return _set.erase(iValue) != 0; }
  void RemoveAll() { _set.clear(); }
  int Size() const { return static_cast<int>(_set.size()); }

  auto begin() const { return _set.begin(); }
  auto end() const { return _set.end(); }

 private:
  std::unordered_set<D, Hash> _set;
};
