#pragma once
// Indexed binary heap: items of type T held by value in one array (positions 0
// to Size() - 1, the top at 0, the children of i at 2i + 1 and 2i + 2), ordered
// by a caller's evaluator that is also told, after every store or move, at
// which position each item now lies. Through those reports the caller keeps an
// item-to-position table and can remove or re-key any item in place.
//
// Order: no item compares strictly below its parent (Compare(item, parent) < 0
// never holds), so the top is an item nothing compares below. Among equal
// items the one already in place stays: an item rises only past parents it is
// strictly below, and of two equal children the first (2i + 1) is taken.
// BuggyRemove is the one operation that may leave this order broken.
//
// Cost: Add, Remove, BuggyRemove and Replace take O(log Size()) comparisons and
// at most two SetIndex calls per exchange. Only a growing Add allocates: the
// array doubles. The array of plain items (bytes only: no constructor,
// destructor or copy of their own) is a KVXLargeBlock: a large heap lies in
// huge pages, so that the random steps of a sift miss the address
// translation less.
//
// The evaluator's type is a parameter: by default the abstract
// KVXPolyHeapEvaluator<T>, called through its virtual functions; a caller on a
// hot path may name a final class of its own with the same two functions,
// which the heap's loops then call directly (inlined).
//
// An evaluator whose Compare reads nothing but its two items (not the
// caller's position table) may say so with a static constexpr bool member
// kComparesItemsOnly = true. The heap then moves a rising or sinking item
// through a hole: the items it passes shift by one level and it is stored once
// at its final position. The comparisons, the final array and the final
// position of every item are those of the exchanges; only the SetIndex calls
// are fewer (one per item that moved, and the moved item's last). Such an
// evaluator that is plain bytes and whose calls change nothing of itself
// (its reports go to a table it points to) may also say static constexpr
// bool kReportsFromCopy = true: the sink then calls a copy held in
// registers.
//
// Instances built into the library: KVXPolyHeap<int>,
// KVXPolyHeap<KVXPolyBarCost>, KVXPolyHeap<KVXPolyQMBarCost>.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "KVXLargeBlock.h"
#include "KVXPolyBarCost.h"

template <class T>
class KVXPolyHeapEvaluator {
 public:
  virtual ~KVXPolyHeapEvaluator() = default;
  // Negative when iFirst belongs nearer the top than iSecond; the heap only
  // asks whether the answer is negative.
  virtual int Compare(T iFirst, T iSecond) = 0;
  // iItem now lies at iPosition.
  virtual void SetIndex(T iItem, int iPosition) = 0;
};

template <class T, class E = KVXPolyHeapEvaluator<T>>
class KVXPolyHeap {
 public:
  // Starts empty; an array of iInitialCapacity slots is made when that is
  // positive. A heap made with a capacity of 0 or less never accepts an item.
  // The evaluator is not owned and must outlive the heap's use; without one
  // the heap accepts nothing.
  KVXPolyHeap(int iInitialCapacity, E* iEvaluator);
  ~KVXPolyHeap();
  // A copy has the same evaluator, capacity and items, in an array of its own.
  KVXPolyHeap(const KVXPolyHeap& iOther);
  KVXPolyHeap& operator=(const KVXPolyHeap& iOther);

  // Stores the item at the end (SetIndex tells its position), then lets it
  // rise. The capacity doubles when full. False, with nothing stored, when
  // there is no evaluator, the capacity is 0, or the array cannot grow.
  bool Add(T iItem);
  // Add of iItems[0] to iItems[iCount - 1] in that order: the same
  // comparisons, final array, capacity and item positions as those calls.
  // With room for all of them and an evaluator that compares the items only,
  // each item rises from the end through a hole in one loop, without the
  // per-call checks. Returns the number added (fewer only where an Add would
  // have refused; the items before stay).
  int AddInOrder(const T* iItems, int iCount);

  // Removes the item at iPosition: the last item takes its place and rises or
  // sinks as its key demands. Removing the last position makes no evaluator
  // call. Positions outside 0 to Size() - 1 are ignored.
  void Remove(int iPosition);

  // Removes the item at iPosition like Remove, but lets the item moved in from
  // the end only sink, never rise: when it compares below the parent of
  // iPosition the order between iPosition and its ancestors stays broken, and
  // the top is then not necessarily the least item. The last position reports
  // SetIndex twice with that position. Decimation relies on this exact
  // behaviour: the order of its collapses follows from it. Positions outside 0
  // to Size() - 1 are ignored.
  void BuggyRemove(int iPosition);

