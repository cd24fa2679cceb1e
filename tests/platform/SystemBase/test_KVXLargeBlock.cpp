#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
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

}  // namespace
