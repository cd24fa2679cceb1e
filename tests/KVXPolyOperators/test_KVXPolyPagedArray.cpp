/*
 * Checks a growable array that stores items in fixed-size pages reached through a page table.
 * Items are numbered from 1, so item i lives in page (i - 1) >> shift at slot (i - 1) & mask, and
 * a page is allocated when its first item arrives. Growth adds pages and enlarges the table
 * without moving items, so addresses taken earlier stay valid until the array is emptied.
 */
#include "KVXPolyPagedArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <std::size_t N>
struct Bytes {
  char data[N];
};

// Counts live objects: both constructors add one and the destructor takes one off, while
// assignment leaves the count alone because it creates no object. The vector member makes a
// bytewise copy of an item wrong, so the items need real construction and assignment.
struct Counted {
  static inline int alive = 0;
  std::vector<int> list;
  Counted() { ++alive; }
  Counted(const Counted& o) : list(o.list) { ++alive; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --alive; }
};

TEST(KVXPolyPagedArray, PageGeometryPerItemSize) {
  struct Row {
    unsigned shift, pageSize, mask;
    unsigned gotShift, gotPage, gotMask;
    const char* name;
  };
  // The expected page sizes fit the largest power of two not above 1024 / item size, with a
  // minimum of 2. For 72 bytes 1024 / 72 gives 14, hence 8 items, shift 3 and mask 7; for 513
  // bytes the quotient is 1 and the minimum applies. The pointer row holds for 8-byte pointers.
  const Row rows[] = {
      {7, 128, 127, KVXPolyPagedArray<void*>::Shift(), KVXPolyPagedArray<void*>::PageSize(),
       KVXPolyPagedArray<void*>::Mask(), "pointer"},
      {5, 32, 31, KVXPolyPagedArray<Bytes<32>>::Shift(), KVXPolyPagedArray<Bytes<32>>::PageSize(),
       KVXPolyPagedArray<Bytes<32>>::Mask(), "32"},
      {5, 32, 31, KVXPolyPagedArray<Bytes<24>>::Shift(), KVXPolyPagedArray<Bytes<24>>::PageSize(),
       KVXPolyPagedArray<Bytes<24>>::Mask(), "24"},
      {5, 32, 31, KVXPolyPagedArray<Bytes<20>>::Shift(), KVXPolyPagedArray<Bytes<20>>::PageSize(),
       KVXPolyPagedArray<Bytes<20>>::Mask(), "20"},
      {1, 2, 1, KVXPolyPagedArray<Bytes<264>>::Shift(), KVXPolyPagedArray<Bytes<264>>::PageSize(),
       KVXPolyPagedArray<Bytes<264>>::Mask(), "264"},
      {3, 8, 7, KVXPolyPagedArray<Bytes<72>>::Shift(), KVXPolyPagedArray<Bytes<72>>::PageSize(),
       KVXPolyPagedArray<Bytes<72>>::Mask(), "72"},
      {6, 64, 63, KVXPolyPagedArray<Bytes<12>>::Shift(), KVXPolyPagedArray<Bytes<12>>::PageSize(),
       KVXPolyPagedArray<Bytes<12>>::Mask(), "12"},
      {1, 2, 1, KVXPolyPagedArray<Bytes<344>>::Shift(), KVXPolyPagedArray<Bytes<344>>::PageSize(),
       KVXPolyPagedArray<Bytes<344>>::Mask(), "344"},
      {6, 64, 63, KVXPolyPagedArray<Bytes<16>>::Shift(), KVXPolyPagedArray<Bytes<16>>::PageSize(),
       KVXPolyPagedArray<Bytes<16>>::Mask(), "16"},
      {1, 2, 1, KVXPolyPagedArray<Bytes<300>>::Shift(), KVXPolyPagedArray<Bytes<300>>::PageSize(),
       KVXPolyPagedArray<Bytes<300>>::Mask(), "300"},
      {1, 2, 1, KVXPolyPagedArray<Bytes<513>>::Shift(), KVXPolyPagedArray<Bytes<513>>::PageSize(),
       KVXPolyPagedArray<Bytes<513>>::Mask(), "513"},
      {10, 1024, 1023, KVXPolyPagedArray<char>::Shift(), KVXPolyPagedArray<char>::PageSize(),
       KVXPolyPagedArray<char>::Mask(), "1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.gotShift, r.shift);
    EXPECT_EQ(r.gotPage, r.pageSize);
    EXPECT_EQ(r.gotMask, r.mask);
  }
}

TEST(KVXPolyPagedArray, TableAndPagesGrowAtPageBoundaries) {
  KVXPolyPagedArray<double*> a;  // 128 items per page
  std::vector<double> values(300);
  EXPECT_EQ(a.PageTableSize(), 0u);
  EXPECT_EQ(a.Append(&values[0]), 1u);
  // The table starts with room for two pages, but the second page is not allocated until item 129
  // needs it.
  EXPECT_EQ(a.PageTableSize(), 2u);
  EXPECT_TRUE(a.IsPageAllocated(0));
  EXPECT_FALSE(a.IsPageAllocated(1));
  for (int i = 2; i <= 128; ++i) ASSERT_EQ(a.Append(&values[i - 1]), static_cast<unsigned>(i));
  EXPECT_FALSE(a.IsPageAllocated(1));
  double* const* first = &a[1];
  EXPECT_EQ(a.Append(&values[128]), 129u);  // item 129: page 1, slot 0
  EXPECT_TRUE(a.IsPageAllocated(1));
  EXPECT_EQ(a.PageTableSize(), 2u);
  for (int i = 130; i <= 256; ++i) ASSERT_EQ(a.Append(&values[i - 1]), static_cast<unsigned>(i));
  EXPECT_EQ(a.PageTableSize(), 2u);
  // (257 - 1) >> 7 is 2, a third page that a table of two cannot hold, so the table doubles to 4.
  EXPECT_EQ(a.Append(&values[256]), 257u);
  EXPECT_EQ(a.PageTableSize(), 4u);
  EXPECT_EQ(&a[1], first) << "items never move";
  for (int i = 1; i <= a.Count(); ++i) ASSERT_EQ(a[i], &values[i - 1]);
  a.RemoveAll();
}

TEST(KVXPolyPagedArray, Item129OfPointerPagesIsFirstSlotOfSecondPage) {
  KVXPolyPagedArray<int*> a;
  std::vector<int> v(129);
  for (int& x : v) a.Append(&x);
  // Slots of one page are contiguous; page 1 starts a new block.
  EXPECT_EQ(&a[128], &a[1] + 127);
  EXPECT_EQ(a[129], &v[128]);
  EXPECT_TRUE(a.IsPageAllocated(1));
  a.RemoveAll();
}

TEST(KVXPolyPagedArray, RemoveAllEmptiesAndRestarts) {
  KVXPolyPagedArray<int> a;
  a.RemoveAll();  // count 0: nothing happens
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.PageTableSize(), 0u);
  for (int i = 0; i < 5000; ++i) a.Append(i * 3);
  EXPECT_EQ(a.Count(), 5000);
  EXPECT_EQ(a[4321], 4320 * 3);
  a.RemoveAll();
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.PageTableSize(), 0u);
  EXPECT_EQ(a.Append(7), 1u);
  EXPECT_EQ(a.PageTableSize(), 2u);
  EXPECT_EQ(a[1], 7);
  a.RemoveAll();
}

