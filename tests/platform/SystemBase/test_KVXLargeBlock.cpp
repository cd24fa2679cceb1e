#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "KVXLargeBlock.h"

namespace {

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Sizes on both sides of the huge-page threshold and of page boundaries: each
// block is aligned, holds every byte asked for (written and read back in
// full) and is given back.
TEST(KVXLargeBlock, BlocksOfEverySizeAreAlignedAndWholeAndGivenBack) {
  const std::size_t sizes[] = {1,
                               63,
                               64,
                               4096,
                               KVXLargeBlock::kHugeThreshold - 1,
                               KVXLargeBlock::kHugeThreshold,
                               KVXLargeBlock::kHugeThreshold + 1,
                               3 * KVXLargeBlock::kHugePage + 12345};
  for (int round = 0; round < 3; ++round) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(size);
      unsigned char* p = static_cast<unsigned char*>(KVXLargeBlock::Allocate(size));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(Address(p) % 64, 0u);
#if defined(__linux__)
      if (size >= KVXLargeBlock::kHugeThreshold) {
        EXPECT_EQ(Address(p) % KVXLargeBlock::kHugePage, 0u);
      }
#endif
      for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(i * 131 + size);
      bool same = true;
      for (std::size_t i = 0; i < size; ++i) same = same && p[i] == static_cast<unsigned char>(i * 131 + size);
      EXPECT_TRUE(same);
      KVXLargeBlock::Release(p, size);
    }
  }
  EXPECT_EQ(KVXLargeBlock::Allocate(0), nullptr);
  KVXLargeBlock::Release(nullptr, 0);
  KVXLargeBlock::Release(nullptr, KVXLargeBlock::kHugeThreshold);
}

// Sizes no memory can hold: null (or an empty array and the failure flag),
// never a block smaller than asked or a crash.
TEST(KVXLargeBlock, ImpossibleSizesFail) {
  EXPECT_EQ(KVXLargeBlock::Allocate(static_cast<std::size_t>(-1)), nullptr);
  EXPECT_EQ(KVXLargeBlock::Allocate(static_cast<std::size_t>(-1) / 2), nullptr);
  struct Big {
    double v[16];
  };
  bool failed = false;
  const KVXLargeBlock::Array<Big> none = KVXLargeBlock::New<Big>(static_cast<std::size_t>(-1) / 8, failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(none.get(), nullptr);
  KVXLargeBlock::Allocator<Big> allocator;
  EXPECT_THROW((void)allocator.allocate(static_cast<std::size_t>(-1) / 64), std::bad_alloc);
}

// The array and vector forms over both kinds of block: the elements keep
// their values through growth, copies and moves.
TEST(KVXLargeBlock, ArraysAndVectorsKeepTheirElements) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1000}, std::size_t{1} << 20}) {
    SCOPED_TRACE(count);
    bool failed = true;
    KVXLargeBlock::Array<std::int32_t> a = KVXLargeBlock::New<std::int32_t>(count, failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(a.get() == nullptr, count == 0);
    for (std::size_t i = 0; i < count; ++i) a[i] = static_cast<std::int32_t>(i ^ 0x5a5a);
    KVXLargeBlock::Array<std::int32_t> moved = std::move(a);
    std::vector<std::int32_t, KVXLargeBlock::Allocator<std::int32_t>> v;
    for (std::size_t i = 0; i < count; ++i) v.push_back(moved[i]);
    v.shrink_to_fit();
    const auto copy = v;
    ASSERT_EQ(copy.size(), count);
    bool same = true;
    for (std::size_t i = 0; i < count; ++i) same = same && copy[i] == static_cast<std::int32_t>(i ^ 0x5a5a);
    EXPECT_TRUE(same);
  }
}

#if defined(__linux__)
// Writes iTag at the start of every 4 KB page of the block and at its last
// byte; HasStamp reads them back.
void Stamp(unsigned char* p, std::size_t iSize, unsigned char iTag) {
  for (std::size_t i = 0; i < iSize; i += 4096) p[i] = iTag;
  p[iSize - 1] = iTag;
}
bool HasStamp(const unsigned char* p, std::size_t iSize, unsigned char iTag) {
  bool same = p[iSize - 1] == iTag;
  for (std::size_t i = 0; i < iSize; i += 4096) same = same && p[i] == iTag;
  return same;
}

