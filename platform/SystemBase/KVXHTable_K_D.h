#pragma once
// Hash table from keys to data. Keys are compared by value and hashed with the
// Hash functor (by default KVXDefaultHash). Iteration order is the table's own;
// the table must not change while it is iterated. Keys and data must be
// default-constructible. A pointer from Locate stays valid until the next
// insertion or removal.
#include <cstddef>
#include <functional>
#include <utility>

#include "KVXFlatHashTable.h"

template <class K>
struct KVXDefaultHash {
  std::size_t operator()(const K& iKey) const { return std::hash<K>{}(iKey); }
};

template <class K, class D, class Hash = KVXDefaultHash<K>>
class KVXHTable_K_D {
 public:
  using Entry = std::pair<K, D>;

  KVXHTable_K_D() = default;
  explicit KVXHTable_K_D(int iSizeHint) {
    if (iSizeHint > 0) _map.Reserve(static_cast<std::size_t>(iSizeHint));
  }
  virtual ~KVXHTable_K_D() = default;

  // Adds key -> datum unless the key is stored; true when it was added.
  bool Insert(const K& iKey, const D& iDatum) { return _map.Insert(Entry(iKey, iDatum)).second; }
  // Sets the datum of the key, adding the key when absent.
  void Set(const K& iKey, const D& iDatum) {
    auto [pos, added] = _map.Insert(Entry(iKey, iDatum));
    if (!added) _map.At(pos).second = iDatum;
  }
  // The datum of the key, or null when absent.
  D* Locate(const K& iKey) {
    const std::size_t pos = _map.Find(iKey);
    return pos == Map::npos ? nullptr : &_map.At(pos).second;
  }
  const D* Locate(const K& iKey) const {
    const std::size_t pos = _map.Find(iKey);
    return pos == Map::npos ? nullptr : &_map.At(pos).second;
  }
  bool Contains(const K& iKey) const { return _map.Find(iKey) != Map::npos; }
  // Removes the key; true when it was stored.
  bool Remove(const K& iKey) { return _map.Erase(iKey); }
  // Empties the table and frees its storage.
  void RemoveAll() { _map.Clear(); }
  int Size() const { return static_cast<int>(_map.Size()); }
  void Reserve(int iSize) {
    if (iSize > 0) _map.Reserve(static_cast<std::size_t>(iSize));
  }

  // Iteration over (key, datum) pairs; the key must not be changed through it.

  auto begin() const { return _map.begin(); }
  auto end() const { return _map.end(); }
  auto begin() { return _map.begin(); }
  auto end() { return _map.end(); }

 private:
  struct KeyOf {
    const K& operator()(const Entry& e) const { return e.first; }
  };
  using Map = KVXFlatHashTable<Entry, K, KeyOf, Hash>;
  Map _map;
};