  // Stores iItem at iPosition and lets it rise or sink. The evaluator is told
  // only of the items that move: the caller replaces an item by a new record
  // of the same identity, whose position it already knows. Positions outside 0
  // to Size() - 1 are ignored.
  void Replace(int iPosition, T iItem);

  // Empties the heap; the array and its capacity stay.
  void RemoveAll() { _size = 0; }

  // A copy of the item at iPosition (the top is GetNum(0)). The position is not
  // checked: it must be below Size().
  T GetNum(int iPosition) const { return _items[iPosition]; }
  // The item at iPosition, to edit in place (unchecked like GetNum). Nothing
  // moves: an edit that changes the item's order is the caller's to repair
  // (Replace), or to leave as it chooses.
  T& At(int iPosition) { return _items[iPosition]; }

  int Size() const { return _size; }
  // Number of slots of the array.
  unsigned int GetCapacity() const { return _capacity; }

 private:
  // False when the array cannot be allocated (the heap is then unchanged).
  bool Reallocate(unsigned int iCapacity);
  void SwapNum(int iA, int iB);
  void Update(int iPosition);
  void UpdateParent(int iPosition);
  int UpdateNum(int iPosition);
  void UpdateChildren(int iPosition);
  static int GetParent(int iPosition) { return iPosition >= 1 ? (iPosition - 1) / 2 : -1; }
  static int GetChild1(int iPosition) { return 2 * iPosition + 1; }
  static int GetChild2(int iPosition) { return 2 * iPosition + 2; }
  bool Less(int iA, int iB) const { return _evaluator->Compare(_items[iA], _items[iB]) < 0; }
  static constexpr bool kSiftsThroughHole = requires { requires E::kComparesItemsOnly; };
  // The hole forms of UpdateParent and of UpdateNum repeated (kSiftsThroughHole
  // only); both return the item's final position.
  int RiseThroughHole(int iPosition) { return RiseHeldThroughHole(iPosition, _items[iPosition]); }
  int SinkThroughHole(int iPosition) { return SinkHeldThroughHole(iPosition, _items[iPosition]); }
  // The same of iItem, which the caller has just stored at iPosition,
  // handed over in registers: a load of the whole slot could not take its
  // bytes from a narrower store still under way (a re-costing writes the
  // cost alone) and would wait for that store to be written.
  int RiseHeldThroughHole(int iPosition, T iItem);
  int SinkHeldThroughHole(int iPosition, T iItem);
  // Update of iItem, just stored at iPosition (kSiftsThroughHole only, where
  // Update is this with the item read from its slot).
  void UpdateHeld(int iPosition, const T& iItem);
  // The hole's rise for iItem from iPosition in iItems: the parents it passes
  // are moved down (their positions reported); the position it stops at is
  // returned, not yet written. The array and evaluator come as values, so
  // that a caller's loop keeps them in registers across the reports.
  static int RiseHole(T* iItems, E* iEvaluator, int iPosition, const T& iItem);
  // An array of iCapacity items (plain items left unwritten, others
  // value-initialised) in a block of a few more,
  // placed so that when the item size divides a cache line the four
  // grandchildren of any position share one line (a sinking step then asks
  // the memory for one line, fetched one level ahead). False when memory runs
  // out.
  static bool Allocate(unsigned int iCapacity, T*& oBlock, T*& oItems);
  // Slots of the block of an array of iCapacity items, and its release.
  static constexpr std::size_t kLine = 64;
  static constexpr std::size_t kExtraSlots = kLine % sizeof(T) == 0 ? kLine / sizeof(T) - 1 : 0;
  static std::size_t BlockBytes(unsigned int iCapacity) {
    return (static_cast<std::size_t>(iCapacity) + kExtraSlots) * sizeof(T);
  }
  // Items that are plain bytes (every instance built into the library) lie in
  // a KVXLargeBlock; others in an array of new[], constructed and destroyed
  // as such.
  static constexpr bool kPlainItems = std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>;
  static void Free(T* iBlock, unsigned int iCapacity) {
    if constexpr (kPlainItems) {
      if (iBlock) KVXLargeBlock::Release(iBlock, BlockBytes(iCapacity));
    } else {
      (void)iCapacity;
      delete[] iBlock;
    }
  }
  void Prefetch(int iPosition) const { PrefetchGrandchildren(_items, _size, iPosition); }
  static void PrefetchGrandchildren(const T* iItems, std::int64_t iSize, int iPosition) {
#if defined(__GNUC__)
    const std::int64_t grandchild = 4 * static_cast<std::int64_t>(iPosition) + 3;
    if (grandchild < iSize) __builtin_prefetch(iItems + grandchild);
#else
    (void)iItems;
    (void)iSize;
    (void)iPosition;
#endif
  }
  // The eight great-grandchildren of iPosition (two lines when the four
  // grandchildren share one): a sinking step asks for them so that the
  // children it reads two levels down have been on their way for two steps.
  static void PrefetchTwoLevels(const T* iItems, std::int64_t iSize, int iPosition) {
#if defined(__GNUC__)
    const std::int64_t first = 8 * static_cast<std::int64_t>(iPosition) + 7;
    if (first < iSize) {
      __builtin_prefetch(iItems + first);
      if (first + 4 < iSize) __builtin_prefetch(iItems + first + 4);
    }
#else
    (void)iItems;
    (void)iSize;
    (void)iPosition;
#endif
  }
  // The evaluator as the sifts call it: a copy when it says its reports may
  // be made by one (kReportsFromCopy: its calls change nothing of itself), so
  // that its fields stay in registers across the stores; else the caller's
  // object itself.
  static constexpr bool kReportsFromCopy = std::is_trivially_copyable_v<E> && requires {
    requires E::kReportsFromCopy;
  };
  using Reporter = std::conditional_t<kReportsFromCopy, E, E&>;

