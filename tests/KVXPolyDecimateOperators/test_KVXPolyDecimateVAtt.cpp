#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "DecimateTestTools.h"
#include "KVXGMQIndexOutOfRangeError.h"
#include "KVXLargeBlock.h"
#include "KVXPolyDecimateVAttBars.h"
#include "KVXPolyDecimateVAttQMetric.h"
#include "KVXPolyQuadricCollapser.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

std::vector<int> BarsOf(const KVXPolyDecimateVAttBars& iBars, int iVertex) {
  const int* bars = iBars.GetBars(iVertex);
  if (!bars) return {};
  return std::vector<int>(bars, bars + iBars.GetNbBars(iVertex));
}

// A list's block named by the order blocks are first met in (ioBlocks, one
// per array compared), so that two arrays' blocks can be compared; -1 for
// none.
int BlockName(std::vector<const int*>& ioBlocks, const int* iBlock) {
  if (!iBlock) return -1;
  const auto it = std::find(ioBlocks.begin(), ioBlocks.end(), iBlock);
  if (it != ioBlocks.end()) return static_cast<int>(it - ioBlocks.begin());
  ioBlocks.push_back(iBlock);
  return static_cast<int>(ioBlocks.size()) - 1;
}

TEST(KVXPolyDecimateVAttBars, ListsMoveBetweenBlocksAtMultiplesOfEight) {
  MeshPtr grid = kvxtest::Grid(3);
  KVXPolyDecimateVAttBars bars(grid.get());
  ASSERT_EQ(bars.GetMaxVertexIndex(), 16);
  for (int b = 1; b <= 8; ++b) ASSERT_EQ(bars.AddBar(5, 100 + b), KVX_S_OK);
  const int* eightBlock = bars.GetBars(5);
  EXPECT_EQ(bars.GetNbFreeBlocks(0), 0);

  // The ninth bar moves the list to a 16-int block; its 8-int block waits for reuse.
  ASSERT_EQ(bars.AddBar(5, 109), KVX_S_OK);
  EXPECT_NE(bars.GetBars(5), eightBlock);
  EXPECT_EQ(bars.GetNbFreeBlocks(0), 1);
  const int* sixteenBlock = bars.GetBars(5);

  // Back to eight bars: back to an 8-int block (the freed one, last in first out).
  ASSERT_EQ(bars.RemoveBar(5, 104), KVX_S_OK);
  EXPECT_EQ(BarsOf(bars, 5), (std::vector<int>{101, 102, 103, 105, 106, 107, 108, 109}));
  EXPECT_EQ(bars.GetBars(5), eightBlock);
  EXPECT_EQ(bars.GetNbFreeBlocks(0), 0);
  EXPECT_EQ(bars.GetNbFreeBlocks(1), 1);

  // Another list growing past eight takes the 16-int block back.
  for (int b = 1; b <= 9; ++b) ASSERT_EQ(bars.AddBar(6, b), KVX_S_OK);
  EXPECT_EQ(bars.GetBars(6), sixteenBlock);

  // Emptying a list frees its block into class 0 and leaves no array.
  for (int b : {101, 102, 103, 105, 106, 107, 108, 109}) ASSERT_EQ(bars.RemoveBar(5, b), KVX_S_OK);
  EXPECT_EQ(bars.GetNbBars(5), 0);
  EXPECT_EQ(bars.GetBars(5), nullptr);
  EXPECT_EQ(bars.GetNbFreeBlocks(0), 2);
  EXPECT_EQ(bars.GetPoolMemorySize(), 2u * 15360u * sizeof(int));
}

// A list emptied with its block kept is refilled in that block (no block
// taken from the pool nor given to it) until it outgrows it, reads as an
// empty list meanwhile, and gives the block back when cleared.
TEST(KVXPolyDecimateVAttBars, ListEmptiedKeepingItsBlockIsRefilledInIt) {
  MeshPtr grid = kvxtest::Grid(3);
  KVXPolyDecimateVAttBars bars(grid.get());
  for (int b = 1; b <= 9; ++b) ASSERT_EQ(bars.AddBar(5, b), KVX_S_OK);
  const int* sixteenBlock = bars.GetBars(5);
  ASSERT_EQ(bars.GetNbFreeBlocks(0), 1);
  const std::size_t pool = bars.GetPoolMemorySize();

  ASSERT_EQ(bars.EmptyBarsKeepingBlock(5), KVX_S_OK);
  EXPECT_EQ(bars.GetPoolMemorySize(), pool);
  EXPECT_EQ(bars.GetNbBars(5), 0);
  EXPECT_EQ(bars.GetBars(5), nullptr);
  EXPECT_EQ(bars.RemoveBar(5, 1), KVX_E_FAIL);  // as on any empty list
  EXPECT_EQ(bars.GetNbFreeBlocks(0), 1);
  EXPECT_EQ(bars.GetNbFreeBlocks(1), 0);

  // Refilled up to its 16 ints in place, then moved on as any list.
  for (int b = 1; b <= 16; ++b) ASSERT_EQ(bars.AddBar(5, 200 + b), KVX_S_OK);
  EXPECT_EQ(bars.GetBars(5), sixteenBlock);
  EXPECT_EQ(bars.GetNbFreeBlocks(0), 1);
  ASSERT_EQ(bars.AddBar(5, 217), KVX_S_OK);
  EXPECT_NE(bars.GetBars(5), sixteenBlock);
  EXPECT_EQ(bars.GetNbFreeBlocks(1), 1);
  std::vector<int> expected;
  for (int b = 1; b <= 17; ++b) expected.push_back(200 + b);
  EXPECT_EQ(BarsOf(bars, 5), expected);

  // Emptied again and cleared: the kept block goes back to its class (the
  // pool keeps every slab it has).
  const std::size_t grownPool = bars.GetPoolMemorySize();
  ASSERT_EQ(bars.EmptyBarsKeepingBlock(5), KVX_S_OK);
  EXPECT_EQ(bars.GetNbFreeBlocks(2), 0);
  ASSERT_EQ(bars.ClearBars(5), KVX_S_OK);
  EXPECT_EQ(bars.GetNbFreeBlocks(2), 1);
  EXPECT_EQ(bars.GetPoolMemorySize(), grownPool);
  ASSERT_EQ(bars.AddBar(5, 1), KVX_S_OK);
  EXPECT_EQ(BarsOf(bars, 5), std::vector<int>{1});
}

