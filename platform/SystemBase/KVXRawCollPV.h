#pragma once
// Growable 1-based array of untyped pointers (see KVXRawColl for the contract).
// The collection never owns what its pointers point to.
#include <algorithm>

#include "KVXRawColl.h"

class KVXRawCollPV : public KVXRawColl<void*> {
 public:
  using KVXRawColl<void*>::KVXRawColl;

  // Three-way comparison of two stored pointers: negative puts the first one
  // first, positive the second one, 0 when they are equal in the order.
  using Comparator = int (*)(const void* iFirst, const void* iSecond);

  // Sorts the pointers in place by iCompare. Pointers that compare equal keep
  // the order they had, so the result is the same from run to run.
  void QuickSort(Comparator iCompare) {
    if (!iCompare || Size() < 2) return;
    std::stable_sort(begin(), end(), [iCompare](const void* a, const void* b) { return iCompare(a, b) < 0; });
  }
};