  // What KVXLargeBlock::Allocate gave (for _capacity items); _items points
  // into it.
  T* _block;
  T* _items;
  unsigned int _capacity;
  int _size;
  E* _evaluator;
};

// ---------------------------------------------------------------------------

template <class T, class E>
KVXPolyHeap<T, E>::KVXPolyHeap(int iInitialCapacity, E* iEvaluator)
    : _block(nullptr), _items(nullptr), _capacity(0), _size(0), _evaluator(iEvaluator) {
  if (iInitialCapacity > 0) Reallocate(static_cast<unsigned int>(iInitialCapacity));
}

template <class T, class E>
KVXPolyHeap<T, E>::~KVXPolyHeap() {
  Free(_block, _capacity);
  _evaluator = nullptr;
}

template <class T, class E>
KVXPolyHeap<T, E>::KVXPolyHeap(const KVXPolyHeap& iOther)
    : _block(nullptr), _items(nullptr), _capacity(0), _size(0), _evaluator(iOther._evaluator) {
  *this = iOther;
}

template <class T, class E>
KVXPolyHeap<T, E>& KVXPolyHeap<T, E>::operator=(const KVXPolyHeap& iOther) {
  if (this == &iOther) return *this;
  T* block = nullptr;
  T* items = nullptr;
  if (iOther._capacity > 0) {
    // Without room for the copy the target stays as it was.
    if (!Allocate(iOther._capacity, block, items)) return *this;
    std::copy(iOther._items, iOther._items + iOther._size, items);
  }
  Free(_block, _capacity);
  _block = block;
  _items = items;
  _capacity = iOther._capacity;
  _size = iOther._size;
  _evaluator = iOther._evaluator;
  return *this;
}

template <class T, class E>
bool KVXPolyHeap<T, E>::Reallocate(unsigned int iCapacity) {
  T* block = nullptr;
  T* items = nullptr;
  if (!Allocate(iCapacity, block, items)) return false;
  if (_items) std::copy(_items, _items + _size, items);
  Free(_block, _capacity);
  _block = block;
  _items = items;
  _capacity = iCapacity;
  return true;
}

template <class T, class E>
bool KVXPolyHeap<T, E>::Allocate(unsigned int iCapacity, T*& oBlock, T*& oItems) {
  constexpr bool placed = kLine % sizeof(T) == 0;
  if constexpr (kPlainItems) {
    // The slots are left as the block comes (a reused one keeps old bytes):
    // a slot is first written when an item is stored there, and no slot at
    // or past Size() is read (copies and growth move positions 0 to Size() -
    // 1 only). Plain items need no construction of their own.
    oBlock = static_cast<T*>(KVXLargeBlock::Allocate(BlockBytes(iCapacity)));
    if (!oBlock) return false;
  } else {
    oBlock = new (std::nothrow) T[static_cast<std::size_t>(iCapacity) + kExtraSlots]();
    if (!oBlock) return false;
  }
  std::size_t shift = 0;
  if constexpr (placed) {
    // Position 3 (the first grandchild of the top) on a line boundary.
    const std::size_t offset = (reinterpret_cast<std::uintptr_t>(oBlock + 3)) % kLine;
    if (offset % sizeof(T) == 0) shift = ((kLine - offset) % kLine) / sizeof(T);
  }
  oItems = oBlock + shift;
  return true;
}

