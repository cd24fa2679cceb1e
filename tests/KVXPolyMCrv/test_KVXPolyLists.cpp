// Pointer lists (KVXListPtr...) and value lists (KVXListVal...).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXLISTP_KVXPolyMPoint.h"
#include "KVXLISTV_KVXPolyMPoint.h"
#include "KVXLISTV_KVXPolyMPointTopo.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestSelfAssign.h"

namespace {

using PtrList = KVXListPtrKVXPolyMPoint;

// Points whose x is their number: p[i] is at (i, 0, 0).
struct Pool {
  // Addresses stay fixed for the life of the pool, and the tests declare it before their lists, so
  // the pointers they hold outlive those lists.
  Pool() {
    for (int i = 0; i < 200; ++i) p[i].SetPosition(KVXMathPoint(i, 0, 0));
  }
  KVXPolyMPoint p[200];
};

// Appends one entry at a time, so null and repeated pointers are kept in the order given and
// storage grows as with any single append.
PtrList Make(const std::vector<KVXPolyMPoint*>& iEntries) {
  PtrList l;
  for (KVXPolyMPoint* e : iEntries) l.Append(e);
  return l;
}

// Reads positions 1 to Size(), as lists count from 1, into a vector so that a whole list can be
// checked in one comparison.
std::vector<KVXPolyMPoint*> Entries(const PtrList& iList) {
  std::vector<KVXPolyMPoint*> v;
  for (int i = 1; i <= iList.Size(); ++i) v.push_back(iList[i]);
  return v;
}

// True while the list still uses the slots inside the object.
bool UsesInsideSlots(const PtrList& iList) {
  // The inside slots are part of the object, so their address falls within its sizeof bytes. A
  // heap array lies outside that range.
  const auto* begin = reinterpret_cast<const unsigned char*>(&iList);
  const auto* storage = reinterpret_cast<const unsigned char*>(iList.Storage());
  return storage >= begin && storage < begin + sizeof(PtrList);
}

// Counts the calls of both comparators, since CompareSlotsByX goes through CompareByX. A test that
// reads it must set it to 0 first.
int g_compareCalls = 0;
int CompareByX(KVXPolyMPoint* iA, KVXPolyMPoint* iB) {
  ++g_compareCalls;
  const double a = iA->GetPosition().GetX(), b = iB->GetPosition().GetX();
  return a < b ? -1 : (a > b ? 1 : 0);
}
// Receives the addresses of two slots, as qsort passes them, not the entries themselves. Each slot
// holds a point pointer, so one dereference is needed before CompareByX can be used.
int CompareSlotsByX(const void* iA, const void* iB) {
  return CompareByX(*static_cast<KVXPolyMPoint* const*>(iA), *static_cast<KVXPolyMPoint* const*>(iB));
}

}  // namespace

// ---- Pointer lists: storage growth -----------------------------------------

TEST(KVXListPtr, SingleAppendsDoubleTheCapacityFromTheTenInsideSlots) {
  Pool pool;
  PtrList l;
  // The storage moves exactly when the size passes 10, 20, 40 and 80.
  const KVXPolyMPoint* const* previous = l.Storage();
  // Holds the size reached at each change of the storage address. The address is refreshed on
  // every pass, so one move is recorded once.
  std::vector<int> moves;
  for (int i = 1; i <= 81; ++i) {
    l.Append(&pool.p[i]);
    if (l.Storage() != previous) moves.push_back(i);
    previous = l.Storage();
    EXPECT_EQ(UsesInsideSlots(l), i <= 10) << i;
  }
  EXPECT_EQ(moves, (std::vector<int>{11, 21, 41, 81}));
  // Every entry must have survived the four moves, the earliest ones having been copied four
  // times.
  for (int i = 1; i <= 81; ++i) ASSERT_EQ(l[i], &pool.p[i]);
}

