// The three network pointer lists behave as every pointer list of the library:
// inside room of ten, doubling growth, duplicates and comparison.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "KVXLISTP_KVXPolyMCNOEdge.h"
#include "KVXLISTP_KVXPolyMCNOPoint.h"
#include "KVXLISTP_KVXPolyMCurveNetworkIntersectionPoint.h"

namespace {

// The lists never dereference their elements: distinct addresses in a buffer
// stand for the objects.
template <class L>
struct Elements {
  using T = std::remove_pointer_t<std::remove_reference_t<decltype(std::declval<L&>()[1])>>;
  T* operator[](int i) { return reinterpret_cast<T*>(&storage[i]); }
  long storage[64] = {};
};

template <class L>
bool UsesInsideSlots(const L& iList) {
  const auto* begin = reinterpret_cast<const unsigned char*>(&iList);
  const auto* storage = reinterpret_cast<const unsigned char*>(iList.Storage());
  return storage >= begin && storage < begin + sizeof(L);
}

template <class L>
class NetworkList : public ::testing::Test {};
using ListTypes = ::testing::Types<KVXListPtrKVXPolyMCNOEdge, KVXListPtrKVXPolyMCNOPoint,
                                   KVXListPtrKVXPolyMCurveNetworkIntersectionPoint>;
TYPED_TEST_SUITE(NetworkList, ListTypes);

}  // namespace

TYPED_TEST(NetworkList, EleventhElementMovesToAHeapBlockOfTwenty) {
  Elements<TypeParam> e;
  TypeParam l;
  for (int i = 1; i <= 10; ++i) l.Append(e[i]);
  EXPECT_TRUE(UsesInsideSlots(l));
  l.InsertAt(1, e[11]);
  EXPECT_FALSE(UsesInsideSlots(l));
  const auto* block = l.Storage();
  // Nine more fill the block of 20 without moving it; the 21st moves it.
  for (int i = 12; i <= 20; ++i) l.Append(e[i]);
  EXPECT_EQ(l.Storage(), block);
  l.Append(e[21]);
  EXPECT_NE(l.Storage(), block);
  EXPECT_EQ(l[1], e[11]);
  EXPECT_EQ(l[2], e[1]);
  // Removals keep the block; RemoveAll with memory handling 1 gives it back.
  while (l.Size() > 1) l.RemovePosition(l.Size());
  EXPECT_FALSE(UsesInsideSlots(l));
  l.RemoveAll(1);
  EXPECT_TRUE(UsesInsideSlots(l));
  // Remove of the list from itself also goes back to the inside room.
  for (int i = 1; i <= 15; ++i) l.Append(e[i]);
  EXPECT_EQ(l.Remove(l), 15);
  EXPECT_EQ(l.Size(), 0);
  EXPECT_TRUE(UsesInsideSlots(l));
}

TYPED_TEST(NetworkList, RemoveDuplicatesKeepsFirstOccurrencesAndHandsBackTheOthers) {
  Elements<TypeParam> e;
  TypeParam l;
  for (int i : {1, 2, 1, 1, 3}) l.Append(e[i]);
  TypeParam removed;
  EXPECT_EQ(l.RemoveDuplicates(&removed), 2);
  ASSERT_EQ(l.Size(), 3);
  EXPECT_EQ(l[1], e[1]);
  EXPECT_EQ(l[2], e[2]);
  EXPECT_EQ(l[3], e[3]);
  ASSERT_EQ(removed.Size(), 2);
  EXPECT_EQ(removed[1], e[1]);
  EXPECT_EQ(removed[2], e[1]);
}

namespace {
int g_calls = 0;
template <class T>
int ByAddress(T* a, T* b) {
  ++g_calls;
  return a < b ? -1 : (a > b ? 1 : 0);
}
}  // namespace

TYPED_TEST(NetworkList, CompareOfListsOfDifferentSizesNeverCallsTheComparator) {
  using T = typename Elements<TypeParam>::T;
  Elements<TypeParam> e;
  TypeParam a, b;
  a.Append(e[1]);
  b.Append(e[1]);
  b.Append(e[2]);
  g_calls = 0;
  EXPECT_EQ(TypeParam::Compare(a, b, &ByAddress<T>), -1);
  EXPECT_EQ(TypeParam::Compare(b, a, &ByAddress<T>), 1);
  EXPECT_EQ(g_calls, 0);
  a.Append(e[3]);
  EXPECT_EQ(TypeParam::Compare(a, b, &ByAddress<T>), 1);
  EXPECT_EQ(TypeParam::Compare(a, a, &ByAddress<T>), 0);
}

namespace {
int Ascending(KVXPolyMCNOEdge* a, KVXPolyMCNOEdge* b) { return a < b ? -1 : (a > b ? 1 : 0); }
int Descending(KVXPolyMCNOEdge* a, KVXPolyMCNOEdge* b) { return Ascending(b, a); }
}  // namespace

// Each sort carries its own comparator: sorts of one list class on two threads
// with opposite orders do not take each other's comparator.
TEST(NetworkListParallel, SortsOnTwoThreadsKeepTheirOwnComparators) {
  Elements<KVXListPtrKVXPolyMCNOEdge> e;
  for (int round = 0; round < 50; ++round) {
    KVXListPtrKVXPolyMCNOEdge up, down;
    for (int i = 0; i < 60; ++i) {
      up.Append(e[(i * 37) % 60]);
      down.Append(e[(i * 37) % 60]);
    }
    std::thread t1([&] { up.QuickSort(&Ascending); });
    std::thread t2([&] { down.QuickSort(&Descending); });
    t1.join();
    t2.join();
    for (int i = 1; i <= 60; ++i) {
      ASSERT_EQ(up[i], e[i - 1]);
      ASSERT_EQ(down[i], e[60 - i]);
    }
  }
}