template <class T, class E>
bool KVXPolyHeap<T, E>::Add(T iItem) {
  // Without an evaluator nothing could be ordered; refusing here also keeps
  // the growth loop from doubling forever.
  if (!_evaluator || _capacity == 0) return false;
  if (static_cast<unsigned int>(_size) >= _capacity) {
    // Positions are ints: the array never grows past INT32_MAX slots.
    const std::uint64_t grown = std::min<std::uint64_t>(2ull * _capacity, INT32_MAX);
    if (grown <= _capacity || !Reallocate(static_cast<unsigned int>(grown))) return false;
  }
  const int position = _size;
  _items[position] = iItem;
  _evaluator->SetIndex(iItem, position);
  ++_size;
  UpdateParent(position);
  return true;
}

template <class T, class E>
int KVXPolyHeap<T, E>::AddInOrder(const T* iItems, int iCount) {
  if (iCount <= 0) return 0;
  if constexpr (kSiftsThroughHole) {
    if (_evaluator && _capacity > 0 && static_cast<std::uint64_t>(_size) + static_cast<std::uint64_t>(iCount) <=
                                           static_cast<std::uint64_t>(_capacity)) {
      T* const items = _items;
      E* const evaluator = _evaluator;
      int size = _size;
      for (int k = 0; k < iCount; ++k) {
        // RiseThroughHole from the new last position; the item's report at
        // the end, where Add makes it also, is the one its position keeps.
        const T item = iItems[k];
        const int i = RiseHole(items, evaluator, size++, item);
        items[i] = item;
        evaluator->SetIndex(item, i);
      }
      _size = size;
      return iCount;
    }
  }
  int added = 0;
  while (added < iCount && Add(iItems[added])) ++added;
  return added;
}

template <class T, class E>
void KVXPolyHeap<T, E>::Remove(int iPosition) {
  if (iPosition < 0 || iPosition >= _size) return;
  if (iPosition == _size - 1) {
    --_size;
    return;
  }
  SwapNum(iPosition, _size - 1);
  --_size;
  Update(iPosition);
}

template <class T, class E>
void KVXPolyHeap<T, E>::BuggyRemove(int iPosition) {
  if (iPosition < 0 || iPosition >= _size) return;
  SwapNum(iPosition, _size - 1);
  --_size;
  if (iPosition >= _size) return;
  if constexpr (kSiftsThroughHole) {
    if (_evaluator) SinkThroughHole(iPosition);
    return;
  }
  const int moved = UpdateNum(iPosition);
  if (moved != iPosition) UpdateChildren(moved);
}

template <class T, class E>
void KVXPolyHeap<T, E>::Replace(int iPosition, T iItem) {
  if (iPosition < 0 || iPosition >= _size) return;
  _items[iPosition] = iItem;
  if constexpr (kSiftsThroughHole) {
    UpdateHeld(iPosition, iItem);
    return;
  }
  Update(iPosition);
}

template <class T, class E>
void KVXPolyHeap<T, E>::SwapNum(int iA, int iB) {
  if (!_evaluator) return;
  std::swap(_items[iA], _items[iB]);
  _evaluator->SetIndex(_items[iA], iA);
  _evaluator->SetIndex(_items[iB], iB);
}

template <class T, class E>
inline int KVXPolyHeap<T, E>::RiseHole(T* iItems, E* iEvaluator, int iPosition, const T& iItem) {
  int i = iPosition;
  while (i >= 1) {
    const int parent = GetParent(i);
    if (!(iEvaluator->Compare(iItem, iItems[parent]) < 0)) break;
    iItems[i] = iItems[parent];
    iEvaluator->SetIndex(iItems[i], i);
    i = parent;
  }
  return i;
}

template <class T, class E>
int KVXPolyHeap<T, E>::RiseHeldThroughHole(int iPosition, T iItem) {
  const int i = RiseHole(_items, _evaluator, iPosition, iItem);
  if (i != iPosition) {
    _items[i] = iItem;
    _evaluator->SetIndex(iItem, i);
  }
  return i;
}