// The sum is 10 + 5 = 15, while doubling would have given 20. The address alone can't show which
// was taken, so the second half of the test measures the capacity through later moves.
TEST(KVXListPtr, AppendingAListGrowsToExactlyTheSum) {
  Pool pool;
  PtrList a, b;
  for (int i = 1; i <= 10; ++i) a.Append(&pool.p[i]);
  for (int i = 11; i <= 15; ++i) b.Append(&pool.p[i]);
  a.Append(b);
  ASSERT_EQ(a.Size(), 15);
  EXPECT_FALSE(UsesInsideSlots(a));
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(a[i], &pool.p[i]);
  // Capacity 15: the sixteenth entry doubles it to 30, the 31st to 60.
  std::vector<int> moves;
  const KVXPolyMPoint* const* previous = a.Storage();
  // With a capacity of 20 the first move would come at entry 21. Seeing it at 16 and then at 31
  // proves 15, then 30.
  for (int i = 16; i <= 31; ++i) {
    a.Append(&pool.p[i]);
    if (a.Storage() != previous) moves.push_back(i);
    previous = a.Storage();
  }
  EXPECT_EQ(moves, (std::vector<int>{16, 31}));
}

TEST(KVXListPtr, AppendingAListToItselfDoublesIt) {
  Pool pool;
  // 3 becomes 6 and stays inside. 10 becomes 20 and must leave the inside slots while they are
  // being read. 12 sits in a heap array of 20 and needs 24, so it moves from heap to heap.
  for (int n : {0, 3, 10, 12}) {
    SCOPED_TRACE(n);
    PtrList l;
    for (int i = 1; i <= n; ++i) l.Append(&pool.p[i]);
    // Source and target are the same object, so its size and storage change during the call. A
    // copy bounded by the live size would never end.
    l.Append(l);
    ASSERT_EQ(l.Size(), 2 * n);
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(l[i], &pool.p[i]);
      EXPECT_EQ(l[n + i], &pool.p[i]);
    }
  }
}

TEST(KVXListPtr, SizeGrowsToExactlyTheSizeWithNullEntries) {
  Pool pool;
  PtrList l;
  l.Append(&pool.p[1]);
  // Growing through Size fills the new positions with null and makes room for 25 entries, not the
  // 40 that doubling would reach.
  l.Size(25);
  ASSERT_EQ(l.Size(), 25);
  EXPECT_EQ(l[1], &pool.p[1]);
  for (int i = 2; i <= 25; ++i) EXPECT_EQ(l[i], nullptr);
  const KVXPolyMPoint* const* storage = l.Storage();
  l.Append(&pool.p[2]);  // capacity 25 is full: it doubles
  EXPECT_NE(l.Storage(), storage);
  // Shrinking cuts from the end: the entry just appended at position 26 goes, and positions 2 and
  // 3 are still null.
  l.Size(3);
  EXPECT_EQ(Entries(l), (std::vector<KVXPolyMPoint*>{&pool.p[1], nullptr, nullptr}));
}

TEST(KVXListPtr, ConstructionAndAssignmentCopyTheEntries) {
  Pool pool;
  KVXPolyMPoint* array[15];
  for (int i = 0; i < 15; ++i) array[i] = &pool.p[i];
  // 10 is the last size that fits inside and 11 the first that needs the heap. The copy must make
  // the same choice as its source.
  for (int n : {0, 4, 10, 11, 15}) {
    SCOPED_TRACE(n);
    const PtrList fromArray(array, n);
    EXPECT_EQ(Entries(fromArray), std::vector<KVXPolyMPoint*>(array, array + n));
    EXPECT_EQ(UsesInsideSlots(fromArray), n <= 10);
    const PtrList copy(fromArray);
    EXPECT_EQ(Entries(copy), Entries(fromArray));
    EXPECT_EQ(UsesInsideSlots(copy), n <= 10);
    // Two lists must not share an array, or an edit of one would show in the other.
    EXPECT_NE(copy.Storage(), fromArray.Storage());
  }
  // A bigger source replaces the storage, a smaller one keeps it.
  PtrList target(array, 3);
  // 15 entries can't fit in the 10 inside slots of target, so it moves to the heap. The 2 entries
  // of small then fit in that array, which is kept.
  const PtrList big(array, 15), small(array, 2);
  target = big;
  EXPECT_EQ(Entries(target), Entries(big));
  const KVXPolyMPoint* const* storage = target.Storage();
  target = small;
  EXPECT_EQ(Entries(target), Entries(small));
  EXPECT_EQ(target.Storage(), storage);
  // An assignment that cleared the target before reading the source would lose the entries here,
  // as both are one list.
  kvxtest::AssignToItself(target);
  EXPECT_EQ(Entries(target), Entries(small));
  // A constructor capacity above 10 starts on the heap.
  EXPECT_FALSE(UsesInsideSlots(PtrList(30)));
  EXPECT_TRUE(UsesInsideSlots(PtrList(10)));
}