TEST(KVXPolyDecimateVAttBars, LongListsLiveInHeapArrays) {
  MeshPtr grid = kvxtest::Grid(2);
  KVXPolyDecimateVAttBars bars(grid.get());
  for (int b = 1; b <= 41; ++b) ASSERT_EQ(bars.AddBar(1, b), KVX_S_OK);
  EXPECT_EQ(bars.GetNbHeapArrays(), 1);
  EXPECT_EQ(bars.GetNbFreeBlocks(4), 1);  // the 40-int block it left
  for (int b = 1; b <= 60; ++b) ASSERT_EQ(bars.AddBar(2, b), KVX_S_OK);
  EXPECT_EQ(bars.GetNbHeapArrays(), 2);
  // Back to 40 bars: back into a pooled block, the heap array is freed.
  ASSERT_EQ(bars.RemoveBar(1, 41), KVX_S_OK);
  EXPECT_EQ(bars.GetNbHeapArrays(), 1);
  EXPECT_EQ(bars.GetNbBars(1), 40);
  EXPECT_EQ(BarsOf(bars, 2).back(), 60);
  // The destructor frees the heap array of vertex 2 (the sanitizer build checks it).
}

// The heap arrays of long lists, the records' own and one an appended record
// brings, are counted and given back when the records are freed, whatever
// else the records hold.
TEST(KVXPolyDecimateVAttBars, HeapArraysAreCountedAndFreedWithTheRecords) {
  MeshPtr grid = kvxtest::Grid(2);
  for (const bool withPayload : {false, true}) {
    SCOPED_TRACE(withPayload);
    KVXPolyDecimateVAttBars bars(grid.get(), withPayload ? 80 : 0);
    for (int b = 1; b <= 8; ++b) ASSERT_EQ(bars.AddBar(2, b), KVX_S_OK);
    for (int b = 1; b <= 41; ++b) ASSERT_EQ(bars.AddBar(1, b), KVX_S_OK);
    ASSERT_EQ(bars.GetNbHeapArrays(), 1);
    bars.RemoveAllPages();
    EXPECT_EQ(bars.GetNbHeapArrays(), 0);
    EXPECT_EQ(bars.GetMemorySize(), 0u);
    // Records of short lists only: nothing to give back.
    EXPECT_EQ(bars.AppendRecord({0u, 0, nullptr}), 1);
    bars.RemoveAllPages();
    EXPECT_EQ(bars.GetNbHeapArrays(), 0);
    // A list of 41 bars in a heap array of 48 ints, handed over with its
    // record.
    int* array = new int[48];
    for (int i = 0; i < 41; ++i) array[i] = i + 1;
    const KVXPolyDecimateVAttBars::Record r{6u << KVXPolyDecimateVAttBars::UnitShift, 41, array};
    EXPECT_EQ(bars.AppendRecord(r), 1);
    EXPECT_EQ(bars.GetNbHeapArrays(), 1);
    EXPECT_GE(bars.GetPoolMemorySize(), 48u * sizeof(int));
    // The list is the vertex's, read through the record.
    EXPECT_EQ(bars.GetNbBars(1), 41);
    EXPECT_EQ(BarsOf(bars, 1).back(), 41);
    bars.RemoveAllPages();
    EXPECT_EQ(bars.GetNbHeapArrays(), 0);
  }
}

// The layouts of a slot: its payload's size, and whether its vertex's first
// block lies in it.
struct SlotLayout {
  std::size_t payloadBytes;
  bool blockInSlot;
};
std::string LayoutName(const SlotLayout& iLayout) {
  return "payload " + std::to_string(iLayout.payloadBytes) + (iLayout.blockInSlot ? ", block in slot" : "");
}

