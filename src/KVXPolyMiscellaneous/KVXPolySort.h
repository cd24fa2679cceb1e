#pragma once
// In-place sorts of the platform's 1-based collections into ascending order.
//
// A pointer comparator receives the two stored pointers themselves (not the
// addresses of their slots) and answers a positive value when the first
// belongs after the second.
//
// Heap sort: O(n log n) comparisons, no extra memory, not stable (equal
// elements end in no particular order). Insertion sort: stable, O(n^2)
// comparisons in the worst case, linear on a list that is nearly sorted.
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"
#include "KVXRawColldouble.h"

using KVXPolySortCompare = int (*)(const void* iFirst, const void* iSecond);

// Without a comparator the pointers are ordered by address.
void KVXPolyHeapSort(KVXRawCollPV& ioList, KVXPolySortCompare iCompare);
void KVXPolyHeapSort(KVXRawColldouble& ioList);
void KVXPolyHeapSort(KVXRawCollint& ioList);

// Moves each element left past the neighbours that compare strictly greater.
// A comparator must be given; without one the list is left as it is.
void KVXPolyInsertionSort(KVXRawCollPV& ioList, KVXPolySortCompare iCompare);