// ---- Pointer lists: editing -------------------------------------------------

TEST(KVXListPtr, InsertAtPlacesTheEntryAtThePosition) {
  Pool pool;
  KVXPolyMPoint *a = &pool.p[1], *b = &pool.p[2], *c = &pool.p[3], *x = &pool.p[9];
  struct Case {
    std::vector<KVXPolyMPoint*> before;
    int pos;
    std::vector<KVXPolyMPoint*> after;
  };
  // Valid positions run from 1 to Size() + 1, so the only one for an empty list is 1.
  const Case cases[] = {
      {{}, 1, {x}},
      {{a, b, c}, 1, {x, a, b, c}},
      {{a, b, c}, 2, {a, x, b, c}},
      {{a, b, c}, 4, {a, b, c, x}},  // size + 1 appends
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pos);
    PtrList l = Make(k.before);
    l.InsertAt(k.pos, x);
    EXPECT_EQ(Entries(l), k.after);
  }
  // Inserting into a full list of 10 moves it to the heap.
  PtrList full;
  for (int i = 1; i <= 10; ++i) full.Append(&pool.p[i]);
  // Entries 5 to 10 shift up by one while the array is also being replaced, so p[5] lands at 6 and
  // p[10] at 11.
  full.InsertAt(5, x);
  ASSERT_EQ(full.Size(), 11);
  EXPECT_FALSE(UsesInsideSlots(full));
  EXPECT_EQ(full[5], x);
  EXPECT_EQ(full[6], &pool.p[5]);
  EXPECT_EQ(full[11], &pool.p[10]);
}

TEST(KVXListPtr, RemovalsKeepTheOrderOfTheRest) {
  Pool pool;
  KVXPolyMPoint *a = &pool.p[1], *b = &pool.p[2], *c = &pool.p[3], *d = &pool.p[4];
  // The entry a stands at positions 1 and 3, so the checks below show that RemoveValue takes out
  // only the first occurrence. It gives 0 when the entry is not in the list.
  PtrList l = Make({a, b, a, c});
  EXPECT_EQ(l.RemoveValue(d), 0);
  EXPECT_EQ(Entries(l), (std::vector<KVXPolyMPoint*>{a, b, a, c}));
  EXPECT_EQ(l.RemoveValue(a), 1);
  EXPECT_EQ(Entries(l), (std::vector<KVXPolyMPoint*>{b, a, c}));
  l.RemovePosition(2);
  EXPECT_EQ(Entries(l), (std::vector<KVXPolyMPoint*>{b, c}));

  // Nulls at the front, side by side and at the end: removing while stepping forward could skip
  // the second of two neighbours.
  PtrList withNulls = Make({nullptr, a, nullptr, nullptr, b, nullptr});
  EXPECT_EQ(withNulls.RemoveNulls(), 4);
  EXPECT_EQ(Entries(withNulls), (std::vector<KVXPolyMPoint*>{a, b}));
  EXPECT_EQ(withNulls.RemoveNulls(), 0);
}