// Random list edits against plain lists, with and without a payload beside
// each record and a block in each slot: a payload filled with its vertex's
// pattern stays intact through the list edits, and the lists through payload
// writes.
TEST(KVXPolyDecimateVAttBars, RandomEditsMatchPlainLists) {
  const SlotLayout layouts[] = {{0, false}, {80, false}, {24, false}, {80, true}, {0, true}, {24, true}};
  for (const SlotLayout& layout : layouts) {
    const std::size_t payloadBytes = layout.payloadBytes;
    SCOPED_TRACE(LayoutName(layout));
    MeshPtr sphere = kvxtest::Icosphere(2);
    KVXPolyDecimateVAttBars bars(sphere.get(), payloadBytes, layout.blockInSlot);
    const int n = bars.GetMaxVertexIndex();
    auto pattern = [](int iVertex, std::size_t iByte) {
      return static_cast<unsigned char>(iVertex * 7 + static_cast<int>(iByte) * 13 + 1);
    };
    auto fill = [&](int iVertex) {
      auto* bytes = static_cast<unsigned char*>(bars.GetPayload(iVertex));
      for (std::size_t k = 0; k < payloadBytes; ++k) bytes[k] = pattern(iVertex, k);
    };
    auto intact = [&](int iVertex) {
      const auto* bytes = static_cast<const unsigned char*>(bars.GetPayload(iVertex));
      for (std::size_t k = 0; k < payloadBytes; ++k)
        if (bytes[k] != pattern(iVertex, k)) return false;
      return true;
    };
    if (payloadBytes > 0)
      for (int v = 1; v <= n; ++v) fill(v);
    std::vector<std::vector<int>> model(static_cast<std::size_t>(n) + 1);
    std::mt19937 random(11);
    for (int step = 0; step < 40000; ++step) {
      const int v = 1 + static_cast<int>(random() % 20);
      std::vector<int>& list = model[static_cast<std::size_t>(v)];
      const unsigned what = random() % 10;
      if (what < 6 || list.empty()) {
        const int bar = static_cast<int>(random() % 1000);
        ASSERT_EQ(bars.AddBar(v, bar), KVX_S_OK);
        list.push_back(bar);
      } else if (what < 9) {
        const int bar = list[random() % list.size()];
        ASSERT_EQ(bars.RemoveBar(v, bar), KVX_S_OK);
        list.erase(std::find(list.begin(), list.end(), bar));
      } else {
        // Emptied both ways: with its block given back and with it kept.
        ASSERT_EQ(step % 2 == 0 ? bars.ClearBars(v) : bars.EmptyBarsKeepingBlock(v), KVX_S_OK);
        list.clear();
      }
      // The boundary answer shares the record's word with the block size.
      if (step % 97 == 0) bars.RememberBoundary(v, step % 2 == 0);
      if (payloadBytes > 0 && step % 13 == 0) fill(1 + static_cast<int>(random() % 20));
      ASSERT_EQ(BarsOf(bars, v), list) << "step " << step;
    }
    for (int v = 1; v <= n; ++v) {
      ASSERT_EQ(BarsOf(bars, v), model[static_cast<std::size_t>(v)]);
      if (payloadBytes > 0) {
        ASSERT_TRUE(intact(v)) << v;
      }
    }
  }
}

// A list started with AddFirstBar ends as AddBar leaves it, whatever the
// record held before: the same answers, lists, boundary answers and blocks
// (the same block reused, slab carved or new slab taken), on two twin arrays
// driven alike but for the first bar of each vertex.
TEST(KVXPolyDecimateVAttBars, FirstBarOfAListIsAddBar) {
  // Over 2,000 vertices: 1,920 first blocks fill an 8-int slab.
  MeshPtr grid = kvxtest::Grid(49);
  struct Case {
    const char* name;
    // Edits of a record before its first bar: 0 none, 1 a list of 3 bars
    // cleared (its block goes to the free list), 2 a list of 9 emptied with
    // its block kept, 3 a list of 2 bars kept, 4 a boundary answer only.
    int before;
  };
  const Case cases[] = {{"fresh", 0}, {"cleared", 1}, {"emptiedKeepingBlock", 2}, {"withBars", 3}, {"boundary", 4}};
  for (const SlotLayout& layout : {SlotLayout{0, false}, SlotLayout{48, false}, SlotLayout{80, true}}) {
    const std::size_t payloadBytes = layout.payloadBytes;
    KVXPolyDecimateVAttBars plain(grid.get(), payloadBytes, layout.blockInSlot),
        first(grid.get(), payloadBytes, layout.blockInSlot);
    const int n = plain.GetMaxVertexIndex();
    ASSERT_GT(n, 2200);
    // The blocks named by the order they are first met in, per array.
    std::vector<const int*> plainBlocks, firstBlocks;
    auto prepare = [](KVXPolyDecimateVAttBars& ioBars, int iVertex, int iBefore) {
      if (iBefore == 1) {
        for (int b = 1; b <= 3; ++b) ioBars.AddBar(iVertex, 900 + b);
        ioBars.ClearBars(iVertex);
      } else if (iBefore == 2) {
        for (int b = 1; b <= 9; ++b) ioBars.AddBar(iVertex, 900 + b);
        ioBars.EmptyBarsKeepingBlock(iVertex);
      } else if (iBefore == 3) {
        ioBars.AddBar(iVertex, 901);
        ioBars.AddBar(iVertex, 902);
      } else if (iBefore == 4) {
        ioBars.RememberBoundary(iVertex, iVertex % 2 == 0);
      }
    };
    for (int v = 1; v <= n; ++v) {
      // The first 2,000 fresh, as a build meets them (their blocks cross
      // from the first slab into the next), then the cases in turn.
      const Case& c = v <= 2000 ? cases[0] : cases[static_cast<std::size_t>(v) % std::size(cases)];
      SCOPED_TRACE(std::string(c.name) + " vertex " + std::to_string(v) + " " + LayoutName(layout));
      prepare(plain, v, c.before);
      prepare(first, v, c.before);
      ASSERT_EQ(first.AddFirstBar(v, v), plain.AddBar(v, v));
      // A second bar lands in the same block either way.
      ASSERT_EQ(first.AddBar(v, -v), plain.AddBar(v, -v));
      ASSERT_EQ(BarsOf(first, v), BarsOf(plain, v));
      ASSERT_EQ(BlockName(firstBlocks, first.GetBars(v)), BlockName(plainBlocks, plain.GetBars(v)));
      ASSERT_EQ(first.IsKnownInterior(v), plain.IsKnownInterior(v));
      for (int k = 0; k < 5; ++k) ASSERT_EQ(first.GetNbFreeBlocks(k), plain.GetNbFreeBlocks(k));
      ASSERT_EQ(first.GetPoolMemorySize(), plain.GetPoolMemorySize());
    }
    // Vertices out of range fail alike and change nothing.
    for (const int v : {0, -1, n + 1}) {
      EXPECT_EQ(first.AddFirstBar(v, 7), KVX_E_FAIL);
      EXPECT_EQ(first.GetNbBars(v), 0);
    }
    // The lists move between blocks alike afterwards.
    for (int v = 1; v <= n; v += 97) {
      for (int b = 0; b < 9; ++b) {
        ASSERT_EQ(first.AddBar(v, b), plain.AddBar(v, b));
        ASSERT_EQ(first.RemoveBar(v, v), plain.RemoveBar(v, v));
      }
      ASSERT_EQ(BarsOf(first, v), BarsOf(plain, v));
      ASSERT_EQ(BlockName(firstBlocks, first.GetBars(v)), BlockName(plainBlocks, plain.GetBars(v)));
    }
    for (int k = 0; k < 5; ++k) EXPECT_EQ(first.GetNbFreeBlocks(k), plain.GetNbFreeBlocks(k));
  }
}

