#pragma once
// Hash set of values. Iteration order is the set's own; the set must not change
// while it is iterated. Values must be default-constructible. A pointer from
// Locate stays valid until the next insertion or removal.
#include <cstddef>

#include "KVXFlatHashTable.h"

#include "KVXHTable_K_D.h"

template <class D, class Hash = KVXDefaultHash<D>>
class KVXHTable_D {
 public:
  KVXHTable_D() = default;
  explicit KVXHTable_D(int iSizeHint) {
    if (iSizeHint > 0) _set.Reserve(static_cast<std::size_t>(iSizeHint));
  }
  virtual ~KVXHTable_D() = default;

  // Adds the value unless it is stored; true when it was added.
  bool Insert(const D& iValue) { return _set.Insert(D(iValue)).second; }
  // The stored value equal to iValue, or null.
  const D* Locate(const D& iValue) const {
    const std::size_t pos = _set.Find(iValue);
    return pos == Set::npos ? nullptr : &_set.At(pos);
  }
  bool Contains(const D& iValue) const { return _set.Find(iValue) != Set::npos; }
  bool Remove(const D& iValue) { return _set.Erase(iValue); }
  // Empties the set and frees its storage.
  void RemoveAll() { _set.Clear(); }
  int Size() const { return static_cast<int>(_set.Size()); }
  void Reserve(int iSize) {
    if (iSize > 0) _set.Reserve(static_cast<std::size_t>(iSize));
  }

  auto begin() const { return _set.begin(); }
  auto end() const { return _set.end(); }

 private:
  struct Identity {
    const D& operator()(const D& d) const { return d; }
  };
  using Set = KVXFlatHashTable<D, D, Identity, Hash>;
  Set _set;
};
