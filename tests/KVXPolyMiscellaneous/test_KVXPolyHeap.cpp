#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "KVXLargeBlock.h"
#include "KVXPolyHeap.h"

namespace {

// Items are ids into a key table; the evaluator keeps the id -> position table
// the way a heap user does, and logs every SetIndex call.
class KeyEvaluator : public KVXPolyHeapEvaluator<int> {
 public:
  std::vector<double> keys;
  std::vector<int> positions;
  std::vector<std::pair<int, int>> log;  // (item, position)

  int NewItem(double iKey) {
    keys.push_back(iKey);
    positions.push_back(-1);
    return static_cast<int>(keys.size()) - 1;
  }
  int Compare(int a, int b) override { return keys[a] < keys[b] ? -1 : (keys[a] > keys[b] ? 1 : 0); }
  void SetIndex(int iItem, int iPosition) override {
    positions[iItem] = iPosition;
    log.emplace_back(iItem, iPosition);
  }
};

// Every item's recorded position is where it lies; with iOrdered, no item
// compares below its parent.
::testing::AssertionResult HeapIsSound(const KVXPolyHeap<int>& iHeap, const KeyEvaluator& iEval,
                                       bool iOrdered = true) {
  for (int i = 0; i < iHeap.Size(); ++i) {
    const int item = iHeap.GetNum(i);
    if (iEval.positions[item] != i)
      return ::testing::AssertionFailure() << "item " << item << " at " << i << " recorded at "
                                           << iEval.positions[item];
    if (iOrdered && i > 0 && iEval.keys[item] < iEval.keys[iHeap.GetNum((i - 1) / 2)])
      return ::testing::AssertionFailure() << "item at " << i << " below its parent";
  }
  return ::testing::AssertionSuccess();
}

std::vector<double> Drain(KVXPolyHeap<int>& ioHeap, const KeyEvaluator& iEval) {
  std::vector<double> out;
  while (ioHeap.Size() > 0) {
    out.push_back(iEval.keys[ioHeap.GetNum(0)]);
    ioHeap.Remove(0);
  }
  return out;
}

// A heap filled by Add with the keys in the order given.
void Fill(KVXPolyHeap<int>& ioHeap, KeyEvaluator& ioEval, const std::vector<double>& iKeys) {
  for (double k : iKeys) ASSERT_TRUE(ioHeap.Add(ioEval.NewItem(k)));
}

TEST(KVXPolyHeap, GrowsByDoublingAndKeepsPositions) {
  KeyEvaluator eval;
  KVXPolyHeap<int> heap(4, &eval);
  EXPECT_EQ(heap.GetCapacity(), 4u);
  Fill(heap, eval, {5, 3, 8, 1});
  EXPECT_EQ(heap.GetCapacity(), 4u);
  ASSERT_TRUE(heap.Add(eval.NewItem(2)));
  EXPECT_EQ(heap.GetCapacity(), 8u);
  EXPECT_EQ(heap.Size(), 5);
  EXPECT_TRUE(HeapIsSound(heap, eval));
  EXPECT_EQ(Drain(heap, eval), (std::vector<double>{1, 2, 3, 5, 8}));
  EXPECT_EQ(heap.GetCapacity(), 8u);
}

TEST(KVXPolyHeap, RefusesItemsWithoutCapacityOrEvaluator) {
  KeyEvaluator eval;
  KVXPolyHeap<int> empty(0, &eval);
  EXPECT_FALSE(empty.Add(eval.NewItem(1)));
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_EQ(empty.GetCapacity(), 0u);
  KVXPolyHeap<int> negative(-3, &eval);
  EXPECT_FALSE(negative.Add(0));
  // Without an evaluator nothing can be ordered: refused at once, not an
  // endless growth of the array.
  KVXPolyHeap<int> blind(2, nullptr);
  EXPECT_FALSE(blind.Add(0));
  EXPECT_EQ(blind.Size(), 0);
  EXPECT_EQ(blind.GetCapacity(), 2u);
  EXPECT_TRUE(eval.log.empty());
}

TEST(KVXPolyHeap, EqualKeysKeepTheItemInPlace) {
  KeyEvaluator eval;
  KVXPolyHeap<int> heap(8, &eval);
  Fill(heap, eval, {4, 4, 4});
  EXPECT_EQ(heap.GetNum(0), 0);  // the first added stays at the top
  EXPECT_EQ(heap.GetNum(1), 1);
  EXPECT_EQ(heap.GetNum(2), 2);
  eval.log.clear();
  const int fourth = eval.NewItem(4);
  ASSERT_TRUE(heap.Add(fourth));
  EXPECT_EQ(eval.positions[fourth], 3);  // does not rise above its equal parent
  EXPECT_EQ(eval.log, (std::vector<std::pair<int, int>>{{fourth, 3}}));
}

TEST(KVXPolyHeap, SinkingParentTakesTheFirstOfTwoEqualChildren) {
  KeyEvaluator eval;
  KVXPolyHeap<int> heap(4, &eval);
  Fill(heap, eval, {1, 6, 6});
  eval.keys[0] = 9;
  eval.log.clear();
  heap.Replace(0, 0);
  EXPECT_EQ(heap.GetNum(0), 1);
  EXPECT_EQ(heap.GetNum(1), 0);
  EXPECT_EQ(heap.GetNum(2), 2);
  EXPECT_EQ(eval.log, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}}));
}