TEST(KVXListPtr, RemoveDuplicatesKeepsFirstOccurrences) {
  Pool pool;
  KVXPolyMPoint *a = &pool.p[1], *b = &pool.p[2], *c = &pool.p[3];
  struct Case {
    std::vector<KVXPolyMPoint*> before, after, removed;
  };
  // The removed entries come in list order. In the first case positions 3 and 5 repeat earlier
  // entries, which gives a, b. Null counts as a value like the others: the first one stays and the
  // second is removed.
  const Case cases[] = {
      {{a, b, a, c, b}, {a, b, c}, {a, b}},
      {{a, b, a, a, c}, {a, b, c}, {a, a}},
      {{a, nullptr, nullptr, a}, {a, nullptr}, {nullptr, a}},
      {{}, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.before.size());
    PtrList l = Make(k.before);
    // Starts with an entry of its own to show that the removed ones are appended after it and
    // don't replace it.
    PtrList removed = Make({c});
    EXPECT_EQ(l.RemoveDuplicates(&removed), static_cast<int>(k.removed.size()));
    EXPECT_EQ(Entries(l), k.after);
    std::vector<KVXPolyMPoint*> expectedRemoved{c};
    expectedRemoved.insert(expectedRemoved.end(), k.removed.begin(), k.removed.end());
    EXPECT_EQ(Entries(removed), expectedRemoved);
    // The list of removed entries is optional. Without it the count and the result must be the
    // same.
    PtrList again = Make(k.before);
    EXPECT_EQ(again.RemoveDuplicates(), static_cast<int>(k.removed.size()));
    EXPECT_EQ(Entries(again), k.after);
  }
  // A long list (past the in-place search) against a direct computation.
  std::vector<KVXPolyMPoint*> longList, firsts, later;
  // 37 and 90 have no common factor, so the first 90 steps reach 90 different points. The other
  // 410 of the 500 entries are repeats.
  for (int i = 0; i < 500; ++i) longList.push_back(&pool.p[(i * 37) % 90]);
  // The first sight of a pointer goes to firsts and each further one to later, both in list order,
  // which is what RemoveDuplicates must give.
  for (KVXPolyMPoint* e : longList)
    (std::find(firsts.begin(), firsts.end(), e) == firsts.end() ? firsts : later).push_back(e);
  PtrList l = Make(longList), removed;
  EXPECT_EQ(l.RemoveDuplicates(&removed), static_cast<int>(later.size()));
  EXPECT_EQ(Entries(l), firsts);
  EXPECT_EQ(Entries(removed), later);
}

TEST(KVXListPtr, RemoveOfAListRemovesOneOccurrencePerEntry) {
  Pool pool;
  KVXPolyMPoint *a = &pool.p[1], *b = &pool.p[2], *c = &pool.p[3], *d = &pool.p[4];
  struct Case {
    std::vector<KVXPolyMPoint*> list, other, after;
  };
  // Each entry of other takes out at most one match. In the first case the two a's remove both
  // occurrences and d finds nothing, so 2 is returned. In the third the second a finds none left.
  const Case cases[] = {
      {{a, b, a, c}, {a, a, d}, {b, c}},
      {{a, b, a, c}, {a}, {b, a, c}},
      {{a, b, c}, {c, b, a, a}, {}},
      {{a, b}, {}, {a, b}},
  };
  for (const Case& k : cases) {
    PtrList l = Make(k.list);
    const PtrList other = Make(k.other);
    EXPECT_EQ(l.Remove(other), static_cast<int>(k.list.size() - k.after.size()));
    EXPECT_EQ(Entries(l), k.after);
  }
  // Removing a list from itself empties it and returns to the inside slots.
  PtrList self;
  for (int i = 1; i <= 15; ++i) self.Append(&pool.p[i]);
  // The list being walked is the one that shrinks, so a plain loop over its positions would skip
  // entries.
  EXPECT_EQ(self.Remove(self), 15);
  EXPECT_EQ(self.Size(), 0);
  EXPECT_TRUE(UsesInsideSlots(self));
}

