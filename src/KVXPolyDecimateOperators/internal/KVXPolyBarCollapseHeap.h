#pragma once
// The heap of the collapser base: its entries carry the bar's squared length
// beside bar and cost, so that a heap step reads only the heap, and its order
// keeps the bar-to-position table of the collapser up to date.
#include <cmath>
#include <cstddef>
#include <vector>

#include "KVXPolyBarCollapseBase.h"
#include "KVXPolyBarCost.h"
#include "KVXPolyHeap.h"

// An entry: bar and cost, with the bar's squared length that the tie rule
// reads. Only the kept vertex of a collapse moves, and every bar ending at it
// has its length refreshed in place before the heap is next touched, so these
// are the lengths the mesh would give.
struct KVXPolyBarCollapseHeapEntry : KVXPolyBarCost {
  KVXPolyBarCollapseHeapEntry() = default;
  KVXPolyBarCollapseHeapEntry(int iBar, float iCost, double iSquareLength)
      : KVXPolyBarCost(iBar, iCost), squareLength(iSquareLength) {}
  double squareLength = 0.0;
};

// The heap order of entries, and the bar-to-position table it keeps.
class KVXPolyBarCollapseHeapOrder final {
 public:
  // Compare reads only the two entries: the heap may sift through a hole.
  static constexpr bool kComparesItemsOnly = true;
  // Its calls change nothing of the order object itself (SetIndex writes the
  // table it points to): the heap may call a copy.
  static constexpr bool kReportsFromCopy = true;
  // The table's slots are written in place: it must not be resized while
  // the order is in use.
  explicit KVXPolyBarCollapseHeapOrder(KVXPolyBarCollapseBase::BarTable* iPositions) : _positions(iPositions->data()) {}
  explicit KVXPolyBarCollapseHeapOrder(std::vector<int>* iPositions) : _positions(iPositions->data()) {}
  int Compare(const KVXPolyBarCollapseHeapEntry& iFirst, const KVXPolyBarCollapseHeapEntry& iSecond) const {
    return CompareEntries(iFirst, iSecond);
  }
  // The same rule without an order object.
  static int CompareEntries(const KVXPolyBarCollapseHeapEntry& iFirst, const KVXPolyBarCollapseHeapEntry& iSecond) {
    if (std::fabs(iFirst.cost - iSecond.cost) >= KVXPolyBarCollapseBase::TieTolerance)
      return iSecond.cost > iFirst.cost ? -1 : 1;
    return iSecond.squareLength > iFirst.squareLength ? -1 : 1;
  }
  void SetIndex(const KVXPolyBarCollapseHeapEntry& iEntry, int iPosition) {
    _positions[static_cast<std::size_t>(iEntry.bar)] = iPosition;
  }

 private:
  int* _positions;
};

namespace kvx_bar_collapse_heap_detail {
// Holds the order ahead of the heap base, which keeps a pointer to it.
struct OrderHolder {
  explicit OrderHolder(KVXPolyBarCollapseBase::BarTable* iPositions) : order(iPositions) {}
  KVXPolyBarCollapseHeapOrder order;
};
}  // namespace kvx_bar_collapse_heap_detail

class KVXPolyBarCollapseHeap final : private kvx_bar_collapse_heap_detail::OrderHolder,
                                     public KVXPolyHeap<KVXPolyBarCollapseHeapEntry, KVXPolyBarCollapseHeapOrder> {
 public:
  // iPositions: the table, indexed by bar number, that receives each bar's
  // heap position.
  KVXPolyBarCollapseHeap(int iInitialCapacity, KVXPolyBarCollapseBase::BarTable* iPositions)
      : OrderHolder(iPositions), KVXPolyHeap(iInitialCapacity, &order) {}
  KVXPolyBarCollapseHeap(const KVXPolyBarCollapseHeap&) = delete;
  KVXPolyBarCollapseHeap& operator=(const KVXPolyBarCollapseHeap&) = delete;
};
