/*
 * Wraps a single hash table of ints, to which every call and the iterators are forwarded.
 */
#pragma once
// Hash set of ints.
#include "KVXHTable_D.h"
#include "KVXHTableOfIntToInt.h"

class KVXSetOfInt {
 public:
  explicit KVXSetOfInt(int iSizeHint = 0) : _set(iSizeHint) {}
  bool Insert(int iValue) { return _set.Insert(iValue); }
  bool Contains(int iValue) const { return _set.Contains(iValue); }
  // Same test as Contains: the answer is presence, not a position as in the raw collections.
  bool Locate(int iValue) const { return _set.Contains(iValue); }
  bool Remove(int iValue) { return _set.Remove(iValue); }
  void RemoveAll() { _set.RemoveAll(); }
  int Size() const { return _set.Size(); }
  auto begin() const { return _set.begin(); }
  auto end() const { return _set.end(); }

 private:
  KVXHTable_D<int, KVXHTableOfIntToInt::Hash> _set;
};
