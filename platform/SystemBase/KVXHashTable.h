#pragma once
// Set of untyped pointers, keyed by a caller-given hash function and comparison.
// The table does not own its elements. It must not change while a
// KVXHashCodeIter walks it.
#include <cstddef>
#include <unordered_set>

class KVXHashCodeIter;

class KVXHashTable {
 public:
  // Hash of an element; equal elements must hash alike.
  using HashFunction = unsigned int (*)(const void* iElement);
  // 0 when the two elements match.
  using CompareFunction = int (*)(const void* iFirst, const void* iSecond);

  KVXHashTable(int iSizeHint, HashFunction iHash, CompareFunction iCompare);
  KVXHashTable(const KVXHashTable&) = default;
  KVXHashTable& operator=(const KVXHashTable&) = default;
  virtual ~KVXHashTable() = default;

  // Adds iElement unless a matching element is stored; non-zero when it was added.
  int Insert(void* iElement);
  // The stored element matching iElement, or null.
  void* Locate(const void* iElement) const;
  // Takes the element matching iElement out of the table and returns it, or null.
  void* Remove(const void* iElement);
  void RemoveAll();
  int Size() const { return static_cast<int>(_set.size()); }

 private:
  friend class KVXHashCodeIter;
  struct Hasher {
    HashFunction fn;
    std::size_t operator()(const void* p) const { return fn(p); }
  };
  struct Equal {
    CompareFunction fn;
    bool operator()(const void* a, const void* b) const { return fn(a, b) == 0; }
  };
  std::unordered_set<void*, Hasher, Equal> _set;
};

// Walks a KVXHashTable: operator++ returns each stored element once, then null.
class KVXHashCodeIter {
 public:
  explicit KVXHashCodeIter(const KVXHashTable& iTable);
  void* operator++();
  void* operator++(int) { return ++*this; }
  // Starts the walk again from the first element.
  void Reset();

 private:
  const KVXHashTable* _table;
  std::unordered_set<void*, KVXHashTable::Hasher, KVXHashTable::Equal>::const_iterator _next;
  bool _started = false;
};
