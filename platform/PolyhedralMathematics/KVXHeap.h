#pragma once
// A binary heap of untyped pointers ordered by a comparator: Pop hands out the
// pointer that the comparator puts first. The heap stores the pointers only;
// what they point to stays the caller's.
//
// The comparator answers -1 when its first argument must come out before the
// second, 1 when after, 0 when they are equal in rank (or cannot be ranked).
// The heap starts with room for the capacity it is given and grows past it.
#include <vector>

#include "KVXResult.h"

class KVXHeap {
 public:
  using Comparator = int (*)(const void* iFirst, const void* iSecond);

  KVXHeap(int iCapacity, Comparator iComparator);
  KVXHeap(const KVXHeap&) = delete;
  KVXHeap& operator=(const KVXHeap&) = delete;

  // 0, or KVX_E_OUTOFMEMORY when the storage cannot grow.
  KVXResult Add(void* iPointer);
  // 0 with the first pointer removed from the heap; KVX_E_FAIL (oPointer null)
  // when the heap is empty.
  KVXResult Pop(void*& oPointer);
  // The first pointer without removing it; null when empty.
  void* Top() const { return _items.empty() ? nullptr : _items.front(); }
  // Forgets every pointer (nothing is deleted).
  void RemoveAll() { _items.clear(); }

  int Size() const { return static_cast<int>(_items.size()); }
  bool IsEmpty() const { return _items.empty(); }

  // Iteration over the stored pointers, in no particular order.
  class Iterator {
   public:
    explicit Iterator(const KVXHeap& iHeap) : _heap(iHeap) {}
    void Begin() { _position = 0; }
    bool End() const { return _position >= _heap._items.size(); }
    void* Get() const { return End() ? nullptr : _heap._items[_position]; }
    Iterator& operator++() {
      ++_position;
      return *this;
    }

   private:
    const KVXHeap& _heap;
    std::size_t _position = 0;
  };

 private:
  bool Before(const void* iFirst, const void* iSecond) const { return _comparator(iFirst, iSecond) < 0; }

  std::vector<void*> _items;
  Comparator _comparator;
};