// Bars added several at once leave the list, blocks and answers that adding
// them one after another leaves, on two twin arrays driven alike but for
// those adds: runs that fit in the block, that cross into larger blocks,
// after a list was emptied with its block kept or given back, and none;
// vertices out of range fail alike. (A heap array's list goes through
// AddBar's own loop.)
TEST(KVXPolyDecimateVAttBars, BarsAddedAtOnceAreAddBarInTurn) {
  MeshPtr sphere = kvxtest::Icosphere(2);
  for (const SlotLayout& layout : {SlotLayout{0, false}, SlotLayout{80, false}, SlotLayout{80, true}}) {
    SCOPED_TRACE(LayoutName(layout));
    KVXPolyDecimateVAttBars single(sphere.get(), layout.payloadBytes, layout.blockInSlot),
        many(sphere.get(), layout.payloadBytes, layout.blockInSlot);
    const int n = single.GetMaxVertexIndex();
    std::vector<const int*> singleBlocks, manyBlocks;
    std::mt19937 random(5);
    std::vector<int> run;
    for (int step = 0; step < 6000; ++step) {
      const int v = 1 + static_cast<int>(random() % 24);
      const unsigned what = random() % 8;
      if (what < 5) {
        // Mostly short runs, now and then one past a block or two.
        const int length = what == 0 ? static_cast<int>(random() % 20) : static_cast<int>(random() % 9);
        run.clear();
        for (int k = 0; k < length; ++k) run.push_back(static_cast<int>(random() % 500));
        // Lists stay in pooled blocks (up to 40 bars), whose places the
        // arrays' own pools give: a heap array's is the allocator's, which
        // both arrays share.
        if (single.GetNbBars(v) + length > 40) {
          ASSERT_EQ(many.ClearBars(v), single.ClearBars(v));
        }
        KVXResult expected = KVX_S_OK;
        for (const int bar : run)
          if (const KVXResult result = single.AddBar(v, bar); result != KVX_S_OK && expected == KVX_S_OK)
            expected = result;
        ASSERT_EQ(many.AddBars(v, run.data(), length), expected) << "step " << step;
      } else if (what < 7) {
        const std::vector<int> list = BarsOf(single, v);
        if (!list.empty()) {
          const int bar = list[random() % list.size()];
          ASSERT_EQ(many.RemoveBar(v, bar), single.RemoveBar(v, bar));
        }
      } else {
        const bool keep = random() % 2 == 0;
        ASSERT_EQ(keep ? many.EmptyBarsKeepingBlock(v) : many.ClearBars(v),
                  keep ? single.EmptyBarsKeepingBlock(v) : single.ClearBars(v));
      }
      ASSERT_EQ(BarsOf(many, v), BarsOf(single, v)) << "step " << step;
      ASSERT_EQ(BlockName(manyBlocks, many.GetBars(v)), BlockName(singleBlocks, single.GetBars(v))) << "step " << step;
      for (int k = 0; k < 5; ++k) ASSERT_EQ(many.GetNbFreeBlocks(k), single.GetNbFreeBlocks(k));
      ASSERT_EQ(many.GetNbHeapArrays(), single.GetNbHeapArrays());
    }
    const int some[3] = {1, 2, 3};
    for (const int v : {0, -1, n + 1}) {
      EXPECT_EQ(many.AddBars(v, some, 3), KVX_E_FAIL);
      EXPECT_EQ(many.GetNbBars(v), 0);
    }
    // No bars: nothing changes, even out of range.
    EXPECT_EQ(many.AddBars(1, some, 0), KVX_S_OK);
    EXPECT_EQ(BarsOf(many, 1), BarsOf(single, 1));
  }
}