TEST(KVXPolyHeap, RemovingTheLastPosition) {
  KeyEvaluator eval;
  KVXPolyHeap<int> heap(4, &eval);
  Fill(heap, eval, {1, 2, 3});
  eval.log.clear();
  heap.Remove(2);
  EXPECT_EQ(heap.Size(), 2);
  EXPECT_TRUE(eval.log.empty());
  heap.BuggyRemove(1);
  EXPECT_EQ(heap.Size(), 1);
  EXPECT_EQ(eval.log, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}}));
}

TEST(KVXPolyHeap, OutOfRangePositionsAreIgnored) {
  KeyEvaluator eval;
  KVXPolyHeap<int> heap(4, &eval);
  for (int position : {-1, 0, 1}) {
    SCOPED_TRACE(position);
    heap.Remove(position);
    heap.BuggyRemove(position);
    heap.Replace(position, 0);
    EXPECT_EQ(heap.Size(), 0);  // an empty heap never goes below zero
  }
  Fill(heap, eval, {2, 1});
  eval.log.clear();
  for (int position : {-1, 2, 7}) {
    heap.Remove(position);
    heap.BuggyRemove(position);
    heap.Replace(position, 0);
  }
  EXPECT_EQ(heap.Size(), 2);
  EXPECT_TRUE(eval.log.empty());
  EXPECT_TRUE(HeapIsSound(heap, eval));
}

// Array positions: 0:1  1:10  2:2  3:11  4:12  5:3  6:5. Removing position 4
// brings the item of key 5 from the end below a parent of key 10.
TEST(KVXPolyHeap, RemoveRisesWhereBuggyRemoveOnlySinks) {
  const std::vector<double> keys = {1, 10, 2, 11, 12, 3, 5};
  {
    KeyEvaluator eval;
    KVXPolyHeap<int> heap(8, &eval);
    Fill(heap, eval, keys);
    heap.Remove(4);
    EXPECT_EQ(eval.positions[6], 1);
    EXPECT_EQ(eval.positions[1], 4);
    EXPECT_TRUE(HeapIsSound(heap, eval));
  }
  {
    KeyEvaluator eval;
    KVXPolyHeap<int> heap(8, &eval);
    Fill(heap, eval, keys);
    heap.BuggyRemove(4);
    EXPECT_EQ(eval.positions[6], 4);  // stays below its larger parent
    EXPECT_EQ(heap.GetNum(1), 1);
    EXPECT_TRUE(HeapIsSound(heap, eval, false));
    EXPECT_FALSE(HeapIsSound(heap, eval, true));
  }
}

TEST(KVXPolyHeap, BuggyRemoveStillSinksALargeItem) {
  KeyEvaluator eval;
  KVXPolyHeap<int> heap(8, &eval);
  Fill(heap, eval, {1, 2, 3, 4, 5, 9});
  heap.BuggyRemove(0);
  EXPECT_TRUE(HeapIsSound(heap, eval));
  EXPECT_EQ(Drain(heap, eval), (std::vector<double>{2, 3, 4, 5, 9}));
}

