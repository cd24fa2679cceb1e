// Bit packing and Huffman codes of the compressed mapping stream: the bit
// order, the table order and the codes are the stored format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KVXMathStream.h"
#include "internal/KVXPolyMeshBitStream.h"
#include "internal/KVXPolyMeshHuffmanTable.h"

namespace {

// A stream without a data pointer gives an empty vector, so the comparisons below never build a
// range from null.
std::vector<unsigned char> Bytes(const KVXMathStream& iStream) {
  const unsigned char* p = iStream.GetData();
  return p ? std::vector<unsigned char>(p, p + iStream.GetLength()) : std::vector<unsigned char>();
}

// Spells the code of a symbol as text, taking bits from the top of each byte down: byte 0xC0 with
// length 2 gives "11". A symbol without a code gives an empty string, because the loop stops at
// once on a null code.
std::string CodeOf(KVXPolyMeshHuffmanTable& iTable, int iSymbol) {
  int length = 0;
  const unsigned char* code = iTable.GetCode(iSymbol, length);
  std::string bits;
  for (int k = 0; code && k < length; ++k) bits += (code[k / 8] & (0x80u >> (k % 8))) ? '1' : '0';
  return bits;
}

// The first nbBits bits of source are written. The expected bytes serve twice, as the content of
// the stream and as what the reader hands back, so source bits beyond nbBits must not survive
// either way.
struct BitCase {
  const char* name;
  std::vector<unsigned char> source;
  int nbBits;
  std::vector<unsigned char> expected;
};

TEST(KVXPolyMeshBitStream, PacksMostSignificantFirstAndPadsTheLastByte) {
  const std::vector<BitCase> cases = {
      {"bits 1 0 1", {0xA0}, 3, {0xA0}},
      {"eight bits", {0x5A}, 8, {0x5A}},
      {"nine bits", {0xFF, 0x80}, 9, {0xFF, 0x80}},
      {"nine bits, only the top bit of the second byte counts", {0x00, 0xFF}, 9, {0x00, 0x80}},
  };
  for (const BitCase& c : cases) {
    SCOPED_TRACE(c.name);
    KVXMathStream stream;
    KVXPolyMeshBitStream bits(&stream, 0);
    ASSERT_EQ(bits.BeginBits(), 0);
    ASSERT_EQ(bits.WriteBits(c.source.data(), c.nbBits), 0);
    ASSERT_EQ(bits.EndBits(), 0);
    EXPECT_EQ(Bytes(stream), c.expected);

    // The reader works on exactly the bytes just written, so a bit order that differs between
    // writing and reading shows up here.
    KVXMathStream in(stream.GetData(), stream.GetLength());
    KVXPolyMeshBitStream reader(&in, 1);
    ASSERT_EQ(reader.BeginBits(), 0);
    // The buffer starts as 0xEE, not zero, so the reader has to clear the unused low bits itself.
    // With 3 bits read, a reader that only set bits would leave part of 0xEE behind and miss 0xA0.
    std::vector<unsigned char> back(c.source.size(), 0xEE);
    ASSERT_EQ(reader.ReadBits(c.nbBits, back.data()), 0);
    EXPECT_EQ(back, c.expected);
  }
}

TEST(KVXPolyMeshBitStream, RefusesCallsOutsideTheirSection) {
  KVXMathStream stream;
  KVXPolyMeshBitStream bits(&stream, 0);
  const unsigned char one = 0x80;
  // Bits are accepted only between BeginBits and EndBits; outside such a section both calls return
  // 1.
  EXPECT_EQ(bits.WriteBits(&one, 1), 1);
  EXPECT_EQ(bits.EndBits(), 1);
  ASSERT_EQ(bits.BeginBits(), 0);
  // A second BeginBits is refused but leaves the open section intact, since the EndBits further
  // down still succeeds.
  EXPECT_EQ(bits.BeginBits(), 1);
  // Whole values cannot be mixed into an open bit section.
  EXPECT_EQ(bits.WriteLong(5), 1);
  EXPECT_EQ(bits.EndBits(), 0);
  // A section closed without any bits adds no byte, and neither do the refused calls before it.
  EXPECT_EQ(stream.GetLength(), 0u);
  KVXPolyMeshBitStream orphan(nullptr, 0);
  EXPECT_EQ(orphan.WriteLong(5), 1);
}

TEST(KVXPolyMeshBitStream, ReadingPastTheEndFails) {
  const unsigned char data[1] = {0xFF};
  KVXMathStream in(data, 1);
  KVXPolyMeshBitStream reader(&in, 1);
  ASSERT_EQ(reader.BeginBits(), 0);
  unsigned char out[2] = {0, 0};
  EXPECT_EQ(reader.ReadBits(8, out), 0);
  // The single byte is used up by the 8 bits read before, so one more bit is already too many.
  EXPECT_EQ(reader.ReadBits(1, out), 1);
}

// The vectors order and codes run in parallel: codes[i] is the code of the symbol order[i].
struct TableCase {
  const char* name;
  std::vector<int> symbols;
  std::vector<int> order;
  std::vector<std::string> codes;
};

TEST(KVXPolyMeshHuffmanTable, TableOrderAndCodes) {
  const std::vector<TableCase> cases = {
      {"5 7 7", {5, 7, 7}, {7, 5}, {"0", "1"}},
      // Equal counts: the cell that reached the count first stays in front.
      {"equal counts", {4, 9, 9, 4}, {9, 4}, {"0", "1"}},
      {"one symbol", {3, 3, 3}, {3}, {"0"}},
      // 6 x 4, 2 x 3, 1 x 1, 1 x 8: the merged node (1 + 8 = 2) goes behind
      // the leaf 3 of the same weight, then merges with it.
      {"merged node behind equal weight",
       {4, 4, 4, 4, 4, 4, 3, 3, 1, 8},
       {4, 3, 1, 8},
       {"0", "10", "110", "111"}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyMeshHuffmanTable table(1);
    // Each call counts one occurrence, so the weights come from repetition: in {5, 7, 7} the
    // symbol 7 weighs 2 and goes before 5.
    for (int s : c.symbols) ASSERT_EQ(table.AddSymbol(s), 0);
    ASSERT_EQ(table.BuildHuffmanCodes(), 0);
    const KVXPolyMeshSobListOfHuffmanCell& cells = table.GetCells();
    ASSERT_EQ(cells.Size(), static_cast<int>(c.order.size()));
    for (int i = 1; i <= cells.Size(); ++i) {
      // The cell list counts from 1 and the expected vectors from 0, hence the shift by one.
      EXPECT_EQ(cells[i]->_symbol, c.order[static_cast<std::size_t>(i - 1)]);
      EXPECT_EQ(CodeOf(table, cells[i]->_symbol), c.codes[static_cast<std::size_t>(i - 1)]);
    }
    // Starts at 7 to show that an unknown symbol resets the length to 0 as well as returning null.
    int length = 7;
    EXPECT_EQ(table.GetCode(12345, length), nullptr);
    EXPECT_EQ(length, 0);
  }
}

TEST(KVXPolyMeshHuffmanTable, EmptyTableHasNothingToBuild) {
  KVXPolyMeshHuffmanTable table(1);
  EXPECT_EQ(table.BuildHuffmanCodes(), -1);
}

TEST(KVXPolyMeshHuffmanTable, DecodesWhatWasInserted) {
  KVXPolyMeshHuffmanTable table(0);
  // The codes are left-aligned in their byte: 0x80 with length 2 is 10, and 0xC0 with length 2 is
  // 11.
  const unsigned char c0 = 0x00, c10 = 0x80, c11 = 0xC0;
  ASSERT_EQ(table.InsertCode(7, &c0, 1), 0);
  ASSERT_EQ(table.InsertCode(5, &c10, 2), 0);
  ASSERT_EQ(table.InsertCode(-4, &c11, 2), 0);
  // Bits 0, 11, 10, 0 -> 7, -4, 5, 7.
  const unsigned char data[1] = {0x70};
  KVXMathStream in(data, 1);
  KVXPolyMeshBitStream bits(&in, 1);
  ASSERT_EQ(bits.BeginBits(), 0);
  std::vector<int> decoded;
  // The four codes take 1 + 2 + 2 + 1 = 6 bits, so the last two bits of the byte stay unread.
  for (int i = 0; i < 4; ++i) {
    int symbol = 0;
    ASSERT_EQ(table.DecodeSymbol(bits, symbol), 0);
    decoded.push_back(symbol);
  }
  EXPECT_EQ(decoded, (std::vector<int>{7, -4, 5, 7}));
}

TEST(KVXPolyMeshHuffmanTable, RefusesCodesThatAreNotPrefixFreeOrTooLong) {
  const unsigned char c0 = 0x00, c01 = 0x40;
  const unsigned char long_code[9] = {};
  {
    SCOPED_TRACE("a code extending an earlier one");
    KVXPolyMeshHuffmanTable table(0);
    ASSERT_EQ(table.InsertCode(1, &c0, 1), 0);
    // Code 01 starts with 0, which already ends at symbol 1, so a decoder could never reach it.
    EXPECT_EQ(table.InsertCode(2, &c01, 2), -666);
  }
  {
    SCOPED_TRACE("a prefix of an earlier code");
    KVXPolyMeshHuffmanTable table(0);
    ASSERT_EQ(table.InsertCode(2, &c01, 2), 0);
    // The reverse order must fail too: 0 would end on the path that leads on to 01.
    EXPECT_EQ(table.InsertCode(1, &c0, 1), -666);
  }
  {
    SCOPED_TRACE("the same code twice");
    KVXPolyMeshHuffmanTable table(0);
    ASSERT_EQ(table.InsertCode(1, &c0, 1), 0);
    EXPECT_EQ(table.InsertCode(3, &c0, 1), -666);
  }
  KVXPolyMeshHuffmanTable table(0);
  // 65 bits need nine bytes, which long_code has, so only the length is at fault here. A zero
  // length gets the different result 1.
  EXPECT_EQ(table.InsertCode(1, long_code, 65), -666);
  EXPECT_EQ(table.InsertCode(1, long_code, 0), 1);
  EXPECT_EQ(table.InsertCode(1, nullptr, 3), -666);
}

}  // namespace
