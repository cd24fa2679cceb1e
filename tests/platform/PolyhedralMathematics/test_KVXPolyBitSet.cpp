#include "KVXPolyBitSet.h"

#include <gtest/gtest.h>

TEST(KVXPolyBitSet, WordBoundariesGrowthAndTail) {
  KVXPolyBitSet bits(70);
  for (std::size_t b : {0u, 63u, 64u, 69u}) {
    SCOPED_TRACE(b);
    EXPECT_TRUE(bits.TestAndSet(b));
    EXPECT_FALSE(bits.TestAndSet(b));
  }
  EXPECT_EQ(bits.Count(), 4u);
  EXPECT_FALSE(bits.Test(1000));  // past the end reads clear
  bits.Set(130);                  // setting past the end grows
  EXPECT_EQ(bits.Size(), 131u);
  EXPECT_EQ(bits.Count(), 5u);
  bits.SetAll();
  EXPECT_EQ(bits.Count(), 131u);  // no bit past the size is counted
  bits.Resize(65);
  EXPECT_EQ(bits.Count(), 65u);
  bits.Resize(200);  // regrown bits start clear
  EXPECT_EQ(bits.Count(), 65u);
  bits.Clear(0);
  bits.Clear(5000);
  EXPECT_EQ(bits.Count(), 64u);
  bits.ClearAll();
  EXPECT_FALSE(bits.Any());
}
