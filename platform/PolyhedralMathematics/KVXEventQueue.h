#pragma once
// Ordered queue of opaque items (pointers), kept sorted by a caller-supplied
// comparator. Items that the comparator calls equal are one entry: inserting
// a second one is refused. The queue never owns its items nor the comparator,
// which must outlive it. Operations cost O(log n).
#include <cstddef>
#include <set>

#include "KVXResult.h"

// Three-way comparison of two items of a queue: negative when a goes before b,
// 0 when they are the same entry, positive otherwise.
class KVXCompareElements {
 public:
  virtual ~KVXCompareElements() = default;
  virtual int Compare(const void* iA, const void* iB) const = 0;
};

class KVXEventQueue {
 public:
  explicit KVXEventQueue(const KVXCompareElements& iComparator) : _items(Less{&iComparator}) {}
  KVXEventQueue(const KVXEventQueue&) = delete;
  KVXEventQueue& operator=(const KVXEventQueue&) = delete;

  // False (nothing inserted) when an equal item is already queued or iItem is
  // null, or when memory runs out.
  bool Insert(void* iItem) {
    if (!iItem) return false;
    try {
      return _items.insert(iItem).second;
    } catch (...) {
      return false;  // out of memory: the item is not queued
    }
  }
  // The queued item equal to iKey, or null.
  void* Find(const void* iKey) const {
    if (!iKey) return nullptr;
    auto it = _items.find(const_cast<void*>(iKey));
    return it == _items.end() ? nullptr : *it;
  }
  // Takes out the queued item equal to iKey: 0, or KVX_S_FALSE when none.
  KVXResult Remove(const void* iKey) {
    if (!iKey) return KVX_S_FALSE;
    auto it = _items.find(const_cast<void*>(iKey));
    if (it == _items.end()) return KVX_S_FALSE;
    _items.erase(it);
    return KVX_S_OK;
  }
  // The first and the last item in queue order, null when empty.
  void* First() const { return _items.empty() ? nullptr : *_items.begin(); }
  void* Last() const { return _items.empty() ? nullptr : *_items.rbegin(); }
  int Size() const { return static_cast<int>(_items.size()); }
  bool IsEmpty() const { return _items.empty(); }
  void RemoveAll() { _items.clear(); }

  // Visits the items in queue order; the queue must not change meanwhile.
  template <class F>
  void ForEach(F&& iVisit) const {
    for (void* item : _items) iVisit(item);
  }

 private:
  struct Less {
    const KVXCompareElements* comparator;
    bool operator()(void* iA, void* iB) const { return comparator->Compare(iA, iB) < 0; }
  };
  std::set<void*, Less> _items;
};