TEST(KVXPolyHeap, ReplaceReportsBothMovedItems) {
  KeyEvaluator eval;
  KVXPolyHeap<int> heap(8, &eval);
  Fill(heap, eval, {1, 5, 2, 6});  // item 3 (key 6) is a leaf under item 1 (key 5)
  eval.keys[3] = 3;
  eval.log.clear();
  heap.Replace(3, 3);
  EXPECT_EQ(eval.log, (std::vector<std::pair<int, int>>{{1, 3}, {3, 1}}));
  EXPECT_TRUE(HeapIsSound(heap, eval));
  // A replacement that does not move is not reported.
  eval.log.clear();
  eval.keys[2] = 2.5;
  heap.Replace(eval.positions[2], 2);
  EXPECT_TRUE(eval.log.empty());
}

TEST(KVXPolyHeap, RemoveAllKeepsTheArray) {
  KeyEvaluator eval;
  KVXPolyHeap<int> heap(2, &eval);
  Fill(heap, eval, {3, 2, 1});
  heap.RemoveAll();
  EXPECT_EQ(heap.Size(), 0);
  EXPECT_EQ(heap.GetCapacity(), 4u);
  Fill(heap, eval, {7, 6});
  EXPECT_EQ(Drain(heap, eval), (std::vector<double>{6, 7}));
}

TEST(KVXPolyHeap, CopyHasItsOwnArray) {
  KeyEvaluator eval;
  KVXPolyHeap<int> heap(4, &eval);
  Fill(heap, eval, {4, 2, 3});
  KVXPolyHeap<int> copy(0, nullptr);
  copy = heap;
  EXPECT_EQ(copy.Size(), 3);
  EXPECT_EQ(copy.GetCapacity(), 4u);
  heap.Remove(0);
  ASSERT_EQ(copy.Size(), 3);
  EXPECT_EQ(eval.keys[copy.GetNum(0)], 2);
  KVXPolyHeap<int> constructed(copy);
  EXPECT_EQ(constructed.Size(), 3);
  EXPECT_TRUE(constructed.Add(eval.NewItem(0)));  // the copy kept the evaluator
}

// Arrays of a few megabytes lie in huge-page blocks, which are pooled and come
// back with old contents: a heap doubling through such sizes, next to a block
// left dirty in the pool, and its copies, still drain in key order.
TEST(KVXPolyHeap, LargeArraysFromPooledBlocksKeepOrder) {
  {
    // A dirty block of the largest array's size, given back to the pool.
    constexpr std::size_t dirtyBytes = std::size_t{1} << 23;
    auto* dirty = static_cast<unsigned char*>(KVXLargeBlock::Allocate(dirtyBytes));
    ASSERT_NE(dirty, nullptr);
    std::fill(dirty, dirty + dirtyBytes, static_cast<unsigned char>(0xA5));
    KVXLargeBlock::Release(dirty, dirtyBytes);
  }
  std::mt19937 rng(77);
  KeyEvaluator eval;
  KVXPolyHeap<int> heap(4, &eval);
  constexpr int count = 1 << 20;
  std::uniform_int_distribution<int> keyDist(0, 1 << 16);
  for (int i = 0; i < count; ++i) {
    const int key = keyDist(rng);
    ASSERT_TRUE(heap.Add(eval.NewItem(key)));
  }
  EXPECT_EQ(heap.GetCapacity(), static_cast<unsigned int>(count));
  ASSERT_TRUE(HeapIsSound(heap, eval));
  KVXPolyHeap<int> copy(heap);
  std::vector<double> expected(eval.keys.begin(), eval.keys.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Drain(heap, eval), expected);
  // The copy's array is its own: the drained heap left it whole.
  EXPECT_EQ(copy.Size(), count);
  std::vector<double> copied;
  for (int i = 0; i < copy.Size(); ++i) copied.push_back(eval.keys[copy.GetNum(i)]);
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, expected);
}