TEST(KVXListPtr, RemoveAllFreesTheHeapArrayOnlyWhenAsked) {
  Pool pool;
  PtrList l;
  for (int i = 1; i <= 15; ++i) l.Append(&pool.p[i]);
  const KVXPolyMPoint* const* heap = l.Storage();
  l.RemoveAll(KVXCollec::KeepAllocation);
  EXPECT_EQ(l.Size(), 0);
  EXPECT_EQ(l.Storage(), heap);
  // Refilling to 15 entries fits in the array of 20 that was kept, so the address must not change.
  for (int i = 1; i <= 15; ++i) l.Append(&pool.p[i]);
  EXPECT_EQ(l.Storage(), heap);
  // An argument of 1 gives the heap array back, so the list returns to its inside slots.
  l.RemoveAll(1);
  EXPECT_EQ(l.Size(), 0);
  EXPECT_TRUE(UsesInsideSlots(l));
  // Removing entries one by one never gives the heap array back.
  for (int i = 1; i <= 15; ++i) l.Append(&pool.p[i]);
  while (l.Size()) l.RemovePosition(1);
  EXPECT_FALSE(UsesInsideSlots(l));
}

// ---- Pointer lists: queries -------------------------------------------------

TEST(KVXListPtr, LocateCountAndSwap) {
  Pool pool;
  KVXPolyMPoint *a = &pool.p[1], *b = &pool.p[2], *c = &pool.p[3];
  PtrList l = Make({a, a, b, a, c});
  struct Case {
    KVXPolyMPoint* entry;
    int start, expected;
  };
  // The start position is itself searched, as c from 5 would be found at 5 and a from 3 is found
  // at 4. A start of 0 searches from the beginning, and one past the end gives 0, the answer for
  // not found.
  const Case cases[] = {{a, 1, 1}, {a, 3, 4}, {a, 5, 0}, {c, 3, 5}, {b, 0, 3}, {c, 6, 0}, {nullptr, 1, 0}};
  for (const Case& k : cases) EXPECT_EQ(l.Locate(k.entry, k.start), k.expected) << k.start;
  EXPECT_EQ(l.NbOccur(a), 3);
  EXPECT_EQ(l.NbOccur(nullptr), 0);
  l.Swap(1, 5);
  EXPECT_EQ(Entries(l), (std::vector<KVXPolyMPoint*>{c, a, b, a, a}));
  KVXPolyMPoint* out[3] = {nullptr, nullptr, nullptr};
  // The C array counts from 0, so entry 3 lands in out[2].
  l.FillArray(out, 3);
  EXPECT_EQ(out[2], b);
  // All slots start null, so those past the five entries must still read null after the call.
  KVXPolyMPoint* wide[8] = {};
  l.FillArray(wide, 8);
  EXPECT_EQ(wide[4], a);
  EXPECT_EQ(wide[5], nullptr);
}

TEST(KVXListPtr, EqualityIntersectionAndCompare) {
  Pool pool;
  KVXPolyMPoint *a = &pool.p[1], *b = &pool.p[2], *c = &pool.p[3], *x = &pool.p[9];
  // ab and ab2 hold the same entries in separate storage. ba shows that order counts, and abc that
  // size does.
  const PtrList ab = Make({a, b}), ab2 = Make({a, b}), ba = Make({b, a}), abc = Make({a, b, c});
  EXPECT_TRUE(ab == ab);
  EXPECT_TRUE(ab == ab2);
  EXPECT_TRUE(ab != ba);
  EXPECT_TRUE(ab != abc);

  PtrList out = Make({x});
  // The result follows the order and the repeats of the first list: a, a, c. It is appended to
  // out, after x.
  PtrList::Intersection(Make({a, b, a, c}), Make({c, a}), out);
  EXPECT_EQ(Entries(out), (std::vector<KVXPolyMPoint*>{x, a, a, c}));
  PtrList same = Make({x});
  PtrList::Intersection(abc, abc, same);
  EXPECT_EQ(Entries(same), (std::vector<KVXPolyMPoint*>{x, a, b, c}));

  g_compareCalls = 0;
  EXPECT_EQ(PtrList::Compare(ab, abc, &CompareByX), -1);
  EXPECT_EQ(PtrList::Compare(abc, ab, &CompareByX), 1);
  EXPECT_EQ(PtrList::Compare(abc, abc, &CompareByX), 0);
  // Lists of different sizes are ordered by size, and a list against itself is equal at once, so
  // the comparator was not needed in those three calls.
  EXPECT_EQ(g_compareCalls, 0);
  EXPECT_EQ(PtrList::Compare(ab, ab2, &CompareByX), 0);
  // The first pair decides: x is 1 in ab and 2 in ba, which gives -1.
  EXPECT_EQ(PtrList::Compare(ab, ba, &CompareByX), -1);
  EXPECT_EQ(PtrList::Compare(ba, ab, &CompareByX), 1);
  EXPECT_EQ(PtrList::Compare_s(ab, ba, &CompareSlotsByX), -1);
  EXPECT_EQ(PtrList::Compare_s(ab, abc, &CompareSlotsByX), -1);
}

