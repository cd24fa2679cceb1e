/*
 * Exercises two minimum-first queues: one whose entries are named by a single id, and one named by
 * an item and a front together. The tests add, update and remove entries by id, then read the
 * smallest key with GetMin, which leaves the entry queued until a separate Remove. Drain repeats
 * that pair of calls to turn a queue into a sorted list of keys, and the random tests compare such
 * lists with std::sort. Ids start at 1, and refused calls must leave both the output arguments and
 * the queue as they were.
 */
#include "KVXPolyPriorityQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Pops every entry; the keys come out sorted.
std::vector<double> Drain(KVXPolyPriorityQueue& q) {
  std::vector<double> keys;
  int item = 0;
  double key = 0;
  while (KVXSucceeded(q.GetMin(item, key))) {
    keys.push_back(key);
    // EXPECT is used rather than ASSERT because googletest's ASSERT macros return without a value,
    // which a function returning a vector does not allow.
    EXPECT_EQ(q.Remove(item), KVX_S_OK);
  }
  return keys;
}

TEST(KVXPolyPriorityQueue, MinComesFirstThenNext) {
  KVXPolyPriorityQueue q;
  ASSERT_EQ(q.Add(10, 3.0), KVX_S_OK);
  ASSERT_EQ(q.Add(11, 1.0), KVX_S_OK);
  ASSERT_EQ(q.Add(12, 2.0), KVX_S_OK);
  int item = 0;
  double key = 0;
  ASSERT_EQ(q.GetMin(item, key), KVX_S_OK);
  EXPECT_EQ(item, 11);
  EXPECT_EQ(key, 1.0);
  // Still 3: GetMin only looks at the top entry, and the size drops once Remove is called.
  EXPECT_EQ(q.Size(), 3);
  ASSERT_EQ(q.Remove(11), KVX_S_OK);
  ASSERT_EQ(q.GetMin(item, key), KVX_S_OK);
  EXPECT_EQ(item, 12);
  EXPECT_EQ(q.Size(), 2);
}

TEST(KVXPolyPriorityQueue, UpdateMovesUpAndDown) {
  KVXPolyPriorityQueue q;
  for (int i = 1; i <= 9; ++i) ASSERT_EQ(q.Add(i, i), KVX_S_OK);
  int item = 0;
  double key = 0;
  ASSERT_EQ(q.Update(1, 20.0), KVX_S_OK);  // down
  ASSERT_EQ(q.GetMin(item, key), KVX_S_OK);
  EXPECT_EQ(item, 2);
  ASSERT_EQ(q.Update(9, 0.5), KVX_S_OK);  // up
  ASSERT_EQ(q.GetMin(item, key), KVX_S_OK);
  EXPECT_EQ(item, 9);
  // Item 1 moved from key 1 to 20 and item 9 from 9 to 0.5, so both ends of the list changed while
  // the keys 2 to 8 kept their places.
  EXPECT_EQ(Drain(q), (std::vector<double>{0.5, 2, 3, 4, 5, 6, 7, 8, 20}));
}

TEST(KVXPolyPriorityQueue, RefusalsAndEmptyQueue) {
  KVXPolyPriorityQueue q;
  // Odd starting values, so that a GetMin which writes its outputs before failing on the empty
  // queue is noticed.
  int item = 77;
  double key = 7.5;
  EXPECT_EQ(q.GetMin(item, key), KVX_E_FAIL);
  EXPECT_EQ(item, 77);
  EXPECT_EQ(key, 7.5);
  EXPECT_EQ(q.Add(0, 1.0), KVX_E_FAIL);
  EXPECT_EQ(q.Add(-3, 1.0), KVX_E_FAIL);
  EXPECT_EQ(q.Update(5, 1.0), KVX_E_FAIL);
  // An id that was never added is refused, whereas removing one that was queued and has since been
  // removed returns KVX_S_OK.
  EXPECT_EQ(q.Remove(5), KVX_E_FAIL);
  EXPECT_EQ(q.GetItemIndex(1), 0);
  EXPECT_EQ(q.Size(), 0);
}

TEST(KVXPolyPriorityQueue, EqualKeysKeepTheirOrderAtTheTop) {
  KVXPolyPriorityQueue q;
  ASSERT_EQ(q.Add(4, 1.0), KVX_S_OK);
  ASSERT_EQ(q.Add(5, 1.0), KVX_S_OK);
  ASSERT_EQ(q.Add(6, 1.0), KVX_S_OK);
  int item = 0;
  double key = 0;
  ASSERT_EQ(q.GetMin(item, key), KVX_S_OK);
  EXPECT_EQ(item, 4);
  // Lowering a key to a tie does not pass the entry already on top.
  ASSERT_EQ(q.Update(6, 1.0), KVX_S_OK);
  ASSERT_EQ(q.GetMin(item, key), KVX_S_OK);
  EXPECT_EQ(item, 4);
}

// A removed item whose old slot now holds another item: removing or updating
// the stale one must leave the other in place.
TEST(KVXPolyPriorityQueue, StaleRemoveLeavesReusedSlotAlone) {
  KVXPolyPriorityQueue q;
  ASSERT_EQ(q.Add(1, 1.0), KVX_S_OK);
  ASSERT_EQ(q.Add(2, 2.0), KVX_S_OK);
  ASSERT_EQ(q.Remove(2), KVX_S_OK);
  ASSERT_EQ(q.Add(3, 3.0), KVX_S_OK);  // takes slot 2
  EXPECT_EQ(q.Remove(2), KVX_S_OK);    // already removed: no change
  EXPECT_EQ(q.Size(), 2);
  // Update is stricter than Remove on a stale id: there is no entry to give the key to, so it
  // fails. Item 3 in the reused slot must keep its key 3.0, which the drained list confirms.
  EXPECT_EQ(q.Update(2, 0.0), KVX_E_FAIL);
  EXPECT_EQ(Drain(q), (std::vector<double>{1, 3}));
}

