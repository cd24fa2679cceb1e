/*
 * Checks the binary stream that stores values one after another in fixed-width fields and reads
 * them back in the order written. A memory stream keeps a read position separate from its end, so
 * one object can be written and then read, while a file stream works only in the direction it was
 * opened for. Failures are negative results, and a refused read must not move the position.
 * Strings read back belong to the caller.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KVXMathStream.h"
#include "KVXTestScratchDir.h"

namespace {

TEST(KVXMathStream, FieldsHaveFixedLittleEndianWidths) {
  KVXMathStream s;
  ASSERT_EQ(s.WriteLong(0x01020304), 0);
  ASSERT_EQ(s.WriteShort(static_cast<short>(-2)), 0);
  ASSERT_EQ(s.WriteBoolean(true), 0);
  ASSERT_EQ(s.WriteFloat(1.0f), 0);
  ASSERT_EQ(s.WriteDouble(-2.0), 0);
  ASSERT_EQ(s.WriteString("ab"), 0);
  // A string is a 4-byte count followed by its characters without a terminator, so "ab" takes 4 +
  // 2 bytes and the total is 25.
  ASSERT_EQ(s.GetLength(), 4u + 2u + 1u + 4u + 8u + 4u + 2u);
  // Field offsets: long 0-3, short 4-5, boolean 6, float 7-10, double 11-18, string count 19-22,
  // characters 23-24. The low byte comes first, so d[10] and d[18] are the sign and exponent ends
  // of the two floating-point values.
  const unsigned char* d = s.GetData();
  EXPECT_EQ(d[0], 0x04);
  EXPECT_EQ(d[3], 0x01);
  EXPECT_EQ(d[4], 0xFE);
  EXPECT_EQ(d[5], 0xFF);
  EXPECT_EQ(d[6], 1);
  EXPECT_EQ(d[10], 0x3F);  // 1.0f = 0x3F800000
  EXPECT_EQ(d[18], 0xC0);  // -2.0 = 0xC000000000000000
  EXPECT_EQ(d[19], 2);     // string length
  EXPECT_EQ(d[23], 'a');

  std::int32_t l = 0;
  short sh = 0;
  bool b = false;
  float f = 0;
  double db = 0;
  char* text = nullptr;
  EXPECT_EQ(s.ReadLong(l), 0);
  EXPECT_EQ(s.ReadShort(sh), 0);
  EXPECT_EQ(s.ReadBoolean(b), 0);
  EXPECT_EQ(s.ReadFloat(f), 0);
  EXPECT_EQ(s.ReadDouble(db), 0);
  EXPECT_EQ(s.ReadString(text), 0);
  EXPECT_EQ(l, 0x01020304);
  EXPECT_EQ(sh, -2);
  EXPECT_TRUE(b);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(db, -2.0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "ab");
  // ReadString allocates the text and the caller must release it with free, not delete[].
  std::free(text);
  EXPECT_EQ(s.GetRemainingLength(), 0u);
  EXPECT_LT(s.ReadLong(l), 0);
}

TEST(KVXMathStream, ArraysAndNullString) {
  KVXMathStream s;
  const short ids[3] = {1, -1, 32767};
  const float ws[2] = {0.25f, 0.75f};
  const double ds[2] = {1e300, -0.0};
  ASSERT_EQ(s.WriteShort(ids, 3), 0);
  ASSERT_EQ(s.WriteFloat(ws, 2), 0);
  ASSERT_EQ(s.WriteDouble(ds, 2), 0);
  ASSERT_EQ(s.WriteString(nullptr), 0);
  short ri[3];
  float rw[2];
  double rd[2];
  // Starts as a non-null pointer so that the test proves ReadString stores null for a null string
  // rather than leaving the variable untouched.
  char* text = reinterpret_cast<char*>(1);
  ASSERT_EQ(s.ReadShort(ri, 3), 0);
  ASSERT_EQ(s.ReadFloat(rw, 2), 0);
  ASSERT_EQ(s.ReadDouble(rd, 2), 0);
  ASSERT_EQ(s.ReadString(text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(ri[2], 32767);
  EXPECT_EQ(rw[1], 0.75f);
  EXPECT_EQ(rd[0], 1e300);
}

// Every refused read leaves its output and the read position as they were.
TEST(KVXMathStream, RefusedReadsConsumeNothing) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  // The first count is 16 with a single character behind it, and the second is 0xFFFFFFFE, which
  // is -2 as a signed long.
  const Case cases[] = {
      {"string count beyond the end", {0x10, 0, 0, 0, 'a'}},
      {"negative string count", {0xFE, 0xFF, 0xFF, 0xFF}},
      {"boolean byte 2", {2}},
      {"three bytes for a long", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXMathStream s(c.bytes.data(), c.bytes.size());
    char* text = nullptr;
    bool b = false;
    std::int32_t l = 77;
    // The number of bytes chooses the read under test: four or more for a string, one for a
    // boolean, three for a long.
    if (c.bytes.size() >= 4) {
      EXPECT_LT(s.ReadString(text), 0);
      EXPECT_EQ(text, nullptr);
    } else if (c.bytes.size() == 1) {
      EXPECT_LT(s.ReadBoolean(b), 0);
    } else {
      EXPECT_LT(s.ReadLong(l), 0);
      EXPECT_EQ(l, 77);
    }
    EXPECT_EQ(s.GetPosition(), 0u);
  }
  KVXMathStream s;
  s.WriteLong(1);
  double d[4];
  // Four doubles need 32 bytes and the stream holds 4; the whole array is refused instead of being
  // partly filled.
  EXPECT_LT(s.ReadDouble(d, 4), 0);
  EXPECT_LT(s.ReadShort(nullptr, 1), 0);
  EXPECT_LT(s.ReadFloat(static_cast<float*>(nullptr), -1), 0);
  EXPECT_EQ(s.GetPosition(), 0u);
}

TEST(KVXMathStream, FileRoundTripAndUnopenableFile) {
  const kvxtest::ScratchDir dir("kvx_math_stream");
  ASSERT_TRUE(dir.Ok());
  const std::string path = dir.File("stream.bin");
  {
    KVXMathStream w;
    ASSERT_EQ(w.OpenFileForWriting(path.c_str()), 0);
    EXPECT_EQ(w.WriteLong(-5), 0);
    EXPECT_EQ(w.WriteString("xyz"), 0);
    // A file stream opened for writing refuses reads.
    std::int32_t l;
    EXPECT_LT(w.ReadLong(l), 0);
    // Closed before the same path is opened for reading below, so that the whole file is there to
    // be read.
    EXPECT_EQ(w.Close(), 0);
  }
  KVXMathStream r;
  ASSERT_EQ(r.OpenFileForReading(path.c_str()), 0);
  // 4 bytes for the long, 4 for the string count and 3 for the characters.
  EXPECT_EQ(r.GetLength(), 11u);
  std::int32_t l = 0;
  char* text = nullptr;
  EXPECT_EQ(r.ReadLong(l), 0);
  EXPECT_EQ(r.ReadString(text), 0);
  EXPECT_EQ(l, -5);
  EXPECT_STREQ(text, "xyz");
  std::free(text);
  EXPECT_LT(r.WriteLong(1), 0);
  // Both fields have been read, so nothing is left for another long.
  EXPECT_LT(r.ReadLong(l), 0);
  std::remove(path.c_str());

  KVXMathStream bad;
  EXPECT_LT(bad.OpenFileForWriting("/nonexistent-dir/x.bin"), 0);
  // A stream whose open failed refuses writes; it does not fall back to memory.
  EXPECT_LT(bad.WriteLong(1), 0);
  EXPECT_LT(bad.OpenFileForReading("/nonexistent-dir/x.bin"), 0);
}

}  // namespace
