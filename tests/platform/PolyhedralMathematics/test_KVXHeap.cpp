/*
 * Fills heaps with pointers to ints that the tests own, then checks that draining them yields
 * sorted values and that iterating, clearing and popping when empty behave.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "KVXHeap.h"

namespace {

// Repeats never compare as 0: 3 against 5 gives -1, while 5 against 5 gives 1.
int CompareInts(const void* iFirst, const void* iSecond) {
  if (!iFirst || !iSecond) return 0;
  return *static_cast<const int*>(iSecond) > *static_cast<const int*>(iFirst) ? -1 : 1;
}

TEST(KVXHeap, PopsSmallestFirstAndGrowsPastItsCapacity) {
  // 500 exactly fills the requested capacity and 501 is the first count beyond it.
  for (const int count : {0, 1, 7, 500, 501, 5000}) {
    SCOPED_TRACE(count);
    std::vector<int> values(static_cast<std::size_t>(count));
    std::mt19937 gen(static_cast<unsigned>(count));
    for (int& v : values) v = static_cast<int>(gen() % 1000);  // with repeats
    KVXHeap heap(500, &CompareInts);
    for (int& v : values) ASSERT_EQ(heap.Add(&v), KVX_S_OK);
    EXPECT_EQ(heap.Size(), count);
    std::vector<int> out;
    void* p = nullptr;
    while (heap.Pop(p) == KVX_S_OK) out.push_back(*static_cast<int*>(p));
    EXPECT_EQ(p, nullptr);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(out, values);
    EXPECT_LT(heap.Pop(p), 0);
  }
}

TEST(KVXHeap, IteratesOverEveryStoredPointerAndEmpties) {
  int values[] = {5, 3, 9, 1};
  KVXHeap heap(2, &CompareInts);
  for (int& v : values) heap.Add(&v);
  std::set<void*> seen;
  KVXHeap::Iterator it(heap);
  for (it.Begin(); !it.End(); ++it) seen.insert(it.Get());
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(*static_cast<int*>(heap.Top()), 1);
  heap.RemoveAll();
  EXPECT_TRUE(heap.IsEmpty());
  // Starts non-null, so the check after the failed Pop proves that Pop itself cleared it.
  void* p = &values[0];
  EXPECT_EQ(heap.Pop(p), KVX_E_FAIL);
  EXPECT_EQ(p, nullptr);
}

}  // namespace