TEST(KVXListPtr, QuickSortOrdersByTheComparator) {
  Pool pool;
  // Ties (equal x at different addresses) are left in any order by qsort:
  // only the sequence of keys is checked.
  KVXPolyMPoint tie;
  tie.SetPosition(KVXMathPoint(5, 0, 0));
  std::vector<KVXPolyMPoint*> entries;
  // 23 and 60 have no common factor, so x takes each value from 0 to 59 once, out of order. The
  // added tie makes x = 5 occur twice, for 61 entries.
  for (int i = 0; i < 60; ++i) entries.push_back(&pool.p[(i * 23) % 60]);
  entries.push_back(&tie);
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form);
    PtrList l = Make(entries);
    if (form == 0)
      l.QuickSort(&CompareByX);
    else
      l.QuickSort_s(&CompareSlotsByX);
    ASSERT_EQ(l.Size(), 61);
    for (int i = 2; i <= l.Size(); ++i) EXPECT_LE(l[i - 1]->GetPosition().GetX(), l[i]->GetPosition().GetX());
    // Checking keys alone would miss a sort that wrote p[5] twice and lost its twin, so the
    // pointer itself is counted.
    EXPECT_EQ(l.NbOccur(&tie), 1);
  }
}

TEST(KVXListPtr, OutOfRangePositionsAreReportedAndChangeNothing) {
  Pool pool;
  KVXPolyMPoint *a = &pool.p[1], *b = &pool.p[2];
  PtrList l = Make({a, b});
  kvxtest::CountFatalErrors errors;
  // The cast selects the const operator[], and the next line uses the other one. Both must report
  // the position and give null.
  EXPECT_EQ(static_cast<const PtrList&>(l)[3], nullptr);
  EXPECT_EQ(l[0], nullptr);
  // Position 3 would append to these two entries, so 4 is the first one refused.
  l.InsertAt(4, a);
  l.RemovePosition(3);
  l.Swap(0, 1);
  EXPECT_EQ(errors.Texts(), (std::vector<std::string>{
                                "AssertionFailed:iPos > 0 && iPos <= _Size",
                                "AssertionFailed:iPos > 0 && iPos <= _Size",
                                "AssertionFailed:iPos >= 1 && iPos <= _Size+1",
                                "AssertionFailed:iPos > 0 && iPos <= _Size",
                                "AssertionFailed:iPos1 > 0 && iPos1 <= _Size && iPos2 > 0 && iPos2 <= _Size",
                            }));
  EXPECT_EQ(Entries(l), (std::vector<KVXPolyMPoint*>{a, b}));
}

// ---- Value lists ---------------------------------------------------------------

namespace {

// Number and x are given apart, so a test can move a point slightly while it stays at the same
// vertex.
KVXPolyMPoint VertexPoint(int iVertex, double iX) {
  KVXPolyMPoint p;
  p.SetVertex(iVertex);
  p.SetPosition(KVXMathPoint(iX, 0, 0));
  return p;
}

}  // namespace

