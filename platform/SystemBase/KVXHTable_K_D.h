#pragma once
// Hash table from keys to data. Keys are compared by value and hashed with the
// Hash functor (by default KVXDefaultHash). Iteration order is the table's own;
// the table must not change while it is iterated.
#include <cstddef>
#include <functional>
#include <unordered_map>

template <class K>
struct KVXDefaultHash {
  std::size_t operator()(const K& iKey) const { return std::hash<K>{}(iKey); }
};

template <class K, class D, class Hash = KVXDefaultHash<K>>
class KVXHTable_K_D {
 public:
  using Map = std::unordered_map<K, D, Hash>;

  KVXHTable_K_D() = default;
  explicit KVXHTable_K_D(int iSizeHint) {
    if (iSizeHint > 0) _map.reserve(static_cast<std::size_t>(iSizeHint));
  }
  virtual ~KVXHTable_K_D() = default;

  // Adds key -> datum unless the key is stored; true when it was added.
  bool Insert(const K& iKey, const D& iDatum) { return _map.emplace(iKey, iDatum).second; }
  // Sets the datum of the key, adding the key when absent.
  void Set(const K& iKey, const D& iDatum) { _map.insert_or_assign(iKey, iDatum); }
  // The datum of the key, or null when absent.
  D* Locate(const K& iKey) {
    auto it = _map.find(iKey);
    return it == _map.end() ? nullptr : &it->second;
  }
  const D* Locate(const K& iKey) const {
    auto it = _map.find(iKey);
    return it == _map.end() ? nullptr : &it->second;
  }
  bool Contains(const K& iKey) const { return _map.find(iKey) != _map.end(); }
  // Removes the key; true when it was stored.
  bool Remove(const K& iKey) { return _map.erase(iKey) != 0; }
  void RemoveAll() { _map.clear(); }
  int Size() const { return static_cast<int>(_map.size()); }
  void Reserve(int iSize) {
    if (iSize > 0) _map.reserve(static_cast<std::size_t>(iSize));
  }

  auto begin() const { return _map.begin(); }
  auto end() const { return _map.end(); }
  auto begin() { return _map.begin(); }
  auto end() { return _map.end(); }

 private:
  Map _map;
};