// Items with a constructor, copy and destructor of their own (strings long
// enough to own memory) are built, copied and destroyed as such: a heap of
// them grows, is copied and drains in order (the sanitizer tree sees any
// leak or use of a destroyed item).
TEST(KVXPolyHeap, ItemsThatOwnMemoryAreKeptAsObjects) {
  struct LengthOrder final {
    int Compare(const std::string& a, const std::string& b) const {
      return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    void SetIndex(const std::string&, int) {}
  };
  LengthOrder order;
  KVXPolyHeap<std::string, LengthOrder> heap(2, &order);
  for (const int n : {40, 7, 90, 33, 64, 1, 50})
    ASSERT_TRUE(heap.Add(std::string(static_cast<std::size_t>(n), 'x')));
  KVXPolyHeap<std::string, LengthOrder> copy(heap);
  std::vector<std::size_t> drained;
  while (heap.Size() > 0) {
    drained.push_back(heap.GetNum(0).size());
    heap.Remove(0);
  }
  EXPECT_EQ(drained, (std::vector<std::size_t>{1, 7, 33, 40, 50, 64, 90}));
  ASSERT_EQ(copy.Size(), 7);
  EXPECT_EQ(copy.GetNum(0), std::string(1, 'x'));
}

// Random edits against a reference multiset; positions and order are checked
// after every edit.
TEST(KVXPolyHeap, RandomEditsKeepOrderAndPositions) {
  std::mt19937 rng(12345);
  KeyEvaluator eval;
  KVXPolyHeap<int> heap(1, &eval);
  std::vector<int> live;
  std::uniform_int_distribution<int> keyDist(0, 50);  // many ties
  for (int step = 0; step < 4000; ++step) {
    const int op = static_cast<int>(rng() % 4);
    if (op <= 1 || live.empty()) {
      const int item = eval.NewItem(keyDist(rng));
      ASSERT_TRUE(heap.Add(item));
      live.push_back(item);
    } else {
      const std::size_t which = rng() % live.size();
      const int item = live[which];
      if (op == 2) {
        heap.Remove(eval.positions[item]);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(which));
      } else {
        eval.keys[item] = keyDist(rng);
        heap.Replace(eval.positions[item], item);
      }
    }
    ASSERT_EQ(heap.Size(), static_cast<int>(live.size()));
    ASSERT_TRUE(HeapIsSound(heap, eval)) << "step " << step;
  }
  std::vector<double> expected;
  for (int item : live) expected.push_back(eval.keys[item]);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Drain(heap, eval), expected);
}

// The decimation's use: bar costs with positions kept per bar.
class BarCostEvaluator : public KVXPolyHeapEvaluator<KVXPolyBarCost> {
 public:
  std::vector<int> positions = std::vector<int>(16, -1);
  int Compare(KVXPolyBarCost a, KVXPolyBarCost b) override {
    return a.cost < b.cost ? -1 : (a.cost > b.cost ? 1 : 0);
  }
  void SetIndex(KVXPolyBarCost iItem, int iPosition) override { positions[iItem.bar] = iPosition; }
};

TEST(KVXPolyHeap, BarCostsComeOutCheapestFirst) {
  BarCostEvaluator eval;
  KVXPolyHeap<KVXPolyBarCost> heap(3, &eval);
  const float costs[] = {0.5f, 0.25f, 2.0f, 1.0f, 0.125f};
  for (int bar = 1; bar <= 5; ++bar) ASSERT_TRUE(heap.Add(KVXPolyBarCost(bar, costs[bar - 1])));
  // Punish the cheapest bar the way a refused collapse does.
  heap.Replace(eval.positions[5], KVXPolyBarCost(5, 4.0f));
  std::vector<int> order;
  while (heap.Size() > 0) {
    order.push_back(heap.GetNum(0).bar);
    heap.Remove(0);
  }
  EXPECT_EQ(order, (std::vector<int>{2, 1, 4, 3, 5}));
  const KVXPolyQMBarCost zero;
  EXPECT_EQ(zero.cost, 0.0);
  EXPECT_EQ(zero.vertex1 + zero.vertex2, 0u);
}

}  // namespace

