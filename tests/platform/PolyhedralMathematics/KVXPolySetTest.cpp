#include "KVXPolySet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Inserting, finding and removing agree with std::set across the change from
// the inline scan to the hash index and back.
TEST(KVXPolySet, AgreesWithStdSetAcrossTheInlineLimit) {
  Poly::Set<int, KVXComparator<int>, 31> set;
  std::set<int> reference;
  for (int i = 0; i < 500; ++i) {
    const int v = (i * 7919) % 211;
    EXPECT_EQ(set.Insert(v), reference.insert(v).second ? 0 : 1);
  }
  EXPECT_EQ(set.Size(), reference.size());
  for (int v = 0; v < 211; v += 2) EXPECT_EQ(set.Remove(v), reference.erase(v) ? 0 : 1);
  EXPECT_EQ(set.Remove(1000), 1);
  EXPECT_EQ(set.Size(), reference.size());
  std::vector<int> items(set.begin(), set.end());
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, std::vector<int>(reference.begin(), reference.end()));
  for (int v = -5; v < 220; ++v) EXPECT_EQ(set.Contains(v), reference.count(v) == 1) << v;
  set.Empty();
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_EQ(set.Insert(3), 0);
}

// Iteration follows insertion order; a removal moves the last element into the gap.
TEST(KVXPolySet, OrderIsInsertionOrderWithLastMovedOnRemoval) {
  Poly::Set<int> set;
  for (int v : {5, 9, 2, 7}) set.Insert(v);
  set.Remove(9);
  EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{5, 7, 2}));
}

}  // namespace
