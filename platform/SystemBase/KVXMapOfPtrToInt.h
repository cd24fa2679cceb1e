#pragma once
// Hash table from pointers (not owned, never dereferenced) to ints.
#include <unordered_map>

class KVXMapOfPtrToInt {
 public:
  explicit KVXMapOfPtrToInt(int iSizeHint = 0) {
    if (iSizeHint > 0) _map.reserve(static_cast<std::size_t>(iSizeHint));
  }
  // Stores iDatum for iKey, replacing what was stored; true when the key is new.
  bool Insert(const void* iKey, int iDatum) { return _map.insert_or_assign(iKey, iDatum).second; }
  // True and the datum when the key is stored.
  bool Locate(const void* iKey, int& oDatum) const {
    auto it = _map.find(iKey);
    if (it == _map.end()) return false;
    oDatum = it->second;
    return true;
  }
  bool Remove(const void* iKey) { return _map.erase(iKey) != 0; }
  void RemoveAll() { _map.clear(); }
  int Size() const { return static_cast<int>(_map.size()); }

 private:
  std::unordered_map<const void*, int> _map;
};