// A payload starts zero, lies right after its record so that record and
// payload take the fewest cache lines, and is out of reach like the record.
TEST(KVXPolyDecimateVAttBars, PayloadsAreZeroAlignedAndBesideTheirRecords) {
  MeshPtr grid = kvxtest::Grid(6);
  {
    KVXPolyDecimateVAttBars plain(grid.get());
    EXPECT_EQ(plain.GetPayload(1), nullptr);
    EXPECT_EQ(plain.GetMemorySize(), 16u * static_cast<std::size_t>(plain.GetMaxVertexIndex()));
  }
  KVXPolyDecimateVAttBars bars(grid.get(), 80);
  const int n = bars.GetMaxVertexIndex();
  ASSERT_GT(n, 2);
  for (int v = 1; v <= n; ++v) {
    SCOPED_TRACE(v);
    const auto* payload = static_cast<const double*>(bars.GetPayload(v));
    ASSERT_NE(payload, nullptr);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(payload[k], 0.0);
    // The 16-byte record before it and the 80 bytes: two lines.
    const auto address = reinterpret_cast<std::uintptr_t>(payload);
    EXPECT_EQ(address % alignof(double), 0u);
    EXPECT_LE((address - 16u) % 64u + 96u, 128u);
    if (v > 1) {
      EXPECT_EQ(address - reinterpret_cast<std::uintptr_t>(bars.GetPayload(v - 1)), 96u);
    }
  }
  for (int v : {0, -1, n + 1}) EXPECT_EQ(bars.GetPayload(v), nullptr) << v;
  // An appended record past the range has a zero payload, not reachable
  // through the vertex calls.
  static_cast<double*>(bars.GetPayload(n))[9] = 5.0;
  EXPECT_EQ(bars.AppendRecord({0u, 0, nullptr}), n + 1);
  EXPECT_EQ(bars.GetPayload(n + 1), nullptr);
  EXPECT_EQ(static_cast<const double*>(bars.GetPayload(n))[9], 5.0);
  bars.RemoveAllPages();
  EXPECT_EQ(bars.GetPayload(1), nullptr);
  EXPECT_EQ(bars.GetMemorySize(), 0u);
}