TEST(KVXPolyPagedArray, ClassItemsAreBuiltAndDestroyedPageWise) {
  Counted::alive = 0;
  {
    KVXPolyPagedArray<Counted> a;  // small items: 512/sizeof per page
    Counted c;
    c.list = {1, 2, 3};
    const unsigned page = KVXPolyPagedArray<Counted>::PageSize();
    EXPECT_EQ(a.Append(c), 1u);
    EXPECT_EQ(Counted::alive, 1 + static_cast<int>(page)) << "the whole page is constructed";
    // These appends bring the total to page + 1 items; the last one opens a second page, so the
    // count is c plus two full pages of constructed slots.
    for (unsigned i = 1; i <= page; ++i) a.Append(c);
    EXPECT_EQ(Counted::alive, 1 + 2 * static_cast<int>(page));
    EXPECT_EQ(a[static_cast<int>(page) + 1].list, c.list);
    a.RemoveAll();
    // RemoveAll also destroys the unused slots of the last page, leaving c as the one live object.
    EXPECT_EQ(Counted::alive, 1);
  }
  EXPECT_EQ(Counted::alive, 0);
}

TEST(KVXPolyPagedArray, ThreeHundredByteItemsTakePagesOfTwo) {
  KVXPolyPagedArray<Bytes<300>> a;
  Bytes<300> b{};
  for (int i = 0; i < 5; ++i) {
    b.data[0] = static_cast<char>(i);
    a.Append(b);
  }
  EXPECT_EQ(KVXPolyPagedArray<Bytes<300>>::PageSize(), 2u);
  // Item 5 falls in page (5 - 1) >> 1 = 2, so pages 0 to 2 exist and the table has doubled from 2
  // to 4.
  EXPECT_TRUE(a.IsPageAllocated(2));
  EXPECT_FALSE(a.IsPageAllocated(3));
  EXPECT_EQ(a.PageTableSize(), 4u);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(a[i].data[0], i - 1);
  a.RemoveAll();
}

}  // namespace
