/*
 * Sorts the 1-based collections in place, working directly on their raw storage. The heap sort
 * overloads share one template and differ only in the test that says whether one element belongs
 * after another, while the insertion sort swaps neighbours itself.
 */
#include "KVXPolySort.h"

#include <cstdint>
#include <utility>

namespace {

int CompareAddresses(const void* iFirst, const void* iSecond) {
  const auto a = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(iFirst));
  const auto b = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(iSecond));
  // Compared rather than subtracted, because the difference of two 64-bit addresses may not fit
  // the int result.
  return a > b ? 1 : (a < b ? -1 : 0);
}

// Heap sort on the 1-based positions 1..n of data (element i at data[i - 1]),
// with greater(a, b) true when a belongs after b. Sift-down is a loop, so no
// depth limit applies.
template <class V, class Greater>
void HeapSort(V* data, int n, Greater greater) {
  auto at = [data](int i) -> V& { return data[i - 1]; };
  auto siftDown = [&](int i, int m) {
    for (;;) {
      int best = i;
      const int left = 2 * i;
      if (left <= m && greater(at(left), at(best))) best = left;
      if (left + 1 <= m && greater(at(left + 1), at(best))) best = left + 1;
      if (best == i) return;
      std::swap(at(i), at(best));
      i = best;
    }
  };
  // Positions above n / 2 have no child, so with n = 5 only 2 and then 1 are sifted; the largest
  // element ends at position 1.
  for (int i = n / 2; i >= 1; --i) siftDown(i, n);
  // Positions after k are already final: the largest of the rest moves to k, and the heap shrinks
  // to k - 1.
  for (int k = n; k >= 2; --k) {
    std::swap(at(1), at(k));
    siftDown(1, k - 1);
  }
}

template <class V, class Greater>
void HeapSortList(KVXRawColl<V>& ioList, Greater greater) {
  const int n = ioList.Size();
  if (n < 2) return;
  HeapSort(ioList.Data(), n, greater);
}

}  // namespace

void KVXPolyHeapSort(KVXRawCollPV& ioList, KVXPolySortCompare iCompare) {
  const KVXPolySortCompare compare = iCompare ? iCompare : CompareAddresses;
  HeapSortList(ioList, [compare](void* a, void* b) { return compare(a, b) > 0; });
}

void KVXPolyHeapSort(KVXRawColldouble& ioList) {
  HeapSortList(ioList, [](double a, double b) { return a > b; });
}

void KVXPolyHeapSort(KVXRawCollint& ioList) {
  HeapSortList(ioList, [](int a, int b) { return a > b; });
}

void KVXPolyInsertionSort(KVXRawCollPV& ioList, KVXPolySortCompare iCompare) {
  const int n = ioList.Size();
  if (!iCompare || n < 2) return;
  void** data = ioList.Data();
  // Only a strictly positive answer swaps, which keeps equal elements in their order.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && iCompare(data[j - 1], data[j]) > 0; --j) std::swap(data[j - 1], data[j]);
}