namespace {

// Keys with many ties, the first argument winning none of them (as the
// decimation's order does): the same evaluator through both sifts.
struct TieKeys {
  std::vector<int> keys;
  std::vector<int> positions;
  int Compare(int a, int b) const { return keys[a] < keys[b] ? -1 : 1; }
  void SetIndex(int iItem, int iPosition) { positions[iItem] = iPosition; }
};
class ExchangeOrder final {
 public:
  explicit ExchangeOrder(TieKeys* iKeys) : _keys(iKeys) {}
  int Compare(int a, int b) const { return _keys->Compare(a, b); }
  void SetIndex(int iItem, int iPosition) { _keys->SetIndex(iItem, iPosition); }

 private:
  TieKeys* _keys;
};
// iFromCopy: the order also lets the heap call a copy of it, as the
// decimation's does.
template <bool iFromCopy>
class HoleOrderOf final {
 public:
  static constexpr bool kComparesItemsOnly = true;
  static constexpr bool kReportsFromCopy = iFromCopy;
  explicit HoleOrderOf(TieKeys* iKeys) : _keys(iKeys) {}
  int Compare(int a, int b) const { return _keys->Compare(a, b); }
  void SetIndex(int iItem, int iPosition) { _keys->SetIndex(iItem, iPosition); }

 private:
  TieKeys* _keys;
};
using HoleOrder = HoleOrderOf<false>;
using CopiedHoleOrder = HoleOrderOf<true>;

// A hole order that keeps its own log of reports in itself (plain bytes,
// which the heap could copy), and so does not let the heap call a copy:
// every report must reach this object.
class LoggingHoleOrder final {
 public:
  static constexpr bool kComparesItemsOnly = true;
  explicit LoggingHoleOrder(const std::vector<int>* iKeys) : _keys(iKeys) {}
  int Compare(int a, int b) const { return (*_keys)[a] < (*_keys)[b] ? -1 : 1; }
  void SetIndex(int iItem, int iPosition) {
    if (nbReports < kMostReports) reports[nbReports++] = {iItem, iPosition};
  }
  std::vector<std::pair<int, int>> TakeReports() {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < nbReports; ++i) out.emplace_back(reports[i].item, reports[i].position);
    nbReports = 0;
    return out;
  }

 private:
  static constexpr int kMostReports = 16;
  struct Report {
    int item;
    int position;
  };
  const std::vector<int>* _keys;
  Report reports[kMostReports] = {};
  int nbReports = 0;
};
static_assert(std::is_trivially_copyable_v<LoggingHoleOrder>);

}  // namespace

// Sifting through a hole gives the same array and positions as exchanging,
// after every Add, Remove, BuggyRemove and Replace.
TEST(KVXPolyHeap, HoleSiftMatchesExchanges) {
  // Both hole orders: called as the caller's object, and through a copy.
  auto compare = [&]<class Order>(int range) {
    std::mt19937 rng(static_cast<unsigned>(range));
    const int n = 3000;
    TieKeys a, b;
    a.keys.resize(n);
    a.positions.assign(n, -1);
    std::uniform_int_distribution<int> key(0, range);
    for (int& k : a.keys) k = key(rng);
    b = a;
    ExchangeOrder exchangeOrder(&a);
    Order holeOrder(&b);
    KVXPolyHeap<int, ExchangeOrder> exchange(4, &exchangeOrder);
    KVXPolyHeap<int, Order> hole(4, &holeOrder);
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(exchange.Add(i));
      ASSERT_TRUE(hole.Add(i));
    }
    for (int step = 0; step < 6000 && exchange.Size() > 0; ++step) {
      const int position = std::uniform_int_distribution<int>(0, exchange.Size() - 1)(rng);
      switch (step % 4) {
        case 0:
          exchange.Remove(position), hole.Remove(position);
          break;
        case 1:
          exchange.BuggyRemove(position), hole.BuggyRemove(position);
          break;
        default: {
          const int item = exchange.GetNum(position);
          a.keys[item] = b.keys[item] = key(rng);
          exchange.Replace(position, item), hole.Replace(position, item);
        }
      }
      ASSERT_EQ(exchange.Size(), hole.Size());
      for (int i = 0; i < exchange.Size(); ++i) {
        ASSERT_EQ(exchange.GetNum(i), hole.GetNum(i)) << "step " << step << " position " << i;
        ASSERT_EQ(b.positions[hole.GetNum(i)], i) << "step " << step;
        ASSERT_EQ(a.positions[exchange.GetNum(i)], i) << "step " << step;
      }
    }
  };
  for (const int range : {3, 50, 100000}) {
    SCOPED_TRACE(range);
    {
      SCOPED_TRACE("called in place");
      compare.template operator()<HoleOrder>(range);
    }
    {
      SCOPED_TRACE("called through a copy");
      compare.template operator()<CopiedHoleOrder>(range);
    }
  }
}

