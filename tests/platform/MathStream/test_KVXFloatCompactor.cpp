// Compacted floats and the stream records they sit on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "KVXFixedPoint64.h"
#include "KVXFloatCompactor.h"
#include "KVXMathStream.h"
#include "KVXMathStreamImpl.h"

namespace {

// Compares bit patterns, since == on floats would take 0.0f and -0.0f as equal and a NaN as
// different from itself.
std::uint32_t Bits(float iValue) {
  std::uint32_t b;
  std::memcpy(&b, &iValue, sizeof b);
  return b;
}

TEST(KVXMathStreamUChar, WritesOneByteAndRefusesReadsPastTheEnd) {
  KVXMathStream stream;
  ASSERT_EQ(stream.WriteUChar(0xA0), KVX_S_OK);
  ASSERT_EQ(stream.GetLength(), 1u);
  unsigned char b = 0;
  ASSERT_EQ(stream.ReadUChar(b), KVX_S_OK);
  EXPECT_EQ(b, 0xA0);
  // A value other than the byte just read, so that the check below shows the refused read left its
  // output alone.
  b = 7;
  EXPECT_LT(stream.ReadUChar(b), 0);
  EXPECT_EQ(b, 7);
  ASSERT_NE(stream.GetImpl(), nullptr);
  stream.SetVersion(1700);
  EXPECT_EQ(stream.GetImpl()->GetVersion(), 1700);
}

// Writes each of the 11 values against each of the 6 predictions, 66 codes in all, including poor,
// infinite and NaN predictions. The prediction may change the size of a code but must not change
// the value read back.
TEST(KVXFloatCompactor, RoundTripIsExactWhateverThePrediction) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.5f, 3.14159f, 1e-40f, 1e30f, inf, -inf,
                                     std::numeric_limits<float>::quiet_NaN(), 123456.789f};
  const std::vector<float> predictions = {0.0f, 1.0f, -2.0f, 3.1416f, inf, std::numeric_limits<float>::quiet_NaN()};
  KVXMathStream stream;
  {
    // The second argument selects the direction: 0 for a compactor that writes, 1 for one that
    // reads.
    KVXFloatCompactor writer(stream.GetImpl(), 0);
    for (float v : values)
      for (float p : predictions) ASSERT_EQ(writer.WriteFloatWithRef(v, p, 1, 0, 1), KVX_S_OK);
    EXPECT_EQ(writer.EndWrite(), KVX_S_OK);
    // After EndWrite the compactor refuses further values, and a writing compactor refuses reads.
    EXPECT_LT(writer.WriteFloatWithRef(1.0f, 1.0f, 1, 0, 1), 0);
    float dummy;
    EXPECT_LT(writer.ReadFloatWithRef(0.0f, 1, 0, dummy), 0);
  }
  KVXFloatCompactor reader(stream.GetImpl(), 1);
  for (float v : values)
    for (float p : predictions) {
      float back = 0.0f;
      // The reader is handed the same prediction that was used to write this value, so both loops
      // must run in the same order.
      ASSERT_EQ(reader.ReadFloatWithRef(p, 1, 0, back), KVX_S_OK);
      EXPECT_EQ(Bits(back), Bits(v));
    }
  float back = 5.0f;
  // All 66 codes are consumed, so one more read fails and leaves back at 5.
  EXPECT_LT(reader.ReadFloatWithRef(0.0f, 1, 0, back), 0);
  EXPECT_EQ(back, 5.0f);
}

TEST(KVXFloatCompactor, GoodPredictionsCostFewBytes) {
  KVXMathStream stream;
  KVXFloatCompactor writer(stream.GetImpl(), 0);
  ASSERT_EQ(writer.WriteFloatWithRef(1.0f, 1.0f, 1, 0, 1), KVX_S_OK);
  EXPECT_EQ(stream.GetLength(), 1u);
  // 1.0000001f rounds to the float right after 1.0f, the smallest possible miss. The length is
  // cumulative, so 2 means that this value also took one byte.
  ASSERT_EQ(writer.WriteFloatWithRef(1.0000001f, 1.0f, 1, 0, 1), KVX_S_OK);
  EXPECT_EQ(stream.GetLength(), 2u);
}

TEST(KVXFloatCompactor, RefusesOverlongCodes) {
  // Six continuation bytes: no float needs more than five groups.
  const unsigned char data[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
  KVXMathStream stream(data, sizeof data);
  KVXFloatCompactor reader(stream.GetImpl(), 1);
  float value = 0.0f;
  EXPECT_LT(reader.ReadFloatWithRef(0.0f, 1, 0, value), 0);
  // Five groups of seven bits hold 35 bits, three more than a float. Counting from the low end,
  // the 0x10 in the fifth group is bit 4 * 7 + 4 = 32, one past the top.
  const unsigned char top[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0x10};
  KVXMathStream second(top, sizeof top);
  KVXFloatCompactor reader2(second.GetImpl(), 1);
  EXPECT_LT(reader2.ReadFloatWithRef(0.0f, 1, 0, value), 0);
}

TEST(KVXFixedPoint64, LinearPredictionOfFloats) {
  const struct {
    float p, q, expected;
  } cases[] = {
      {2.0f, 1.0f, 3.0f}, {1.0f, 2.0f, 0.0f}, {0.5f, 0.25f, 0.75f}, {-1.0f, 1.0f, -3.0f}, {0.0f, 0.0f, 0.0f},
      {3.0f, 0.0f, 6.0f}, {0.0f, 4.0f, -4.0f}, {1e20f, 1e-20f, 2e20f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p);
    const KVXFixedPoint64 p(c.p), q(c.q);
    // Computes 2p - q, the next value on the line from q through p; the last argument of Add is 0
    // to add and 1 to subtract. For p = 2 and q = 1 this is (2 + 2) - 1 = 3.
    const float prediction = KVXFixedPoint64::Add(KVXFixedPoint64::Add(p, p, 0), q, 1).ToFloat();
    EXPECT_FLOAT_EQ(prediction, c.expected);
  }
  // Subnormals count as 0; the float range ends in infinity.
  EXPECT_EQ(KVXFixedPoint64(1e-40f).GetMantissa(), 0u);
  const KVXFixedPoint64 big(3e38f);
  // 3e38 still fits in a float but the sum, 6e38, does not, so the conversion back gives infinity.
  EXPECT_TRUE(std::isinf(KVXFixedPoint64::Add(big, big, 0).ToFloat()));
}

}  // namespace
