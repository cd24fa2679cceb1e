/*
 * Checks the hash containers: the pointer table driven by hash and compare callbacks, the typed
 * key and datum tables, the unordered int pairs and the value sets. The tests cover insertion,
 * lookup, removal and iteration, and compare contents without relying on the order of a walk. Poor
 * hash functions are used on purpose, so that collisions and removal among colliding entries are
 * exercised. The last test replays random edits against a std::map.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KVXHTableOfIntInt.h"
#include "KVXHTableOfIntToInt.h"
#include "KVXHTable_D.h"
#include "KVXHTable_K_D.h"
#include "KVXHashTable.h"
#include "KVXSetOfInt.h"

namespace {

struct Item {
  int key;
  int payload;
};

// The key is converted to unsigned first, so negative keys and the overflowing product wrap around
// in a defined way.
unsigned int HashByKey(const void* iItem) { return static_cast<unsigned int>(static_cast<const Item*>(iItem)->key) * 2654435761u; }
// Every element in one bucket chain: collisions must not confuse the table.
unsigned int HashAllAlike(const void*) { return 7u; }
// Tells only equal (0) from different (1) and gives no order. The payload is ignored, so two
// distinct items with one key match.
int CompareKeys(const void* iA, const void* iB) {
  return static_cast<const Item*>(iA)->key == static_cast<const Item*>(iB)->key ? 0 : 1;
}

// Everything the iterator gives until its first null, with a guard against a
// walk that never ends.
std::vector<Item*> Walk(KVXHashCodeIter& ioIter, int iLimit) {
  std::vector<Item*> out;
  while (void* p = ++ioIter) {
    out.push_back(static_cast<Item*>(p));
    // Breaks once the list holds iLimit + 1 elements, so an overlong walk ends and still shows up
    // as a wrong size.
    if (static_cast<int>(out.size()) > iLimit) break;
  }
  return out;
}

struct HashCase {
  const char* name;
  KVXHashTable::HashFunction hash;
};
// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const HashCase& c, std::ostream* os) { *os << c.name; }

class KVXHashTableTest : public testing::TestWithParam<HashCase> {};

TEST_P(KVXHashTableTest, InsertLocateRemoveAndWalkOnce) {
  constexpr int n = 200;
  std::vector<Item> items(n), twins(n);
  for (int i = 0; i < n; ++i) {
    // The keys run from -100 to 497 in steps of 3. A twin has the same key at another address, so
    // a returned pointer tells the stored element from the probe.
    items[i] = {i * 3 - 100, i};
    twins[i] = {i * 3 - 100, -1};
  }
  KVXHashTable table(0, GetParam().hash, CompareKeys);
  for (Item& item : items) EXPECT_NE(table.Insert(&item), 0);
  for (Item& twin : twins) EXPECT_EQ(table.Insert(&twin), 0) << "a matching element is stored already";
  EXPECT_EQ(table.Size(), n);

  for (int i = 0; i < n; ++i) EXPECT_EQ(table.Locate(&twins[i]), &items[i]) << "the stored element, not the probe";
  Item absent{1, 0};  // keys are -100 + 3i, never 1
  EXPECT_EQ(table.Locate(&absent), nullptr);
  EXPECT_EQ(table.Remove(&absent), nullptr);

  KVXHashCodeIter iter(table);
  std::vector<Item*> seen = Walk(iter, n);
  EXPECT_EQ(++iter, nullptr) << "stays at the end";
  // Sorted by address on both sides, since the order of a hash walk is not part of what is
  // checked; an element given twice would still make the lists differ.
  std::sort(seen.begin(), seen.end());
  std::vector<Item*> expected;
  for (Item& item : items) expected.push_back(&item);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected) << "each stored element once";
  iter.Reset();
  EXPECT_EQ(static_cast<int>(Walk(iter, n).size()), n) << "Reset walks again from the start";

  for (int i = 0; i < n; i += 2) EXPECT_EQ(table.Remove(&twins[i]), &items[i]) << "Remove gives the stored element";
  for (int i = 0; i < n; i += 2) EXPECT_EQ(table.Remove(&twins[i]), nullptr);
  EXPECT_EQ(table.Size(), n / 2);
  // The even indexes were removed just above, so the odd ones must still be found although
  // neighbours in their chain are gone.
  for (int i = 0; i < n; ++i) EXPECT_EQ(table.Locate(&items[i]) != nullptr, i % 2 == 1) << i;
  KVXHashCodeIter after(table);
  EXPECT_EQ(static_cast<int>(Walk(after, n).size()), n / 2);
  table.RemoveAll();
  EXPECT_EQ(table.Size(), 0);
  KVXHashCodeIter empty(table);
  EXPECT_EQ(++empty, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Hashes, KVXHashTableTest,
                         testing::Values(HashCase{"SpreadHash", &HashByKey}, HashCase{"OneBucket", &HashAllAlike}),
                         [](const testing::TestParamInfo<HashCase>& i) { return std::string(i.param.name); });

TEST(KVXHTable_K_D, InsertKeepsSetReplacesLocateRemove) {
  KVXHTable_K_D<int, double> table(4);
  EXPECT_TRUE(table.Insert(3, 1.5));
  EXPECT_FALSE(table.Insert(3, 2.5)) << "Insert never replaces";
  ASSERT_NE(table.Locate(3), nullptr);
  EXPECT_EQ(*table.Locate(3), 1.5);
  table.Set(3, 4.0);
  table.Set(-8, 1.0);
  EXPECT_EQ(*table.Locate(3), 4.0);
  EXPECT_EQ(table.Size(), 2);
  EXPECT_EQ(table.Locate(9), nullptr);
  *table.Locate(-8) = 6.0;
  const auto& constTable = table;
  EXPECT_EQ(*constTable.Locate(-8), 6.0);
  // Collecting into an ordered map makes the comparison independent of the walk order.
  std::map<int, double> all(constTable.begin(), constTable.end());
  EXPECT_EQ(all, (std::map<int, double>{{-8, 6.0}, {3, 4.0}}));
  EXPECT_TRUE(table.Remove(3));
  EXPECT_FALSE(table.Remove(3));
  EXPECT_FALSE(table.Contains(3));
  table.RemoveAll();
  EXPECT_EQ(table.Size(), 0);
}

TEST(KVXHTableOfIntToInt, LocateFormsAndManyKeys) {
  KVXHTableOfIntToInt table;
  constexpr int n = 5000;
  // Even keys from -5000 to 4998, which makes 5000 entries; odd keys such as -39 and 101 are
  // therefore known to be absent.
  for (int k = -n; k < n; k += 2) ASSERT_TRUE(table.Insert(k, -k));
  EXPECT_EQ(table.Size(), n);
  int datum = 12345;
  EXPECT_TRUE(table.Locate(-40, datum));
  EXPECT_EQ(datum, 40);
  datum = 12345;
  EXPECT_FALSE(table.Locate(-39, datum));
  EXPECT_EQ(datum, 12345) << "an absent key leaves the datum alone";
  ASSERT_NE(table.Locate(100), nullptr);
  *table.Locate(100) = 7;
  EXPECT_TRUE(table.Locate(100, datum));
  EXPECT_EQ(datum, 7);
  table.Set(101, 1);
  EXPECT_TRUE(table.Contains(101));
  EXPECT_TRUE(table.Remove(101));
  long long sum = 0;
  int count = 0;
  for (const auto& [key, value] : table) {
    // Each entry with datum -k adds zero, so the sum reduces to the one edited entry: 100 + 7 =
    // 107. A lost or damaged entry is caught by the count or the sum.
    sum += key + value;
    ++count;
  }
  EXPECT_EQ(count, n);
  EXPECT_EQ(sum, 100 + 7) << "every key k holds -k except 100, which holds 7";
  // Neighbouring keys must not land in neighbouring buckets.
  std::set<unsigned int> buckets;
  // The mask picks one of 64 buckets from the low bits. The 64 consecutive keys must reach more
  // than 32 different ones.
  for (int k = 0; k < 64; ++k) buckets.insert(KVXHTableOfIntToInt::HashKey(k) & 63u);
  EXPECT_GT(buckets.size(), 32u);
}

TEST(KVXHTableOfIntInt, PairsAreUnordered) {
  KVXHTableOfIntInt pairs;
  struct Case {
    int a, b;
    bool added;
  } inserts[] = {{3, 5, true}, {5, 3, false}, {3, 5, false}, {5, 6, true}, {-1, 2, true}, {2, -1, false},
                 {-7, -9, true}, {0, 0, true}, {4, 4, true}, {4, 4, false}};
  // A pair and its reverse are one entry: (3, 5) is added, then (5, 3) is refused. Six of the ten
  // inserts succeed, among them the pairs of equal numbers.
  for (const Case& c : inserts) EXPECT_EQ(pairs.Insert(c.a, c.b), c.added) << c.a << ", " << c.b;
  EXPECT_EQ(pairs.Size(), 6);
  EXPECT_TRUE(pairs.Locate(5, 3));
  EXPECT_TRUE(pairs.Locate(2, -1));
  EXPECT_FALSE(pairs.Locate(3, 6));
  std::set<std::pair<int, int>> all;
  pairs.ForEach([&](int a, int b) { all.emplace(a, b); });
  EXPECT_EQ(all, (std::set<std::pair<int, int>>{{3, 5}, {5, 6}, {-1, 2}, {-9, -7}, {0, 0}, {4, 4}}))
      << "ForEach gives (smaller, larger), negative values included";
  EXPECT_TRUE(pairs.Remove(6, 5));
  EXPECT_FALSE(pairs.Remove(5, 6));
  EXPECT_FALSE(pairs.Locate(5, 6));
  pairs.RemoveAll();
  EXPECT_EQ(pairs.Size(), 0);
}

TEST(KVXSetOfInt, InsertContainsRemove) {
  KVXSetOfInt set;
  EXPECT_TRUE(set.Insert(4));
  EXPECT_FALSE(set.Insert(4));
  EXPECT_TRUE(set.Insert(-4));
  EXPECT_TRUE(set.Contains(-4));
  EXPECT_TRUE(set.Locate(4));
  EXPECT_FALSE(set.Contains(5));
  EXPECT_EQ(std::set<int>(set.begin(), set.end()), (std::set<int>{-4, 4}));
  EXPECT_TRUE(set.Remove(4));
  EXPECT_FALSE(set.Remove(4));
  EXPECT_EQ(set.Size(), 1);
}

TEST(KVXHTable_D, LocateGivesTheStoredValue) {
  KVXHTable_D<long> set(8);
  EXPECT_TRUE(set.Insert(10));
  // The result points to the element held by the set, so presence is a non-null pointer and not a
  // bool.
  const long* stored = set.Locate(10);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, 10);
  EXPECT_EQ(set.Locate(11), nullptr);
}

}  // namespace

namespace {
// Every key lands on one home slot: the longest probe runs, where removal must
// shift the right entries back.
struct SameHash {
  std::size_t operator()(int) const { return 7; }
};
struct LowBitsHash {
  // The low 20 bits of each hash are zero. A table that took its slot from those bits alone would
  // send all keys to the same place.
  std::size_t operator()(int k) const { return static_cast<std::size_t>(k) << 20; }
};

// Applies the same random inserts, sets and removals to the table and to a std::map, comparing the
// results of insert and remove at each step and the whole contents at the end. The fixed seed
// repeats the same sequence on each run.
template <class Hash>
void RandomEditsAgreeWithAReferenceMap(int iKeyRange, int iSteps) {
  KVXHTable_K_D<int, int, Hash> table;
  std::map<int, int> reference;
  std::mt19937 random(12345);
  for (int step = 0; step < iSteps; ++step) {
    // Shifts the range so that about a quarter of the keys are negative: 5000 gives -1250 to 3749,
    // and 300 gives -75 to 224.
    const int key = static_cast<int>(random() % static_cast<unsigned>(iKeyRange)) - iKeyRange / 4;
    switch (random() % 3) {
      case 0:
        // The step is used as datum, so an Insert that wrongly replaced an existing entry would
        // leave a newer number, which the final comparison finds.
        EXPECT_EQ(table.Insert(key, step), reference.emplace(key, step).second);
        break;
      case 1:
        table.Set(key, -step);
        reference[key] = -step;
        break;
      default:
        EXPECT_EQ(table.Remove(key), reference.erase(key) == 1);
    }
  }
  ASSERT_EQ(table.Size(), static_cast<int>(reference.size()));
  for (const auto& [key, datum] : reference) {
    const int* found = table.Locate(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, datum);
  }
  std::map<int, int> walked;
  // The lookups above show that nothing is missing; the walk shows that no removed or foreign
  // entry is left.
  for (const auto& entry : table) walked.insert(entry);
  EXPECT_EQ(walked, reference);
}
}  // namespace

TEST(KVXHTable_K_D, RandomEditsAgreeWithAReferenceMap) {
  {
    SCOPED_TRACE("spread hash");
    RandomEditsAgreeWithAReferenceMap<KVXDefaultHash<int>>(5000, 60000);
  }
  {
    SCOPED_TRACE("poor low bits");
    RandomEditsAgreeWithAReferenceMap<LowBitsHash>(5000, 60000);
  }
  {
    SCOPED_TRACE("one home slot");
    // Entries sharing one home slot make each probe long, so this case uses fewer keys and steps.
    RandomEditsAgreeWithAReferenceMap<SameHash>(300, 6000);
  }
}
