/*
 * Sorts lists in place and compares the outcome with the standard library or with a known order.
 * Heap sort handles ints, doubles and pointers, while insertion sort handles pointers and keeps
 * equal elements in their order. Pointer sorts take a comparator that returns a negative, zero or
 * positive number. Without one, heap sort orders by address and insertion sort leaves the list
 * alone. The lists are indexed from 1, the vectors they are checked against from 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "KVXPolySort.h"

namespace {

// The serial holds the position at creation and takes no part in comparisons, so it reveals
// whether equal keys changed places.
struct Record {
  int key;
  int serial;
};

// Receives the stored pointers themselves, not the addresses of the list's slots as with qsort.
// Comparing, unlike subtracting the keys, cannot overflow.
int CompareRecords(const void* a, const void* b) {
  const int ka = static_cast<const Record*>(a)->key, kb = static_cast<const Record*>(b)->key;
  return ka > kb ? 1 : (ka < kb ? -1 : 0);
}

template <class C>
auto ToVector(const C& iList) {
  // The decay strips the reference and const from the element type, which a vector could not hold.
  return std::vector<std::decay_t<decltype(*iList.begin())>>(iList.begin(), iList.end());
}

TEST(KVXPolySort, EmptyAndSingleListsStayAsTheyAre) {
  KVXRawCollint noInts, oneInt{7};
  KVXPolyHeapSort(noInts);
  KVXPolyHeapSort(oneInt);
  EXPECT_EQ(noInts.Size(), 0);
  EXPECT_EQ(ToVector(oneInt), std::vector<int>{7});
  KVXRawColldouble noDoubles;
  KVXPolyHeapSort(noDoubles);
  EXPECT_EQ(noDoubles.Size(), 0);
  Record r{1, 1};
  KVXRawCollPV noPointers, onePointer{&r};
  KVXPolyHeapSort(noPointers, CompareRecords);
  KVXPolyInsertionSort(noPointers, CompareRecords);
  KVXPolyHeapSort(onePointer, nullptr);
  KVXPolyInsertionSort(onePointer, CompareRecords);
  EXPECT_EQ(onePointer[1], &r);
}

TEST(KVXPolySort, HeapSortOrdersIntsAndDoubles) {
  KVXRawCollint small{3, 1, 2};
  KVXPolyHeapSort(small);
  EXPECT_EQ(ToVector(small), (std::vector<int>{1, 2, 3}));

  std::mt19937 rng(7);
  for (int n : {2, 3, 17, 1000}) {
    SCOPED_TRACE(n);
    KVXRawCollint ints;
    KVXRawColldouble doubles;
    for (int i = 0; i < n; ++i) {
      // The cast comes before the subtraction because the generator's values are unsigned and
      // would wrap. The range is -25 to 24, so 1000 draws must contain ties.
      ints.Append(static_cast<int>(rng() % 50) - 25);  // negative values and ties
      doubles.Append(std::uniform_real_distribution<double>(-1, 1)(rng));
    }
    std::vector<int> expectedInts = ToVector(ints);
    std::vector<double> expectedDoubles = ToVector(doubles);
    std::sort(expectedInts.begin(), expectedInts.end());
    std::sort(expectedDoubles.begin(), expectedDoubles.end());
    KVXPolyHeapSort(ints);
    KVXPolyHeapSort(doubles);
    EXPECT_EQ(ToVector(ints), expectedInts);
    EXPECT_EQ(ToVector(doubles), expectedDoubles);
  }
}

TEST(KVXPolySort, PointerHeapSortUsesTheComparatorOrAddresses) {
  std::vector<Record> records;
  // Keys repeat after 101 records, so records 0 and 101 both have key 0. The vector is filled
  // before addresses are taken, since growing it could move the records.
  for (int i = 0; i < 200; ++i) records.push_back({(i * 37) % 101, i});
  KVXRawCollPV byKey, byAddress;
  for (int i = 199; i >= 0; --i) {
    byKey.Append(&records[static_cast<std::size_t>(i)]);
    // 13 and 200 share no factor, so each record is listed exactly once, in scrambled order.
    byAddress.Append(&records[static_cast<std::size_t>((i * 13) % 200)]);
  }
  KVXPolyHeapSort(byKey, CompareRecords);
  // Just the keys are compared, because heap sort does not promise the order of equal ones.
  for (int i = 2; i <= byKey.Size(); ++i)
    EXPECT_LE(static_cast<Record*>(byKey[i - 1])->key, static_cast<Record*>(byKey[i])->key);
  KVXPolyHeapSort(byAddress, nullptr);
  // A vector's elements are contiguous, so ascending addresses are the records' own order.
  for (int i = 1; i <= byAddress.Size(); ++i) EXPECT_EQ(byAddress[i], &records[static_cast<std::size_t>(i - 1)]);
}

TEST(KVXPolySort, InsertionSortKeepsEqualKeysInOrder) {
  std::vector<Record> records;
  // Key 1 appears at positions 1, 3 and 6, so the sorted list must show serials 7, 1, 3, 6 first.
  const int keys[] = {3, 1, 2, 1, 3, 2, 1, 0, 3};
  for (int i = 0; i < 9; ++i) records.push_back({keys[i], i});
  KVXRawCollPV list;
  for (Record& r : records) list.Append(&r);
  KVXPolyInsertionSort(list, CompareRecords);
  // The sort moved pointers and not the records, so this copy still has the original order.
  std::vector<Record> expected = records;
  std::stable_sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
  for (int i = 1; i <= list.Size(); ++i) {
    EXPECT_EQ(static_cast<Record*>(list[i])->key, expected[static_cast<std::size_t>(i - 1)].key);
    EXPECT_EQ(static_cast<Record*>(list[i])->serial, expected[static_cast<std::size_t>(i - 1)].serial);
  }
  // No comparator, no order to sort by: the list stays as it is.
  KVXRawCollPV untouched{&records[2], &records[0]};
  KVXPolyInsertionSort(untouched, nullptr);
  // Record 2 lies at a higher address than record 0, so falling back to address order, as heap
  // sort does, would have swapped them.
  EXPECT_EQ(untouched[1], &records[2]);
  EXPECT_EQ(untouched[2], &records[0]);
}

}  // namespace