// Mapped blocks given back are kept within the bound: the smallest that holds
// a later request is handed out again (cut to its size, so that giving it
// back keeps the count right), never more than kCacheBlocks blocks or
// kCacheBytes are kept, and a block beyond the byte bound is not kept at all.
TEST(KVXLargeBlock, GivenBackBlocksAreReusedWithinTheBound) {
  const std::size_t page = KVXLargeBlock::kHugePage;
  KVXLargeBlock::Trim();
  // The same size again: the same block, holding all of it.
  unsigned char* a = static_cast<unsigned char*>(KVXLargeBlock::Allocate(3 * page - 100));
  ASSERT_NE(a, nullptr);
  Stamp(a, 3 * page - 100, 7);
  KVXLargeBlock::Release(a, 3 * page - 100);
  unsigned char* again = static_cast<unsigned char*>(KVXLargeBlock::Allocate(3 * page));
  EXPECT_EQ(again, a);
  Stamp(again, 3 * page, 8);
  EXPECT_TRUE(HasStamp(again, 3 * page, 8));
  // Two kept: a request takes the smallest that holds it, cut to its size.
  unsigned char* big = static_cast<unsigned char*>(KVXLargeBlock::Allocate(5 * page));
  ASSERT_NE(big, nullptr);
  KVXLargeBlock::Release(big, 5 * page);
  KVXLargeBlock::Release(again, 3 * page);
  unsigned char* cut = static_cast<unsigned char*>(KVXLargeBlock::Allocate(2 * page + 1));
  EXPECT_EQ(cut, again);
  Stamp(cut, 2 * page + 1, 9);
  EXPECT_TRUE(HasStamp(cut, 2 * page + 1, 9));
  unsigned char* other = static_cast<unsigned char*>(KVXLargeBlock::Allocate(4 * page));
  EXPECT_EQ(other, big);
  KVXLargeBlock::Release(cut, 2 * page + 1);
  KVXLargeBlock::Release(other, 4 * page);
  EXPECT_EQ(KVXLargeBlock::Trim(), 7 * page);
  EXPECT_EQ(KVXLargeBlock::Trim(), 0u);
  // More blocks than the count bound: the oldest leave.
  std::vector<void*> blocks;
  for (int k = 0; k < KVXLargeBlock::kCacheBlocks + 3; ++k) blocks.push_back(KVXLargeBlock::Allocate(page));
  for (void* b : blocks) KVXLargeBlock::Release(b, page);
  EXPECT_EQ(KVXLargeBlock::Trim(), static_cast<std::size_t>(KVXLargeBlock::kCacheBlocks) * page);
  // More bytes than the byte bound: only what fits stays.
  const std::size_t half = KVXLargeBlock::kCacheBytes / 2 + page;
  void* h1 = KVXLargeBlock::Allocate(half);
  void* h2 = KVXLargeBlock::Allocate(half);
  ASSERT_NE(h1, nullptr);
  ASSERT_NE(h2, nullptr);
  KVXLargeBlock::Release(h1, half);
  KVXLargeBlock::Release(h2, half);
  EXPECT_EQ(KVXLargeBlock::Trim(), half);
  void* huge = KVXLargeBlock::Allocate(KVXLargeBlock::kCacheBytes + page);
  ASSERT_NE(huge, nullptr);
  KVXLargeBlock::Release(huge, KVXLargeBlock::kCacheBytes + page);
  EXPECT_EQ(KVXLargeBlock::Trim(), 0u);
}

// The observer follows the mapped blocks only, by their mapped sizes, whether
// a block is mapped anew, taken from those kept (cut to the size asked) or
// too large to be kept; what it is told balances once all are given back,
// and after it is cleared it is told nothing.
TEST(KVXLargeBlock, ObserverIsToldOfEveryMappedBlock) {
#if defined(__linux__)
  static long long live, calls;
  live = calls = 0;
  const std::size_t page = KVXLargeBlock::kHugePage;
  KVXLargeBlock::Trim();
  KVXLargeBlock::SetObserver([](long long iBytes) {
    live += iBytes;
    ++calls;
  });
  void* small = KVXLargeBlock::Allocate(KVXLargeBlock::kHugeThreshold - 1);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(calls, 0);
  void* fresh = KVXLargeBlock::Allocate(3 * page - 100);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(live, static_cast<long long>(3 * page));
  KVXLargeBlock::Release(fresh, 3 * page - 100);
  EXPECT_EQ(live, 0);
  void* cut = KVXLargeBlock::Allocate(page + 1);  // the kept block, cut to two pages
  EXPECT_EQ(cut, fresh);
  EXPECT_EQ(live, static_cast<long long>(2 * page));
  void* huge = KVXLargeBlock::Allocate(KVXLargeBlock::kCacheBytes + page);
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(live, static_cast<long long>(2 * page + KVXLargeBlock::kCacheBytes + page));
  KVXLargeBlock::Release(huge, KVXLargeBlock::kCacheBytes + page);
  KVXLargeBlock::Release(cut, page + 1);
  KVXLargeBlock::Release(small, KVXLargeBlock::kHugeThreshold - 1);
  EXPECT_EQ(live, 0);
  EXPECT_EQ(calls, 6);
  KVXLargeBlock::SetObserver(nullptr);
  KVXLargeBlock::Release(KVXLargeBlock::Allocate(page), page);
  EXPECT_EQ(calls, 6);
  KVXLargeBlock::Trim();
#else
  GTEST_SKIP() << "no mapped blocks here";
#endif
}

// Threads taking and giving back blocks of a few sizes at once: no block is
// ever handed to two of them (each finds its own marks in it), and what is
// kept afterwards is within the bound.
TEST(KVXLargeBlockParallel, NoBlockIsHandedOutTwice) {
  const std::size_t page = KVXLargeBlock::kHugePage;
  constexpr int kThreads = 6;
  constexpr int kRounds = 60;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        const std::size_t size = (1 + static_cast<std::size_t>((t + r) % 3)) * page - 64 * static_cast<std::size_t>(r);
        unsigned char* p = static_cast<unsigned char*>(KVXLargeBlock::Allocate(size));
        if (!p) {
          ++failures[static_cast<std::size_t>(t)];
          continue;
        }
        const unsigned char tag = static_cast<unsigned char>(1 + t + kThreads * (r % 16));
        Stamp(p, size, tag);
        std::this_thread::yield();
        if (!HasStamp(p, size, tag)) ++failures[static_cast<std::size_t>(t)];
        KVXLargeBlock::Release(p, size);
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << t;
  EXPECT_LE(KVXLargeBlock::Trim(), static_cast<std::size_t>(KVXLargeBlock::kCacheBlocks) * 3 * page);
}
#endif

}  // namespace
