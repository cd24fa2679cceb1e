#pragma once
// Indexed min-heaps of the segmentation's propagations.
//
// KVXPolyPriorityQueue orders items (ints >= 1) by a double key;
// KVXPolyPriorityQueue2 orders (item, front) pairs, so that one item may wait
// in several fronts at once. Beside the heap each keeps a table from item (and
// front) to heap position, so a key can be changed or an entry removed without
// a search. Heap positions run from 1; position 1 holds the minimum. Among
// equal keys nothing is reordered: an entry only moves past a strictly smaller
// or larger key. Slots are kept for reuse until RemoveAll.
#include <vector>

#include "KVXHTableOfIntToInt.h"
#include "KVXHTable_K_D.h"
#include "KVXBucketsOfInt.h"
#include "KVXPolyPagedArray.h"
#include "KVXResult.h"

class KVXPolyPriorityQueue {
 public:
  KVXPolyPriorityQueue() = default;
  virtual ~KVXPolyPriorityQueue();
  KVXPolyPriorityQueue(const KVXPolyPriorityQueue&) = delete;
  KVXPolyPriorityQueue& operator=(const KVXPolyPriorityQueue&) = delete;

  // Queues iItem with iKey. KVX_E_FAIL when iItem < 1. An item queued twice
  // gets a second slot; the table then follows the newer one.
  KVXResult Add(int iItem, double iKey);
  // Gives a queued item a new key. KVX_E_FAIL when the item is not queued.
  KVXResult Update(int iItem, double iKey);
  // Takes an item out. KVX_E_FAIL when it was never queued; 0 without change
  // when it was removed already.
  KVXResult Remove(int iItem);
  KVXResult RemoveAll();
  // The item and key of the minimum; KVX_E_FAIL (outputs kept) when empty.
  KVXResult GetMin(int& oItem, double& oKey) const;
  // The item at a heap position; 0 outside the slots.
  int GetItemIndex(int iPosition) const;
  int Size() const { return _size; }

 private:
  struct Slot {
    int item;
    double key;
  };
  KVXResult AddItem(int& oPosition);
  int CompareItems(int i, int j) const;
  KVXResult SwapItems(int i, int j);
  KVXResult UpdateItem(int iPosition, int iItem, double iKey);
  KVXResult UpdateItemParent(int iPosition);
  KVXResult UpdateItemChildren(int iPosition);
  KVXResult RemoveItem(int iPosition);
  // The heap position holding iItem now, 0 when it holds none.
  int LivePosition(int iItem) const;

  KVXPolyPagedArray<Slot> _slots;
  KVXBucketsOfInt _positions;
  int _size = 0;
};

class KVXPolyPriorityQueue2 {
 public:
  KVXPolyPriorityQueue2() = default;
  virtual ~KVXPolyPriorityQueue2();
  KVXPolyPriorityQueue2(const KVXPolyPriorityQueue2&) = delete;
  KVXPolyPriorityQueue2& operator=(const KVXPolyPriorityQueue2&) = delete;

  // Queues (iItem, iFront) with iKey. KVX_E_FAIL when iItem < 1 or iFront < 1.
  KVXResult Add(int iItem, int iFront, double iKey);
  // New key of a queued pair. KVX_E_FAIL when the pair is not queued.
  KVXResult Update(int iItem, int iFront, double iKey);
  // Takes a pair out. KVX_E_FAIL when it was never queued; 0 without change
  // when it was removed already.
  KVXResult Remove(int iItem, int iFront);
  KVXResult RemoveAll();
  // The minimum; KVX_E_FAIL (outputs kept) when empty.
  KVXResult GetMin(int& oItem, int& oFront, double& oKey) const;
  // The pair at a heap position; 0 and no change outside the slots.
  KVXResult GetItemIndices(int iPosition, int& oItem, int& oFront) const;
  int Size() const { return _size; }

 private:
  struct Slot {
    int item;
    int front;
    double key;
  };
  using FrontTable = KVXHTable_K_D<int, int, KVXHTableOfIntToInt::Hash>;
  // Positions of one item: the first front inline (most items wait in one
  // front), the others in a hash table made on demand.
  struct Positions {
    int front;
    int position;
    FrontTable* more;
  };
  KVXResult AddItem(int& oPosition);
  int CompareItems(int i, int j) const;
  KVXResult SwapItems(int i, int j);
  KVXResult UpdateItem(int iPosition, int iItem, int iFront, double iKey);
  KVXResult UpdateItemParent(int iPosition);
  KVXResult UpdateItemChildren(int iPosition);
  KVXResult RemoveItem(int iPosition);
  // Recorded position of the pair, 0 when none.
  int GetItemIndex(int iItem, int iFront) const;
  KVXResult SetItemIndex(int iItem, int iFront, int iPosition);
  int LivePosition(int iItem, int iFront) const;

  KVXPolyPagedArray<Slot> _slots;
  KVXPolyPagedArray<Positions> _positions;
  // Items that have a table, so that RemoveAll frees them without a walk over every item.
  std::vector<int> _itemsWithTable;
  int _size = 0;
};