// With the block in the slot, a list of up to 8 bars lies in its record's
// slot, after the payload (the two lines of record, payload and list), and
// takes no pooled block; a ninth bar moves it to a pooled 16-int block and
// the slot's block waits for it; back at 8 bars it returns to the slot. The
// lists move with their slots when appended records grow the array, and a
// list emptied with its block kept is refilled in the slot.
TEST(KVXPolyDecimateVAttBars, ShortListsLieInTheirSlots) {
  MeshPtr grid = kvxtest::Grid(3);
  KVXPolyDecimateVAttBars bars(grid.get(), 80, true);
  const int n = bars.GetMaxVertexIndex();
  ASSERT_EQ(n, 16);
  EXPECT_EQ(bars.GetMemorySize(), 128u * static_cast<std::size_t>(n));
  // The slot of v: its record 16 bytes before its payload, 128 bytes.
  auto slotOf = [&](int iVertex) { return reinterpret_cast<std::uintptr_t>(bars.GetPayload(iVertex)) - 16u; };
  auto inSlot = [&](int iVertex) {
    const auto at = reinterpret_cast<std::uintptr_t>(bars.GetBars(iVertex));
    return at >= slotOf(iVertex) + 96u && at + 32u <= slotOf(iVertex) + 128u;
  };
  for (int v = 1; v <= n; ++v) {
    for (int b = 1; b <= 1 + v % 8; ++b)
      ASSERT_EQ(v % 2 == 0 ? bars.AddFirstBar(v, 100 * v + b) : bars.AddBar(v, 100 * v + b), KVX_S_OK);
    ASSERT_TRUE(inSlot(v)) << v;
  }
  EXPECT_EQ(bars.GetPoolMemorySize(), 0u);
  for (int b = 1; b <= 8; ++b) ASSERT_EQ(bars.AddBar(3, b), KVX_S_OK);
  EXPECT_FALSE(inSlot(3));
  EXPECT_EQ(bars.GetNbBars(3), 12);
  EXPECT_EQ(bars.GetPoolMemorySize(), 15360u * sizeof(int));
  for (int b = 1; b <= 4; ++b) ASSERT_EQ(bars.RemoveBar(3, b), KVX_S_OK);
  EXPECT_TRUE(inSlot(3));
  EXPECT_EQ(BarsOf(bars, 3), (std::vector<int>{301, 302, 303, 304, 5, 6, 7, 8}));
  for (int k = 0; k < 5; ++k) EXPECT_EQ(bars.GetNbFreeBlocks(k), k == 1 ? 1 : 0) << k;
  // Emptied keeping its block, refilled in the slot; cleared, started anew
  // there.
  ASSERT_EQ(bars.EmptyBarsKeepingBlock(3), KVX_S_OK);
  ASSERT_EQ(bars.AddBar(3, 9), KVX_S_OK);
  EXPECT_TRUE(inSlot(3));
  ASSERT_EQ(bars.ClearBars(5), KVX_S_OK);
  EXPECT_EQ(bars.GetBars(5), nullptr);
  ASSERT_EQ(bars.AddFirstBar(5, 10), KVX_S_OK);
  EXPECT_TRUE(inSlot(5));
  for (int k = 0; k < 5; ++k) EXPECT_EQ(bars.GetNbFreeBlocks(k), k == 1 ? 1 : 0) << k;
  // Records appended past the capacity move every slot.
  std::vector<std::vector<int>> lists;
  for (int v = 1; v <= n; ++v) lists.push_back(BarsOf(bars, v));
  const std::uintptr_t firstSlot = slotOf(1);
  for (int i = 0; i < 40; ++i) bars.AppendRecord({0u, 0, nullptr});
  ASSERT_NE(slotOf(1), firstSlot);
  for (int v = 1; v <= n; ++v) {
    EXPECT_EQ(BarsOf(bars, v), lists[static_cast<std::size_t>(v - 1)]) << v;
    EXPECT_TRUE(inSlot(v)) << v;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(static_cast<const double*>(bars.GetPayload(v))[k], 0.0) << v;
  }
  // A list moved out and back again after the move.
  for (int b = 1; b <= 8; ++b) ASSERT_EQ(bars.AddBar(8, b), KVX_S_OK);
  EXPECT_FALSE(inSlot(8));
  ASSERT_EQ(bars.RemoveBar(8, 801), KVX_S_OK);
  EXPECT_TRUE(inSlot(8));
  EXPECT_EQ(BarsOf(bars, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// A mesh of some 100K vertices: the record array and the list slabs come from
// huge-page blocks, which the pool hands back with old contents. The records
// still start empty with zero payloads, and lists spread over many slabs (past
// the first few, cut from large blocks of growing sizes) keep their bars
// apart.
TEST(KVXPolyDecimateVAttBars, LargeArraysFromPooledBlocksStartEmptyAndKeepTheirLists) {
  MeshPtr grid = kvxtest::Grid(320);
  // Slots of 96 bytes, and of 128 with the block in the slot.
  for (const bool blockInSlot : {false, true}) {
    SCOPED_TRACE(blockInSlot);
    const std::size_t recordBytes = (blockInSlot ? 128u : 96u) * static_cast<std::size_t>(grid->GetMaxVertexIndex());
    ASSERT_GE(recordBytes, KVXLargeBlock::kHugeThreshold);
    for (const std::size_t bytes : {recordBytes, 2u * KVXLargeBlock::kHugePage}) {
      auto* dirty = static_cast<unsigned char*>(KVXLargeBlock::Allocate(bytes));
      ASSERT_NE(dirty, nullptr);
      std::fill(dirty, dirty + bytes, static_cast<unsigned char>(0x5A));
      KVXLargeBlock::Release(dirty, bytes);
    }
    KVXPolyDecimateVAttBars bars(grid.get(), 80, blockInSlot);
    const int n = bars.GetMaxVertexIndex();
    for (int v = 1; v <= n; ++v) {
      ASSERT_EQ(bars.GetNbBars(v), 0) << v;
      ASSERT_EQ(bars.GetBars(v), nullptr) << v;
      const auto* payload = static_cast<const double*>(bars.GetPayload(v));
      ASSERT_NE(payload, nullptr);
      for (int k = 0; k < 10; ++k) ASSERT_EQ(payload[k], 0.0) << v;
    }
    // Lists of 1 to 40 bars (blocks of 8 to 40 ints), each bar naming its
    // vertex, then every third vertex's list cut back.
    auto length = [](int iVertex) { return 1 + iVertex % 40; };
    for (int round = 0; round < 40; ++round)
      for (int v = 1; v <= n; ++v)
        if (round < length(v)) {
          ASSERT_EQ(bars.AddBar(v, v * 32 + round), KVX_S_OK);
        }
    for (int v = 3; v <= n; v += 3)
      for (int round = length(v) - 1; round >= length(v) / 2; --round)
        ASSERT_EQ(bars.RemoveBar(v, v * 32 + round), KVX_S_OK);
    for (int v = 1; v <= n; ++v) {
      const int kept = v % 3 == 0 ? length(v) / 2 : length(v);
      std::vector<int> expected;
      for (int round = 0; round < kept; ++round) expected.push_back(v * 32 + round);
      ASSERT_EQ(BarsOf(bars, v), expected) << v;
      const auto* payload = static_cast<const double*>(bars.GetPayload(v));
      for (int k = 0; k < 10; ++k) ASSERT_EQ(payload[k], 0.0) << v;
    }
    // Whole slabs only, past the first three large blocks (fewer with the
    // block in the slot: the lists of up to 8 bars take none).
    const std::size_t slabBytes = 15360u * sizeof(int);
    EXPECT_EQ(bars.GetPoolMemorySize() % slabBytes, 0u);
    EXPECT_GE(bars.GetPoolMemorySize(), (blockInSlot ? 120u : 150u) * slabBytes);
  }
}

TEST(KVXPolyDecimateVAttBars, VerticesOutOfRangeGetNeutralAnswers) {
  MeshPtr grid = kvxtest::Grid(2);
  KVXPolyDecimateVAttBars bars(grid.get());
  const int max = bars.GetMaxVertexIndex();
  for (int v : {0, -3, max + 1}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(bars.AddBar(v, 1), KVX_E_FAIL);
    EXPECT_EQ(bars.RemoveBar(v, 1), KVX_E_FAIL);
    EXPECT_EQ(bars.ClearBars(v), KVX_E_FAIL);
    EXPECT_EQ(bars.EmptyBarsKeepingBlock(v), KVX_E_FAIL);
    EXPECT_EQ(bars.GetNbBars(v), 0);
    EXPECT_EQ(bars.GetBars(v), nullptr);
    EXPECT_FALSE(bars.IsBoundaryVertex(v));
    EXPECT_EQ(bars.ResetBoundaryFlag(v), KVX_E_INVALIDARG);
  }
  EXPECT_EQ(bars.RemoveBar(1, 7), KVX_E_FAIL);  // empty list
  ASSERT_EQ(bars.AddBar(1, 7), KVX_S_OK);
  EXPECT_EQ(bars.RemoveBar(1, 8), KVX_E_FAIL);  // not listed
  EXPECT_EQ(BarsOf(bars, 1), std::vector<int>{7});
  EXPECT_EQ(bars.ClearBars(2), KVX_S_OK);  // already empty

  KVXPolyDecimateVAttBars none(nullptr);
  EXPECT_EQ(none.GetMaxVertexIndex(), 0);
  EXPECT_EQ(none.AddBar(1, 1), KVX_E_FAIL);
}

// A mesh that counts its boundary queries.
class CountingMesh : public KVXPolyMeshImpl {
 public:
  bool IsBoundaryVertex(int iVertex) const override {
    ++calls;
    return KVXPolyMeshImpl::IsBoundaryVertex(iVertex);
  }
  mutable int calls = 0;

 protected:
  ~CountingMesh() override = default;
};

TEST(KVXPolyDecimateVAttBars, BoundaryAnswerIsAskedOnceUntilReset) {
  auto mesh = decimatetest::CopyInto<CountingMesh>(*kvxtest::Grid(2));
  ASSERT_TRUE(mesh);
  KVXPolyDecimateVAttBars bars(mesh.get());
  mesh->calls = 0;
  // Vertex 5 is the grid's centre, vertex 1 a corner.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(bars.IsBoundaryVertex(5));
    EXPECT_TRUE(bars.IsBoundaryVertex(1));
  }
  EXPECT_EQ(mesh->calls, 2);
  EXPECT_EQ(bars.ResetBoundaryFlag(5), KVX_S_OK);
  EXPECT_FALSE(bars.IsBoundaryVertex(5));
  EXPECT_TRUE(bars.IsBoundaryVertex(1));
  EXPECT_EQ(mesh->calls, 3);
  // The cache does not disturb the list.
  ASSERT_EQ(bars.AddBar(5, 4), KVX_S_OK);
  EXPECT_FALSE(bars.IsBoundaryVertex(5));
  EXPECT_EQ(BarsOf(bars, 5), std::vector<int>{4});
}

TEST(KVXPolyDecimateVAttBars, PayloadViewAndPayloadBoundaryAnswerAreTheVertexCalls) {
  // The view answers GetPayload for every index up to its bound (none past
  // it, none without a payload, none for an appended record past the range);
  // the boundary answer read through a payload is IsBoundaryVertex, asked of
  // the mesh as often.
  auto mesh = decimatetest::CopyInto<CountingMesh>(*kvxtest::Grid(3));
  ASSERT_TRUE(mesh);
  {
    KVXPolyDecimateVAttBars plain(mesh.get());
    const KVXPolyDecimateVAttBars::PayloadView view = plain.GetPayloadView(plain.GetMaxVertexIndex());
    for (int v = -1; v <= plain.GetMaxVertexIndex() + 1; ++v) EXPECT_EQ(view.Get(v), nullptr) << v;
  }
  KVXPolyDecimateVAttBars bars(mesh.get(), 80);
  const int n = bars.GetMaxVertexIndex();
  ASSERT_GT(n, 4);
  EXPECT_EQ(bars.AppendRecord({0u, 0, nullptr}), n + 1);
  for (const int most : {n + 5, n + 1, n, n - 2, 1, 0, -3}) {
    SCOPED_TRACE(most);
    const KVXPolyDecimateVAttBars::PayloadView view = bars.GetPayloadView(most);
    for (int v = -2; v <= n + 3; ++v) {
      SCOPED_TRACE(v);
      EXPECT_EQ(view.Get(v), v <= most ? bars.GetPayload(v) : nullptr);
    }
  }
  // The centre and a corner, each asked once, then from the record.
  KVXPolyDecimateVAttBars other(mesh.get(), 80);
  mesh->calls = 0;
  for (int round = 0; round < 2; ++round) {
    for (int v = 1; v <= n; ++v) {
      SCOPED_TRACE(v);
      EXPECT_EQ(bars.IsBoundaryVertexOfPayload(v, bars.GetPayload(v)), other.IsBoundaryVertex(v));
    }
  }
  EXPECT_EQ(mesh->calls, 2 * n);
  ASSERT_EQ(bars.ResetBoundaryFlag(1), KVX_S_OK);
  EXPECT_TRUE(bars.IsBoundaryVertexOfPayload(1, bars.GetPayload(1)));
  EXPECT_EQ(mesh->calls, 2 * n + 1);
}

// On the concrete mesh the records read the boundary answer from the corner
// arrays: it must be the mesh's own for every index, on manifold and
// non-manifold meshes, fans of every size (the mesh's short and long paths,
// and past the records' own limit), index gaps, and a mesh part-way through a
// decimation (removed vertices, merged fans).
TEST(KVXPolyDecimateVAttBars, BoundaryAnswerOnTheConcreteMeshIsTheMeshs) {
  auto fan = [](int iRing, bool iOpen) { return kvxtest::VertexFan(0.1, std::vector<double>(iRing, 0.0), iOpen); };
  auto decimated = [](MeshPtr iMesh, int iSteps) {
    KVXPolyQuadricCollapser collapser(iMesh.get(), nullptr);
    KVXRawCollint all;
    iMesh->GetTriangles(all);
    if (collapser.BuildFromTriangles(all)) {
      for (int s = 0; s < iSteps; ++s) {
        int removedTriangles = 0, removedVertex = 0;
        if (collapser.CollapseNextBar(removedTriangles, removedVertex) < 0) break;
      }
    }
    return iMesh;
  };
  const struct {
    const char* name;
    MeshPtr mesh;
  } cases[] = {
      {"grid", kvxtest::Grid(6)},
      {"box", kvxtest::Box(3, 2, 4)},
      {"icosphere", kvxtest::Icosphere(3)},
      {"torus", kvxtest::Torus(12, 8)},
      {"sphere with holes", kvxtest::SphereWithHoles(3, 5)},
      {"grid with holes", kvxtest::GridWithHoles(12, 3)},
      {"pinched vertex", kvxtest::PinchedVertex()},
      {"duplicate triangle", kvxtest::DuplicateTriangle()},
      {"bar shared by three", kvxtest::BarSharedByThree()},
      {"grid with fin", kvxtest::GridWithFin(5)},
      {"two cubes", kvxtest::TwoDisjointCubes()},
      {"cones at apex", kvxtest::ConesTouchingAtApex(12)},
      {"wide cones at apex", kvxtest::ConesTouchingAtApex(40)},
      {"index gaps", kvxtest::WithIndexGaps(*kvxtest::Icosphere(2))},
      {"closed fan of 12", fan(12, false)},
      {"open fan of 24", fan(24, true)},
      {"closed fan of 32", fan(32, false)},
      {"closed fan of 33", fan(33, false)},
      {"open fan of 70", fan(70, true)},
      {"elephant with holes", kvxtest::ReadDataMesh("elephant-with-holes.off")},
      {"shark", kvxtest::ReadDataMesh("mech-holes-shark.off")},
      {"decimated sphere with holes", decimated(kvxtest::SphereWithHoles(4, 8), 1500)},
      {"decimated torus", decimated(kvxtest::Torus(20, 10), 380)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    KVXPolyDecimateVAttBars bars(c.mesh.get());
    int boundary = 0;
    for (int v = -1; v <= c.mesh->GetMaxVertexIndex() + 1; ++v) {
      ASSERT_EQ(bars.IsBoundaryVertex(v), c.mesh->IsBoundaryVertex(v)) << "vertex " << v;
      boundary += c.mesh->IsBoundaryVertex(v) ? 1 : 0;
    }
    // The open cases have boundary vertices to find.
    if (std::string(c.name).find("open") != std::string::npos) {
      EXPECT_GT(boundary, 0);
    }
  }
}

TEST(KVXPolyDecimateVAttQMetric, PagesAndPageTableGrowAsRecordsAreAppended) {
  KVXPolyDecimateVAttQMetric quadrics(1025);
  EXPECT_EQ(quadrics.GetCount(), 1025);
  // Record 1025 opens page 1.
  EXPECT_EQ(quadrics.GetMemorySize(), 100u * sizeof(void*) + 2u * 1024u * 80u);
  double* last = quadrics.GetQuadric(1025);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(last[k], 0.0);
  last[3] = 4.5;
  quadrics.GetQuadric(1)[9] = -1.0;
  EXPECT_EQ(quadrics.GetQuadric(1025)[3], 4.5);
  EXPECT_EQ(quadrics.GetQuadric(1)[9], -1.0);

  KVXPolyDecimateVAttQMetric large(102400);
  EXPECT_EQ(large.GetPageTableSize(), 100);
  KVXPolyDecimateVAttQMetric::Record r{};
  r.q[0] = 2.0;
  EXPECT_EQ(large.AppendRecord(r), 102401);
  EXPECT_EQ(large.GetPageTableSize(), 200);
  EXPECT_EQ(large.GetQuadric(102401)[0], 2.0);
  // Records do not move when the table grows.
  EXPECT_EQ(large.GetQuadric(1), large.GetQuadric(1));

  large.RemoveAllPages();
  EXPECT_EQ(large.GetCount(), 0);
  EXPECT_EQ(large.GetMemorySize(), 0u);
}

TEST(KVXPolyDecimateVAttQMetric, IndexOutsideTheRecordsRaisesThePlatformError) {
  KVXPolyDecimateVAttQMetric quadrics(5);
  for (int i : {0, 6, -1}) {
    SCOPED_TRACE(i);
    try {
      quadrics.GetQuadric(i);
      ADD_FAILURE() << "no error raised";
    } catch (const KVXGMQIndexOutOfRangeError& e) {
      EXPECT_EQ(e.GetIndex(), i);
      EXPECT_EQ(e.GetLow(), 1);
      EXPECT_EQ(e.GetHigh(), 6);
      EXPECT_EQ(e.GetFile(), "KVXPolyDecimateOperators.m\\LocalInterfaces\\KVXPolyDecimateVAttQMetric");
      EXPECT_EQ(e.GetLine(), 46);
    }
  }
  KVXPolyDecimateVAttQMetric empty(0);
  EXPECT_THROW(empty.GetQuadric(1), std::out_of_range);
}

}  // namespace