template <class T, class E>
int KVXPolyHeap<T, E>::SinkHeldThroughHole(int iPosition, T iItem) {
  const T item = iItem;
  // The array, its size and the evaluator in locals: a moved item's store
  // and its position's report could otherwise be the heap's or the
  // evaluator's fields for all the compiler knows, which it would read again
  // each level.
  T* const items = _items;
  const std::int64_t size = _size;
  Reporter evaluator(*_evaluator);
  int i = iPosition;
  // The first level's grandchildren here; every step then asks for the level
  // below those.
  PrefetchGrandchildren(items, size, i);
  for (;;) {
    const int child1 = GetChild1(i);
    if (child1 >= size) break;
    PrefetchTwoLevels(items, size, i);
    // The same two comparisons as UpdateNum, the moving item standing at i:
    // the first child against the item, then the second against the one of
    // them that won (each way written out, so that the item is not read
    // through a pointer that may also name a slot).
    const int child2 = GetChild2(i);
    int bestPosition;
    if (evaluator.Compare(items[child1], item) < 0)
      bestPosition = child2 < size && evaluator.Compare(items[child2], items[child1]) < 0 ? child2 : child1;
    else if (child2 < size && evaluator.Compare(items[child2], item) < 0)
      bestPosition = child2;
    else
      break;
    // Moved as one whole item, and reported as read from its old slot,
    // which the store leaves as it was (not from the new one, which would
    // wait for that store to be forwarded).
    items[i] = items[bestPosition];
    evaluator.SetIndex(items[bestPosition], i);
    i = bestPosition;
  }
  if (i != iPosition) {
    items[i] = item;
    evaluator.SetIndex(item, i);
  }
  return i;
}

template <class T, class E>
void KVXPolyHeap<T, E>::UpdateParent(int iPosition) {
  if (!_evaluator) return;
  if constexpr (kSiftsThroughHole) {
    if (iPosition >= 0 && iPosition < _size) RiseThroughHole(iPosition);
    return;
  }
  int i = iPosition;
  while (i >= 1) {
    const int parent = GetParent(i);
    if (!Less(i, parent)) return;
    SwapNum(i, parent);
    i = parent;
  }
}

template <class T, class E>
int KVXPolyHeap<T, E>::UpdateNum(int iPosition) {
  const int child1 = GetChild1(iPosition);
  if (!_evaluator || child1 >= _size) return iPosition;
  Prefetch(iPosition);
  int best = iPosition;
  if (Less(child1, best)) best = child1;
  const int child2 = GetChild2(iPosition);
  if (child2 < _size && Less(child2, best)) best = child2;
  if (best != iPosition) SwapNum(iPosition, best);
  return best;
}

template <class T, class E>
void KVXPolyHeap<T, E>::UpdateChildren(int iPosition) {
  if constexpr (kSiftsThroughHole) {
    if (_evaluator && iPosition >= 0 && iPosition < _size) SinkThroughHole(iPosition);
    return;
  }
  int i = iPosition;
  while (i >= 0 && i < _size) {
    const int next = UpdateNum(i);
    if (next == i) return;
    i = next;
  }
}

template <class T, class E>
void KVXPolyHeap<T, E>::Update(int iPosition) {
  if constexpr (kSiftsThroughHole) {
    if (iPosition >= 0 && iPosition < _size) UpdateHeld(iPosition, _items[iPosition]);
    return;
  }
#if defined(__GNUC__)
  // The children are read when the item does not rise: asked for together
  // with the parent.
  if (iPosition >= 0 && 2 * static_cast<std::int64_t>(iPosition) + 1 < _size)
    __builtin_prefetch(_items + 2 * static_cast<std::int64_t>(iPosition) + 1);
#endif
  if (_evaluator && iPosition >= 1 && iPosition < _size && Less(iPosition, GetParent(iPosition))) {
    UpdateParent(iPosition);
    return;
  }
  if (iPosition < 0 || iPosition >= _size) return;
  const int moved = UpdateNum(iPosition);
  if (moved != iPosition) UpdateChildren(moved);
}

template <class T, class E>
void KVXPolyHeap<T, E>::UpdateHeld(int iPosition, const T& iItem) {
#if defined(__GNUC__)
  // As Update: the children asked for together with the parent.
  if (2 * static_cast<std::int64_t>(iPosition) + 1 < _size)
    __builtin_prefetch(_items + 2 * static_cast<std::int64_t>(iPosition) + 1);
#endif
  if (!_evaluator) return;
  if (iPosition >= 1 && _evaluator->Compare(iItem, _items[GetParent(iPosition)]) < 0) {
    RiseHeldThroughHole(iPosition, iItem);
    return;
  }
  SinkHeldThroughHole(iPosition, iItem);
}

extern template class KVXPolyHeap<int>;
extern template class KVXPolyHeap<KVXPolyBarCost>;
extern template class KVXPolyHeap<KVXPolyQMBarCost>;
