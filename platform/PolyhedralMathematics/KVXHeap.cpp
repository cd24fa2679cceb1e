/*
 * Keeps a binary heap in an array: the children of slot i sit at 2i + 1 and 2i + 2, and no child
 * may rank before its parent.
 */
#include "KVXHeap.h"

#include <new>
#include <utility>

KVXHeap::KVXHeap(int iCapacity, Comparator iComparator) : _comparator(iComparator) {
  if (iCapacity > 0) _items.reserve(static_cast<std::size_t>(iCapacity));
}

KVXResult KVXHeap::Add(void* iPointer) {
  try {
    _items.push_back(iPointer);
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  std::size_t i = _items.size() - 1;
  void* const item = _items[i];
  // Parents slide down into the hole and the item is written once, at its final slot.
  while (i > 0) {
    const std::size_t parent = (i - 1) / 2;
    if (!Before(item, _items[parent])) break;
    _items[i] = _items[parent];
    i = parent;
  }
  _items[i] = item;
  return KVX_S_OK;
}

KVXResult KVXHeap::Pop(void*& oPointer) {
  oPointer = nullptr;
  if (_items.empty()) return KVX_E_FAIL;
  oPointer = _items.front();
  void* const last = _items.back();
  _items.pop_back();
  const std::size_t n = _items.size();
  // The popped pointer was the only one, so there is nothing to put back.
  if (n == 0) return KVX_S_OK;
  std::size_t i = 0;
  for (;;) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && Before(_items[child + 1], _items[child])) ++child;
    if (!Before(_items[child], last)) break;
    _items[i] = _items[child];
    i = child;
  }
  _items[i] = last;
  return KVX_S_OK;
}