TEST(KVXListVal, ListsOwnTheirCopies) {
  KVXListValKVXPolyMPoint original;
  for (int i = 1; i <= 5; ++i) original.Append(VertexPoint(i, i));
  KVXListValKVXPolyMPoint copy(original);
  KVXListValKVXPolyMPoint assigned;
  // Gives the target an element of its own, so the size of 5 below shows that assignment replaces
  // and does not append.
  assigned.Append(VertexPoint(99, 99));
  assigned = original;
  // Emptied before the copies are read: lists that shared elements with the original would fail
  // below.
  original.RemoveAll(1);
  EXPECT_EQ(original.Size(), 0);
  for (const KVXListValKVXPolyMPoint* l : {&copy, &assigned}) {
    ASSERT_EQ(l->Size(), 5);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ((*l)[i], VertexPoint(i, i));
  }
  // Changing an element of one list leaves the other as it was.
  copy[2].SetVertex(42);
  int v = 0;
  assigned[2].GetVertex(v);
  EXPECT_EQ(v, 2);
}

TEST(KVXListVal, EditsAndEquality) {
  KVXListValKVXPolyMPoint l;
  l.Append(VertexPoint(1, 1));
  l.Append(VertexPoint(3, 3));
  l.InsertAt(2, VertexPoint(2, 2));
  l.InsertAt(4, VertexPoint(4, 4));
  // The argument may refer to an element that the insertion shifts or moves, so its value must
  // survive that. The list becomes 1, 1, 2, 3, 4.
  l.InsertAt(1, l[1]);  // an element of the list itself
  ASSERT_EQ(l.Size(), 5);
  EXPECT_EQ(l[1], VertexPoint(1, 1));
  l.RemovePosition(1);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(l[i], VertexPoint(i, i));
  l.Append(l);
  EXPECT_EQ(l.Size(), 8);
  EXPECT_EQ(l[8], VertexPoint(4, 4));

  // Equality is the points' equality: positions within the 1e-6 squared distance.
  KVXListValKVXPolyMPoint a, b;
  a.Append(VertexPoint(1, 0.0));
  // 0.0009 squared is 8.1e-7, below the limit. The 0.0011 set further down gives 1.21e-6, above
  // it.
  b.Append(VertexPoint(1, 0.0009));
  EXPECT_TRUE(a == b);
  b[1].SetPosition(KVXMathPoint(0.0011, 0, 0));
  EXPECT_TRUE(a != b);
  // Puts the first elements back at equal positions, so that only the sizes differ in the last
  // check.
  b[1].SetPosition(KVXMathPoint(0, 0, 0));
  b.Append(VertexPoint(2, 0));
  EXPECT_TRUE(a != b);

  KVXListValKVXPolyMPointTopo topo;
  KVXPolyMPointTopo bar;
  // The two ends of a bar may be given in either order: (3, 7) and (7, 3) must compare equal, and
  // so must the lists that hold them.
  bar.SetBar(3, 7);
  topo.Append(bar);
  KVXListValKVXPolyMPointTopo reversed;
  bar.SetBar(7, 3);
  reversed.Append(bar);
  EXPECT_TRUE(topo == reversed);
}

TEST(KVXListVal, OutOfRangePositionsAreReportedAndChangeNothing) {
  KVXListValKVXPolyMPoint l;
  l.Append(VertexPoint(1, 1));
  kvxtest::CountFatalErrors errors;
  // Elements are values, so there is no null to give back. A bad position gives an element of
  // undefined type instead.
  EXPECT_EQ(l[2].GetType(), KVXPoly::eUndefined);
  // With one element, position 2 would append and 3 is the first one refused.
  l.InsertAt(3, VertexPoint(2, 2));
  l.RemovePosition(0);
  EXPECT_EQ(errors.Count(), 3);
  EXPECT_EQ(errors.Texts()[0], "AssertionFailed:iPos > 0 && iPos <= Size()");
  ASSERT_EQ(l.Size(), 1);
  EXPECT_EQ(l[1], VertexPoint(1, 1));
}
