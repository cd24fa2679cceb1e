/*
 * Runs the same typed tests on the triangle and the vertex iterator over a caller's index list,
 * then checks cloning on the triangle iterator alone. A walk calls Begin, tests End before each
 * read and steps with ++, and its entries must come out in list order. Each list is a local that
 * stays in scope for as long as its iterators are used.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyListTriangleIterator.h"
#include "KVXPolyListVertexIterator.h"

namespace {

// Begin is part of the walk, so a position set earlier is lost and an iterator standing at its end
// can be walked again.
template <class Iterator>
std::vector<int> Walk(Iterator& iIt) {
  std::vector<int> seen;
  for (iIt.Begin(); !iIt.End(); ++iIt) {
    EXPECT_EQ(*iIt, iIt.Get());
    seen.push_back(iIt.Get());
  }
  return seen;
}

template <class Iterator>
class ListIterators : public testing::Test {};
using IteratorTypes = testing::Types<KVXPolyListTriangleIterator, KVXPolyListVertexIterator>;
TYPED_TEST_SUITE(ListIterators, IteratorTypes);

TYPED_TEST(ListIterators, WalkTheListThenEnd) {
  KVXRawCollint list{7, 3};
  TypeParam it(list);
  EXPECT_EQ(Walk(it), (std::vector<int>{7, 3}));
  EXPECT_TRUE(it.End());
  // Begin restarts, Begin(list) switches lists.
  it.Begin();
  EXPECT_EQ(it.Get(), 7);
  KVXRawCollint other{5};
  it.Begin(other);
  EXPECT_EQ(Walk(it), (std::vector<int>{5}));
  // A copy starts where its source stands.
  it.Begin(list);
  ++it;
  TypeParam copy(it);
  EXPECT_EQ(copy.Get(), 3);
}

TYPED_TEST(ListIterators, WithoutListOrOnEmptyListAtEndAtOnce) {
  TypeParam none;
  none.Begin();
  EXPECT_TRUE(none.End());
  EXPECT_EQ(none.Get(), 0);
  KVXRawCollint empty;
  TypeParam onEmpty(empty);
  onEmpty.Begin();
  EXPECT_TRUE(onEmpty.End());
}

TEST(KVXPolyListTriangleIterator, CloneKeepsListAndPosition) {
  KVXRawCollint list{4, 9, 2};
  KVXPolyListTriangleIterator it(list);
  it.Begin();
  ++it;
  KVXPolyListTriangleIterator* clone = it.Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->Get(), 9);
  EXPECT_EQ(*clone->operator->(), 9);
  ++*clone;
  EXPECT_EQ(clone->Get(), 2);
  EXPECT_EQ(it.Get(), 9);  // the source did not move
  // Clone hands its caller one reference: Release must bring the count down to 0, or the clone
  // would leak.
  EXPECT_EQ(clone->Release(), 0u);
}

TEST(KVXPolyListTriangleIterator, CloneThroughTheMeshIteratorInterface) {
  const KVXRawCollint list{4, 9, 2};
  struct Case {
    const char* name;
    int steps;
    int expected;
  };
  for (const Case c : {Case{"first", 0, 4}, Case{"middle", 1, 9}, Case{"last", 2, 2}, Case{"past the end", 3, 0}}) {
    SCOPED_TRACE(c.name);
    KVXPolyListTriangleIterator it(list);
    KVXIPolyMeshTriangleIterator& generic = it;
    generic.Begin();
    for (int k = 0; k < c.steps; ++k) ++generic;
    KVXIPolyMeshTriangleIterator* clone = generic.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<KVXPolyListTriangleIterator*>(clone), nullptr);
    // Three steps pass all three entries, so only that clone must stand at its end, and its Get is
    // then skipped.
    EXPECT_EQ(clone->End(), c.steps == 3);
    if (!clone->End()) {
      EXPECT_EQ(clone->Get(), c.expected);
    }
    clone->Release();
  }
}

}  // namespace