// An order that does not let the heap call a copy hears every report of a
// sink and of a rise itself.
TEST(KVXPolyHeap, HoleSiftReportsToTheOrderItself) {
  std::vector<int> keys = {1, 2, 3, 4, 5, 6, 7};
  LoggingHoleOrder order(&keys);
  KVXPolyHeap<int, LoggingHoleOrder> heap(8, &order);
  for (int i = 0; i < static_cast<int>(keys.size()); ++i) ASSERT_TRUE(heap.Add(i));
  order.TakeReports();
  // Item 0 sinks from the top past items 1 and 3 to position 3.
  keys[0] = 9;
  heap.Replace(0, 0);
  EXPECT_EQ(order.TakeReports(), (std::vector<std::pair<int, int>>{{1, 0}, {3, 1}, {0, 3}}));
  // Item 6 rises from position 6 past items 2 and 1 to the top.
  keys[6] = 0;
  heap.Replace(6, 6);
  EXPECT_EQ(order.TakeReports(), (std::vector<std::pair<int, int>>{{2, 6}, {1, 2}, {6, 0}}));
}

// A Replace in an order that is already broken (an item below its parent, as
// a BuggyRemove may leave one) moves the item where the rule takes it, and
// the hole gives the array and positions of the exchanges: an item that ties
// its parent and lies above a smaller child still sinks, one strictly below
// its parent rises, and one that ties its parent with no smaller child stays.
// Items 0 to 6 are added in key order, so that item i lies at position i;
// then one item's key is lowered in place (the order breaks), and the item at
// a position takes a new key.
TEST(KVXPolyHeap, ReplaceInABrokenOrderMatchesExchanges) {
  // lowered: the item whose key is lowered in place to lowerTo (-1 for
  // none); position: the position replaced, with its own item, by newKey;
  // settled: where that item ends.
  struct Case {
    const char* name;
    int lowered;
    int lowerTo;
    int position;
    int newKey;
    int settled;
  };
  const Case cases[] = {
      {"ties its parent above a smaller child", 3, 0, 1, 1, 3},
      {"ties its parent above larger children", -1, 0, 1, 1, 1},
      {"at the top above a smaller child", 2, 0, 0, 1, 2},
      {"strictly below its parent", 4, 0, 1, 0, 0},
      {"ties its parent at a leaf", -1, 0, 3, 2, 3},
  };
  const std::vector<int> keys = {1, 2, 2, 2, 2, 3, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TieKeys a, b;
    a.keys = keys;
    a.positions.assign(keys.size(), -1);
    b = a;
    ExchangeOrder exchangeOrder(&a);
    HoleOrder holeOrder(&b);
    KVXPolyHeap<int, ExchangeOrder> exchange(8, &exchangeOrder);
    KVXPolyHeap<int, HoleOrder> hole(8, &holeOrder);
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
      ASSERT_TRUE(exchange.Add(i));
      ASSERT_TRUE(hole.Add(i));
      ASSERT_EQ(hole.GetNum(i), i);
    }
    if (c.lowered >= 0) a.keys[c.lowered] = b.keys[c.lowered] = c.lowerTo;
    const int item = hole.GetNum(c.position);
    a.keys[item] = b.keys[item] = c.newKey;
    exchange.Replace(c.position, item);
    hole.Replace(c.position, item);
    EXPECT_EQ(a.positions[item], c.settled);
    for (int i = 0; i < hole.Size(); ++i) {
      ASSERT_EQ(hole.GetNum(i), exchange.GetNum(i)) << "position " << i;
      ASSERT_EQ(b.positions[hole.GetNum(i)], i);
      ASSERT_EQ(a.positions[exchange.GetNum(i)], i);
    }
  }
}

