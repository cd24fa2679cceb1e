#pragma once
// Hash table from int keys to int data.
#include "KVXHTable_K_D.h"

class KVXHTableOfIntToInt {
 public:
  // Hash of an int key (a multiplicative mix: neighbouring indices spread out).
  static unsigned int HashKey(int iKey) {
    unsigned int x = static_cast<unsigned int>(iKey);
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
  }
  struct Hash {
    std::size_t operator()(int iKey) const { return HashKey(iKey); }
  };

  explicit KVXHTableOfIntToInt(int iSizeHint = 0) : _table(iSizeHint) {}

  bool Insert(int iKey, int iDatum) { return _table.Insert(iKey, iDatum); }
  void Set(int iKey, int iDatum) { _table.Set(iKey, iDatum); }
  // True and the datum when the key is stored.
  bool Locate(int iKey, int& oDatum) const {
    const int* d = _table.Locate(iKey);
    if (!d) return false;
    oDatum = *d;
    return true;
  }
  int* Locate(int iKey) { return _table.Locate(iKey); }
  bool Contains(int iKey) const { return _table.Contains(iKey); }
  bool Remove(int iKey) { return _table.Remove(iKey); }
  void RemoveAll() { _table.RemoveAll(); }
  int Size() const { return _table.Size(); }
  auto begin() const { return _table.begin(); }
  auto end() const { return _table.end(); }

 private:
  KVXHTable_K_D<int, int, Hash> _table;
};
