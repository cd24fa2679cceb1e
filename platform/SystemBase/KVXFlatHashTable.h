#pragma once
// Open-addressing hash table with linear probing, the storage of KVXHTable_K_D
// and KVXHTable_D. Slots live in one array (no node per element), so tables of
// millions of indices stay compact and cache-friendly. Removal shifts the
// following entries back instead of leaving tombstones, so probe sequences stay
// short under any mix of inserts and removals.
//
// The caller's hash is mixed again (Fibonacci hashing on the high bits), so
// identity hashes of indices and hashes with poor low bits are both fine.
// Inserting may move every element: pointers and iterators into the table are
// valid until the next insertion or removal.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

template <class Slot, class Key, class KeyOf, class Hash>
class KVXFlatHashTable {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  KVXFlatHashTable() = default;
  explicit KVXFlatHashTable(std::size_t iExpected) { Reserve(iExpected); }

  std::size_t Size() const { return _size; }

  void Reserve(std::size_t iExpected) {
    std::size_t capacity = 16;
    while (capacity * 3 < iExpected * 4) capacity *= 2;
    if (capacity > _slots.size()) Rehash(capacity);
  }

  std::size_t Find(const Key& iKey) const {
    if (_size == 0) return npos;
    for (std::size_t i = Home(iKey);; i = (i + 1) & _mask) {
      if (!_used[i]) return npos;
      if (KeyOf()(_slots[i]) == iKey) return i;
    }
  }

  // Position of the slot for the key, and whether it was made now (then it
  // holds iSlot).
  std::pair<std::size_t, bool> Insert(Slot&& iSlot) {
    if ((_size + 1) * 4 > _slots.size() * 3) Rehash(_slots.empty() ? 16 : 2 * _slots.size());
    const Key& key = KeyOf()(iSlot);
    std::size_t i = Home(key);
    for (; _used[i]; i = (i + 1) & _mask)
      if (KeyOf()(_slots[i]) == key) return {i, false};
    _slots[i] = std::move(iSlot);
    _used[i] = 1;
    ++_size;
    return {i, true};
  }

  bool Erase(const Key& iKey) {
    std::size_t hole = Find(iKey);
    if (hole == npos) return false;
    // Backward-shift deletion: pull later entries of the run into the hole when
    // their home position does not lie between the hole and themselves.
    for (std::size_t j = (hole + 1) & _mask; _used[j]; j = (j + 1) & _mask) {
      const std::size_t home = Home(KeyOf()(_slots[j]));
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      _slots[hole] = std::move(_slots[j]);
      hole = j;
    }
    _used[hole] = 0;
    _slots[hole] = Slot();
    --_size;
    return true;
  }

  void Clear() {
    _slots.clear();
    _used.clear();
    _slots.shrink_to_fit();
    _used.shrink_to_fit();
    _size = 0;
    _mask = 0;
    _shift = 64;
  }

  Slot& At(std::size_t i) { return _slots[i]; }
  const Slot& At(std::size_t i) const { return _slots[i]; }

  template <class T, class Table>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    Iter(Table* iTable, std::size_t iPos) : _table(iTable), _pos(iPos) { Skip(); }
    T& operator*() const { return _table->_slots[_pos]; }
    T* operator->() const { return &_table->_slots[_pos]; }
    Iter& operator++() {
      ++_pos;
      Skip();
      return *this;
    }
    bool operator==(const Iter& o) const { return _pos == o._pos; }
    bool operator!=(const Iter& o) const { return _pos != o._pos; }

   private:
    void Skip() {
      while (_pos < _table->_used.size() && !_table->_used[_pos]) ++_pos;
    }
    Table* _table;
    std::size_t _pos;
  };
  using iterator = Iter<Slot, KVXFlatHashTable>;
  using const_iterator = Iter<const Slot, const KVXFlatHashTable>;

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, _used.size()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, _used.size()); }

 private:
  std::size_t Home(const Key& iKey) const {
    const std::uint64_t h = static_cast<std::uint64_t>(Hash()(iKey)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(h >> _shift) & _mask;
  }

  void Rehash(std::size_t iCapacity) {
    std::vector<Slot> oldSlots(iCapacity);
    std::vector<std::uint8_t> oldUsed(iCapacity, 0);
    oldSlots.swap(_slots);
    oldUsed.swap(_used);
    _mask = iCapacity - 1;
    _shift = 64;
    for (std::size_t c = iCapacity; c > 1; c >>= 1) --_shift;
    _size = 0;
    for (std::size_t i = 0; i < oldUsed.size(); ++i) {
      if (!oldUsed[i]) continue;
      std::size_t j = Home(KeyOf()(oldSlots[i]));
      while (_used[j]) j = (j + 1) & _mask;
      _slots[j] = std::move(oldSlots[i]);
      _used[j] = 1;
      ++_size;
    }
  }

  std::vector<Slot> _slots;
  std::vector<std::uint8_t> _used;
  std::size_t _size = 0;
  std::size_t _mask = 0;
  int _shift = 64;
};