// AddInOrder leaves the heap as the same Adds one by one would: array,
// positions, size and capacity, on a heap already holding items, through the
// hole loop (room for all) and through the Adds it falls back on (an array
// that must grow, an evaluator that exchanges).
TEST(KVXPolyHeap, AddInOrderMatchesAddsOneByOne) {
  struct Case {
    int range;        // keys drawn from 0 to range: small ranges tie often
    int capacity;     // of the heaps at the start
    int before;       // items added one by one first
    int inOrder;      // items then added by AddInOrder (and by Add alike)
  };
  const Case cases[] = {
      {3, 5000, 0, 4000},     {3, 5000, 700, 3000}, {100000, 5000, 1, 4999},
      {50, 4000, 10, 3990},   {50, 8, 3, 2000},     {100000, 100, 90, 11},
      {7, 64, 0, 1},          {7, 64, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "range " << c.range << " capacity " << c.capacity << " before "
                                      << c.before << " inOrder " << c.inOrder);
    std::mt19937 rng(static_cast<unsigned>(c.range * 31 + c.before));
    const int n = c.before + c.inOrder;
    TieKeys one, all;
    one.keys.resize(static_cast<std::size_t>(n));
    one.positions.assign(static_cast<std::size_t>(n), -1);
    std::uniform_int_distribution<int> key(0, c.range);
    for (int& k : one.keys) k = key(rng);
    all = one;
    std::vector<int> items(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) items[static_cast<std::size_t>(i)] = i;

    auto check = [&](const auto& iOne, const auto& iAll) {
      ASSERT_EQ(iOne.Size(), iAll.Size());
      ASSERT_EQ(iOne.GetCapacity(), iAll.GetCapacity());
      for (int i = 0; i < iOne.Size(); ++i) {
        ASSERT_EQ(iOne.GetNum(i), iAll.GetNum(i)) << "position " << i;
        ASSERT_EQ(all.positions[static_cast<std::size_t>(iAll.GetNum(i))], i);
        ASSERT_EQ(one.positions[static_cast<std::size_t>(iOne.GetNum(i))], i);
      }
    };
    // Both order kinds (through a hole, by exchanges), each from fresh
    // positions.
    auto compare = [&]<class Order>() {
      one.positions.assign(static_cast<std::size_t>(n), -1);
      all.positions = one.positions;
      Order oneOrder(&one), allOrder(&all);
      KVXPolyHeap<int, Order> byAdd(c.capacity, &oneOrder), inOrder(c.capacity, &allOrder);
      for (int i = 0; i < c.before; ++i) ASSERT_TRUE(byAdd.Add(i) && inOrder.Add(i));
      for (int i = c.before; i < n; ++i) ASSERT_TRUE(byAdd.Add(i));
      ASSERT_EQ(inOrder.AddInOrder(items.data() + c.before, c.inOrder), c.inOrder);
      check(byAdd, inOrder);
      // The pops that follow are the same too.
      while (byAdd.Size() > 0) {
        ASSERT_EQ(byAdd.GetNum(0), inOrder.GetNum(0));
        byAdd.BuggyRemove(0);
        inOrder.BuggyRemove(0);
      }
    };
    compare.template operator()<HoleOrder>();
    compare.template operator()<ExchangeOrder>();
  }
}

// Where Add refuses, AddInOrder adds nothing and says so.
TEST(KVXPolyHeap, AddInOrderRefusesWhereAddRefuses) {
  TieKeys keys;
  keys.keys = {3, 1, 2};
  keys.positions.assign(3, -1);
  HoleOrder order(&keys);
  const int items[] = {0, 1, 2};
  KVXPolyHeap<int, HoleOrder> noCapacity(0, &order);
  EXPECT_EQ(noCapacity.AddInOrder(items, 3), 0);
  EXPECT_EQ(noCapacity.Size(), 0);
  KVXPolyHeap<int, HoleOrder> noEvaluator(8, nullptr);
  EXPECT_EQ(noEvaluator.AddInOrder(items, 3), 0);
  EXPECT_EQ(noEvaluator.Size(), 0);
  KVXPolyHeap<int, HoleOrder> heap(8, &order);
  EXPECT_EQ(heap.AddInOrder(items, -1), 0);
  EXPECT_EQ(heap.AddInOrder(items, 3), 3);
  EXPECT_EQ(heap.GetNum(0), 1);
}
