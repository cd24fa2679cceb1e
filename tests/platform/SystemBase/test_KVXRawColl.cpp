/*
 * Checks the raw collections of ints, doubles and pointers with one set of typed tests, then the
 * list of int lists and the stable pointer sort. Positions start at 1, and 0 stands for "not
 * found". Value, Make and Codes translate between small int codes and the element type, so a test
 * can state expected contents as plain ints. Range errors are tested with a handler that throws
 * and with one that returns, because the collection must stay unchanged in both cases.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KVXListOfInt.h"
#include "KVXListPtrGMQVoidP.h"
#include "KVXRawCollPV.h"
#include "KVXRawColldouble.h"
#include "KVXRawCollint.h"
#include "KVXTestDiagnostics.h"

namespace {

// Must match the text reported by the bound assertion character for character, since it is
// compared whole.
constexpr const char* kBoundText = "AssertionFailed:iPos > 0 && iPos <= Size()";

// Distinct, non-zero element values for each collection type.
template <class Coll>
auto Value(int i) {
  using T = std::remove_reference_t<decltype(std::declval<Coll&>()[1])>;
  // Pointers are made up from the code (0 gives 16, 1 gives 32), so none is null; they are
  // compared but must not be dereferenced. For doubles, odd codes get a half (1 gives 1.5), which
  // a detour through int would lose, while for ints the half is cut to 0.
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(16 * i + 16));
  else
    return static_cast<T>(i) + static_cast<T>(i % 2 ? 0.5 : 0);
}

// Appends one by one, so the storage may have spare room; tests that need full storage copy the
// result.
template <class Coll>
Coll Make(std::initializer_list<int> iValues) {
  Coll c;
  for (int v : iValues) c.Append(Value<Coll>(v));
  return c;
}

template <class Coll>
std::vector<int> Codes(const Coll& iColl) {
  // Maps the elements back to the ints they were made from (-1 when none).
  std::vector<int> out;
  for (int pos = 1; pos <= iColl.Size(); ++pos) {
    int code = -1;
    // Only codes 0 to 63 are tried, so test values must stay in that range to be recognised.
    for (int i = 0; i < 64; ++i)
      if (iColl[pos] == Value<Coll>(i)) code = i;
    out.push_back(code);
  }
  return out;
}

template <class Coll>
class KVXRawCollTest : public testing::Test {};
using Collections = testing::Types<KVXRawCollint, KVXRawColldouble, KVXRawCollPV>;
TYPED_TEST_SUITE(KVXRawCollTest, Collections);

TYPED_TEST(KVXRawCollTest, PositionsStartAtOneAndSizeResizes) {
  TypeParam c(50);  // a capacity, not a size
  EXPECT_EQ(c.Size(), 0);
  // The data pointer is null while the collection is empty, even after a capacity was asked for.
  EXPECT_EQ(c.Data(), nullptr);
  c.Size(3);
  ASSERT_EQ(c.Size(), 3);
  for (int pos = 1; pos <= 3; ++pos) EXPECT_EQ(c[pos], decltype(Value<TypeParam>(0))()) << "new elements are zero";
  c[1] = Value<TypeParam>(7);
  c[3] = Value<TypeParam>(9);
  EXPECT_EQ(c.Data()[0], Value<TypeParam>(7)) << "position 1 is the first stored element";
  EXPECT_EQ(c.Data()[2], Value<TypeParam>(9));
  c.Size(1);
  EXPECT_EQ(Codes(c), (std::vector<int>{7}));
  // A negative size is taken as zero.
  c.Size(-4);
  EXPECT_EQ(c.Size(), 0);
}

TYPED_TEST(KVXRawCollTest, AppendValueAndCollection) {
  TypeParam c;
  // Append returns the position of the new element, counted from 1.
  EXPECT_EQ(c.Append(Value<TypeParam>(1)), 1);
  EXPECT_EQ(c.Append(Value<TypeParam>(2)), 2);
  const TypeParam other = Make<TypeParam>({3, 4});
  c.Append(other);
  EXPECT_EQ(Codes(c), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Codes(other), (std::vector<int>{3, 4}));
  c.Append(TypeParam());
  EXPECT_EQ(c.Size(), 4);
}

TYPED_TEST(KVXRawCollTest, AppendToItselfDoublesIt) {
  // Built from a list, so the storage is full: appending to itself must
  // reallocate while it reads from itself.
  for (int n : {0, 1, 5, 300}) {
    SCOPED_TRACE(n);
    TypeParam c;
    // The codes repeat after 50, so equal values occur in the longer runs and the check below goes
    // by position.
    for (int i = 0; i < n; ++i) c.Append(Value<TypeParam>(i % 50));
    TypeParam full(c);
    full.Append(full);
    ASSERT_EQ(full.Size(), 2 * n);
    // Both halves must equal the original: for n = 5, positions 1 to 5 and 6 to 10 hold the same
    // five values.
    for (int i = 1; i <= n; ++i) {
      ASSERT_EQ(full[i], c[i]);
      ASSERT_EQ(full[n + i], c[i]);
    }
  }
}

TYPED_TEST(KVXRawCollTest, InsertAtRemovePositionRemoveValue) {
  struct Case {
    const char* what;
    int pos;
    std::vector<int> expected;
  } inserts[] = {{"front", 1, {9, 1, 2, 3}}, {"middle", 2, {1, 9, 2, 3}}, {"end (Size + 1)", 4, {1, 2, 3, 9}}};
  for (const Case& k : inserts) {
    SCOPED_TRACE(k.what);
    TypeParam c = Make<TypeParam>({1, 2, 3});
    // Position Size() + 1 is allowed here and appends; for removal the last valid position is
    // Size().
    c.InsertAt(k.pos, Value<TypeParam>(9));
    EXPECT_EQ(Codes(c), k.expected);
  }
  Case removals[] = {{"first", 1, {2, 3}}, {"middle", 2, {1, 3}}, {"last", 3, {1, 2}}};
  for (const Case& k : removals) {
    SCOPED_TRACE(k.what);
    TypeParam c = Make<TypeParam>({1, 2, 3});
    c.RemovePosition(k.pos);
    EXPECT_EQ(Codes(c), k.expected);
  }
  TypeParam c = Make<TypeParam>({4, 5, 4, 6});
  // RemoveValue returns the position the element had, or 0 when there is none. In {4, 5, 4, 6} the
  // first 4 is at 1; after that the other one is at 2.
  EXPECT_EQ(c.RemoveValue(Value<TypeParam>(4)), 1);
  EXPECT_EQ(Codes(c), (std::vector<int>{5, 4, 6})) << "only the first match goes";
  EXPECT_EQ(c.RemoveValue(Value<TypeParam>(4)), 2);
  EXPECT_EQ(c.RemoveValue(Value<TypeParam>(4)), 0);
  EXPECT_EQ(Codes(c), (std::vector<int>{5, 6}));
}

TYPED_TEST(KVXRawCollTest, LocateFromAStart) {
  const TypeParam c = Make<TypeParam>({5, 7, 5, 9});
  // The start position is included in the search: 5 from 3 gives 3. A start below 1 counts as 1,
  // and one beyond the size finds nothing.
  struct Case {
    int value, start, expected;
  } cases[] = {{5, 1, 1}, {5, 2, 3}, {5, 3, 3}, {5, 4, 0}, {9, 4, 4}, {9, 5, 0},
               {5, 0, 1}, {5, -3, 1}, {7, 100, 0}, {8, 1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "value " << k.value << " from " << k.start);
    EXPECT_EQ(c.Locate(Value<TypeParam>(k.value), k.start), k.expected);
  }
  EXPECT_EQ(c.Locate(Value<TypeParam>(9)), 4) << "default start is 1";
  EXPECT_EQ(TypeParam().Locate(Value<TypeParam>(5)), 0);
}

TYPED_TEST(KVXRawCollTest, RemoveAllEmptiesAndTheCollectionStaysUsable) {
  // Both argument values must leave an empty collection with no data pointer that can be filled
  // again.
  for (int how : {0, 1}) {
    SCOPED_TRACE(how);
    TypeParam c = Make<TypeParam>({1, 2, 3});
    c.RemoveAll(how);
    EXPECT_EQ(c.Size(), 0);
    EXPECT_EQ(c.Data(), nullptr);
    EXPECT_EQ(c.Append(Value<TypeParam>(4)), 1);
    EXPECT_EQ(Codes(c), (std::vector<int>{4}));
  }
  TypeParam c = Make<TypeParam>({1});
  c.RemoveAll(KVXCollec::FreeAllocation);
  EXPECT_EQ(c.Size(), 0);
}

TYPED_TEST(KVXRawCollTest, EqualityComparesSizesThenElementsInOrder) {
  struct Case {
    std::initializer_list<int> a, b;
    bool equal;
  } cases[] = {{{}, {}, true},         {{1, 2}, {1, 2}, true},   {{1, 2}, {2, 1}, false},
               {{1, 2}, {1, 2, 3}, false}, {{1, 2, 3}, {1, 2}, false}, {{}, {1}, false}};
  for (const Case& k : cases) {
    const TypeParam a = Make<TypeParam>(k.a), b = Make<TypeParam>(k.b);
    EXPECT_EQ(a == b, k.equal);
    EXPECT_EQ(a != b, !k.equal);
  }
  const TypeParam self = Make<TypeParam>({3, 1});
  EXPECT_TRUE(self == self);
}

TYPED_TEST(KVXRawCollTest, OutOfRangeAccessAssertsAndThrowsUnderTheTestHandler) {
  TypeParam c = Make<TypeParam>({1, 2, 3});
  const TypeParam& constC = c;
  // Declared before the throwing handler, so it is destroyed after it and the handlers are put
  // back in reverse order.
  kvxtest::CountFatalErrors quiet;  // keeps the assertion lines out of the log
  kvxtest::ThrowOnFatalError throwing;
  for (int pos : {0, -1, 4, 1000}) {
    SCOPED_TRACE(pos);
    try {
      (void)c[pos];
      ADD_FAILURE() << "no fatal error";
    } catch (const kvxtest::FatalErrorException& e) {
      EXPECT_STREQ(e.what(), kBoundText);
      // The place reported is the shared collection header, where the check stands, and not the
      // caller's file.
      EXPECT_NE(e.File().find("KVXRawColl.h"), std::string::npos) << e.File();
      EXPECT_GT(e.Line(), 0);
    }
    EXPECT_THROW((void)constC[pos], kvxtest::FatalErrorException);
    EXPECT_THROW(c.RemovePosition(pos), kvxtest::FatalErrorException);
  }
  EXPECT_THROW(c.InsertAt(0, Value<TypeParam>(9)), kvxtest::FatalErrorException);
  // With three elements, 4 is still a valid place to insert, so 5 is the first position refused.
  EXPECT_THROW(c.InsertAt(5, Value<TypeParam>(9)), kvxtest::FatalErrorException);
  // The failed calls must throw before they move or drop an element.
  EXPECT_EQ(Codes(c), (std::vector<int>{1, 2, 3}));
}

TYPED_TEST(KVXRawCollTest, OutOfRangeAccessUnderTheDefaultHandlerTouchesNothing) {
  // As in a host: the fatal error returns and the call goes on. The access then
  // works on a scratch element; under AddressSanitizer any touch of the memory
  // around the storage would stop the test.
  // A copy has exactly the room of its elements: a stray write lands in the
  // allocator's red zone.
  const TypeParam made = Make<TypeParam>({1, 2, 3});
  TypeParam c(made);
  const TypeParam& constC = c;
  const long before = KVXGetFatalErrorCount();
  kvxtest::CountFatalErrors errors;
  c[0] = Value<TypeParam>(9);
  c[4] = Value<TypeParam>(9);
  c[-1] = Value<TypeParam>(9);
  // The three writes above went to the scratch element. This read is a bad access too, so it
  // clears that element first and adds one to the error count.
  EXPECT_EQ(c[4], decltype(Value<TypeParam>(0))()) << "the scratch element is cleared on each bad access";
  EXPECT_EQ(constC[0], decltype(Value<TypeParam>(0))());
  c.RemovePosition(0);
  c.RemovePosition(4);
  c.InsertAt(0, Value<TypeParam>(9));
  c.InsertAt(5, Value<TypeParam>(9));
  EXPECT_EQ(Codes(c), (std::vector<int>{1, 2, 3}));
  // Nine bad calls: three writes, two reads and two removals report the element bound, then two
  // insertions report the wider bound with Size() + 1. This explains the split at index 7 below.
  ASSERT_EQ(errors.Count(), 9);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(errors.Texts()[i], kBoundText);
  EXPECT_EQ(errors.Texts()[7], "AssertionFailed:iPos > 0 && iPos <= Size() + 1");
  EXPECT_EQ(KVXGetFatalErrorCount() - before, 9);
  EXPECT_NE(errors.Output().find(std::string(kBoundText) + " ("), std::string::npos) << errors.Output();
}

TEST(KVXListOfInt, ListsOfIntListsAreOwnedThroughThePointerList) {
  KVXListPtrKVXListOfInt lists;
  for (int n = 0; n < 3; ++n) {
    auto* list = new KVXListOfInt;
    // List n holds 10n to 10n + n: {0}, {10, 11}, {20, 21, 22}. Position 2 of the outer list is
    // therefore {10, 11}.
    for (int i = 0; i <= n; ++i) list->Append(10 * n + i);
    lists.Append(list);
  }
  lists.Append(new KVXListOfInt(KVXRawCollint{7, 8}));
  ASSERT_EQ(lists.Size(), 4);
  EXPECT_EQ(*static_cast<KVXListOfInt*>(lists[2]), (KVXRawCollint{10, 11}));
  EXPECT_EQ(*static_cast<KVXListOfInt*>(lists[4]), (KVXRawCollint{7, 8}));
  EXPECT_EQ(lists.Locate(lists[3]), 3);
  // The outer list holds untyped pointers, so each is cast back to its real type for its
  // destructor to run. The list is emptied afterwards so that no dangling pointers stay in it.
  for (void* p : lists) delete static_cast<KVXListOfInt*>(p);
  lists.RemoveAll(1);
  EXPECT_EQ(lists.Size(), 0);
}

}  // namespace

// Pointers that compare equal keep their order, whatever their addresses.
TEST(KVXRawCollPVSort, QuickSortKeepsTiesInListOrder) {
  struct Item {
    int key;
    int id;
  };
  std::vector<Item> items;
  // The keys cycle through 0, 2, 4, 1, 3, so each of the five occurs 40 times and ties are
  // plentiful. The vector is filled before addresses are taken, because growth would move the
  // items.
  for (int i = 0; i < 200; ++i) items.push_back({(i * 7) % 5, i});
  KVXRawCollPV list;
  // Appended from last to first, so addresses fall along the list; breaking ties by rising address
  // would give the opposite order and fail below.
  for (int i = 199; i >= 0; --i) list.Append(&items[static_cast<std::size_t>(i)]);
  list.QuickSort([](const void* a, const void* b) {
    const int ka = static_cast<const Item*>(a)->key, kb = static_cast<const Item*>(b)->key;
    // A negative result puts a before b, and 0 marks a tie whose list order must be kept.
    return ka > kb ? -1 : (ka < kb ? 1 : 0);  // decreasing key
  });
  ASSERT_EQ(list.Size(), 200);
  for (int i = 2; i <= list.Size(); ++i) {
    const Item* p = static_cast<const Item*>(list[i - 1]);
    const Item* q = static_cast<const Item*>(list[i]);
    ASSERT_GE(p->key, q->key);
    if (p->key == q->key) {
      EXPECT_GT(p->id, q->id) << i;  // appended in decreasing id
    }
  }
  list.QuickSort(nullptr);  // no comparison: nothing moves
  // The largest key, 4, is still in front from the sort before.
  EXPECT_EQ(static_cast<const Item*>(list[1])->key, 4);
}