TEST(KVXPolyPriorityQueue, RandomOperationsMatchSortedReference) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> keyOf(0, 100);
  KVXPolyPriorityQueue q;
  std::vector<double> ref(501, -1);  // -1: not queued
  for (int step = 0; step < 5000; ++step) {
    const int item = 1 + static_cast<int>(rng() % 500);
    const double k = keyOf(rng);
    // Keys are drawn from 0 upwards, so a negative value can only be the mark for an item that is
    // not queued. Queued items are then updated or removed with about equal chance.
    if (ref[item] < 0) {
      ASSERT_EQ(q.Add(item, k), KVX_S_OK);
      ref[item] = k;
    } else if (rng() % 2) {
      ASSERT_EQ(q.Update(item, k), KVX_S_OK);
      ref[item] = k;
    } else {
      ASSERT_EQ(q.Remove(item), KVX_S_OK);
      ref[item] = -1;
    }
  }
  std::vector<double> expected;
  for (double k : ref)
    if (k >= 0) expected.push_back(k);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Drain(q), expected);
}

TEST(KVXPolyPriorityQueue2, PairsOfOneItemAreIndependent) {
  KVXPolyPriorityQueue2 q;
  ASSERT_EQ(q.Add(7, 1, 5.0), KVX_S_OK);
  ASSERT_EQ(q.Add(7, 2, 3.0), KVX_S_OK);
  ASSERT_EQ(q.Add(8, 1, 4.0), KVX_S_OK);
  int item = 0, front = 0;
  double key = 0;
  ASSERT_EQ(q.GetMin(item, front, key), KVX_S_OK);
  EXPECT_EQ(item, 7);
  EXPECT_EQ(front, 2);
  ASSERT_EQ(q.Remove(7, 2), KVX_S_OK);
  ASSERT_EQ(q.GetMin(item, front, key), KVX_S_OK);
  EXPECT_EQ(item, 8);
  // The key of the remaining pair of item 7 falls from 5.0 to 1.0, below the 4.0 of item 8, so it
  // must overtake it.
  ASSERT_EQ(q.Update(7, 1, 1.0), KVX_S_OK);
  ASSERT_EQ(q.GetMin(item, front, key), KVX_S_OK);
  EXPECT_EQ(item, 7);
  EXPECT_EQ(front, 1);
  EXPECT_EQ(key, 1.0);
  EXPECT_EQ(q.Size(), 2);
  EXPECT_EQ(q.Remove(7, 2), KVX_S_OK);  // removed already
  EXPECT_EQ(q.Size(), 2);
}

TEST(KVXPolyPriorityQueue2, Refusals) {
  KVXPolyPriorityQueue2 q;
  int item = 3, front = 4;
  double key = 5;
  EXPECT_EQ(q.GetMin(item, front, key), KVX_E_FAIL);
  EXPECT_EQ(item, 3);
  EXPECT_EQ(front, 4);
  EXPECT_EQ(key, 5);
  EXPECT_EQ(q.Add(0, 1, 1.0), KVX_E_FAIL);
  EXPECT_EQ(q.Add(1, 0, 1.0), KVX_E_FAIL);
  ASSERT_EQ(q.Add(2, 1, 1.0), KVX_S_OK);
  EXPECT_EQ(q.Update(2, 9, 1.0), KVX_E_FAIL);  // no entry for the front
  EXPECT_EQ(q.Update(1, 1, 1.0), KVX_E_FAIL);  // no table
  EXPECT_EQ(q.Remove(50, 1), KVX_E_FAIL);      // beyond the table array
  // A position past the end is not an error here: the call succeeds and item keeps the 3 it held
  // before.
  EXPECT_EQ(q.GetItemIndices(9, item, front), KVX_S_OK);
  EXPECT_EQ(item, 3);
  ASSERT_EQ(q.GetItemIndices(1, item, front), KVX_S_OK);
  EXPECT_EQ(item, 2);
  EXPECT_EQ(front, 1);
  EXPECT_EQ(q.RemoveAll(), KVX_S_OK);
  EXPECT_EQ(q.Size(), 0);
  EXPECT_EQ(q.Remove(2, 1), KVX_E_FAIL);
}

TEST(KVXPolyPriorityQueue2, RandomPairsComeOutSorted) {
  std::mt19937 rng(11);
  KVXPolyPriorityQueue2 q;
  std::vector<double> keys;
  for (int i = 0; i < 2000; ++i) {
    const double k = static_cast<double>(rng() % 1000);
    // Gives 2000 distinct pairs: items 1 to 300 and fronts 1 to 7, for example i = 1999 gives item
    // 200, front 7. There are only 1000 possible keys, so ties are certain.
    ASSERT_EQ(q.Add(1 + i % 300, 1 + i / 300, k), KVX_S_OK);
    keys.push_back(k);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<double> out;
  int item = 0, front = 0;
  double key = 0;
  while (KVXSucceeded(q.GetMin(item, front, key))) {
    out.push_back(key);
    ASSERT_EQ(q.Remove(item, front), KVX_S_OK);
  }
  EXPECT_EQ(out, keys);
}

}  // namespace
