/*
 * Checks how an error object folds three identifiers, one for each operand and one for the
 * operator, into the one that GetID returns, and how that one selects a message text. An operand
 * holds 0, 3 when open or 7 when bad; adding 1 for the first operand, 2 for the second or 3 for
 * both gives 4 to 6 and 8 to 10, and the constructor takes the reverse step. The texts sit in a
 * static catalogue, so tests that read them fill or clear it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "KVXMsgCatalog.h"
#include "KVXPolyBooleanError.h"

namespace {

// Texts for every key, so that an identifier's text names its key.
struct CatalogueTexts {
  CatalogueTexts() {
    // The range covers the identifiers that have a key in kIdCases; those without one are skipped.
    // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
    // constructor does not allow.
    for (int id = 0; id <= 10; ++id) {
      const char* key = KVXPolyBooleanError::GetMessageKey(id);
      if (!key) continue;
      EXPECT_TRUE(KVXMsgCatalog::SetMessageText("KVXPolyhedralOperators", key,
                                                KVXUnicodeString(std::string("text of ") + key)));
    }
  }
  // The catalogue outlives this object, so its texts are cleared here to keep them from later
  // tests.
  ~CatalogueTexts() { KVXMsgCatalog::ClearMessageTexts(); }
};

struct IdCase {
  int operand0, operand1, operatorID;
  int expectedID;
  const char* expectedKey;  // null: empty text
};

// Operand identifiers 0, 3 (open), 7 (bad) against each other and the
// operator's: open beats the operator, bad beats open, a bad second operand
// beats everything but a bad first one.
constexpr IdCase kIdCases[] = {
    {0, 0, 0, 0, "BooleanOperators.Error.NoError"},
    {0, 0, 2, 2, "BooleanOperators.Error.Partition"},
    {0, 0, 1, 1, "BooleanOperators.Error.Memory"},
    {3, 0, 2, 4, "BooleanOperators.Error.FirstOperandOpen"},
    {0, 3, 2, 5, "BooleanOperators.Error.SecondOperandOpen"},
    {3, 3, 0, 6, "BooleanOperators.Error.BothOperandsOpen"},
    {7, 0, 0, 8, "BooleanOperators.Error.FirstOperandBad"},
    {7, 3, 0, 8, "BooleanOperators.Error.FirstOperandBad"},
    {0, 7, 1, 9, "BooleanOperators.Error.SecondOperandBad"},
    {3, 7, 0, 9, "BooleanOperators.Error.SecondOperandBad"},
    {7, 7, 2, 10, "BooleanOperators.Error.BothOperandsBad"},
    {0, 0, 3, 3, nullptr},
    {0, 0, 7, 7, nullptr},
    {0, 0, 11, 11, nullptr},
    {0, 0, -1, -1, nullptr},
};

// With operands 3 and 7 the bad second one wins, giving 7 + 2 = 9, and the open first one leaves
// no trace in the result. With both operands at 0 the operator's identifier passes unchanged, even
// 11 or -1, which have no text.
TEST(KVXPolyBooleanError, CombinedIdentifierAndItsCatalogueText) {
  CatalogueTexts texts;
  for (const IdCase& c : kIdCases) {
    SCOPED_TRACE(std::to_string(c.operand0) + " " + std::to_string(c.operand1) + " " + std::to_string(c.operatorID));
    KVXPolyBooleanError error;
    error.SetOperandErrorID(0, c.operand0);
    error.SetOperandErrorID(1, c.operand1);
    error.SetOperatorErrorID(c.operatorID);
    EXPECT_EQ(error.GetID(), c.expectedID);
    const std::string expected = c.expectedKey ? std::string("text of ") + c.expectedKey : std::string();
    EXPECT_EQ(error.GetNLSMessage().ConvertToUTF8(), expected);
  }
}

TEST(KVXPolyBooleanError, TextsAreEmptyUntilTheApplicationSuppliesThem) {
  // Clearing makes the outcome independent of earlier tests. Identifier 9 does have a key, so the
  // empty string is due to the empty catalogue.
  KVXMsgCatalog::ClearMessageTexts();
  KVXPolyBooleanError error(9);
  EXPECT_EQ(error.GetID(), 9);
  EXPECT_EQ(error.GetNLSMessage().ConvertToUTF8(), "");
}

TEST(KVXPolyBooleanError, ConstructorIdentifiersMarkTheOperands) {
  struct Case {
    int id, operand0, operand1;
  } cases[] = {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 3, 0},  {5, 0, 3}, {6, 3, 3},
               {7, 0, 0}, {8, 7, 0}, {9, 0, 7}, {10, 7, 7}, {42, 0, 0}};
  // Identifier 6 sets both operands to 3, which GetID folds back into 6. Identifiers such as 3, 7
  // and 42 point to no particular operand, so both operand values stay 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const KVXPolyBooleanError error(c.id);
    EXPECT_EQ(error.GetOperatorErrorID(), c.id);
    EXPECT_EQ(error.GetOperandErrorID(0), c.operand0);
    EXPECT_EQ(error.GetOperandErrorID(1), c.operand1);
    // Every identifier comes back as given, 3 and 7 included.
    EXPECT_EQ(error.GetID(), c.id);
  }
  // An operand index other than 0 or 1 is ignored.
  KVXPolyBooleanError error;
  error.SetOperandErrorID(2, 3);
  EXPECT_EQ(error.GetOperandErrorID(2), 0);
  EXPECT_EQ(error.GetID(), 0);
}

TEST(KVXPolyBooleanError, CopiesCarryTheIdentifiersAndAReferenceOfTheirOwn) {
  KVXPolyBooleanError* original = new KVXPolyBooleanError(2);
  original->SetOperandErrorID(1, 7);
  // The count is now 2, so a copy that took over the count would not show the 1 expected below.
  original->AddRef();
  KVXPolyBooleanError* copy = new KVXPolyBooleanError(*original);
  EXPECT_EQ(copy->GetRefCount(), 1u);
  // The second operand's 7 outranks the operator's 2 and gives 9, while the 2 itself is still
  // stored.
  EXPECT_EQ(copy->GetID(), 9);
  EXPECT_EQ(copy->GetOperatorErrorID(), 2);

  KVXPolyBooleanError assigned;
  assigned = *original;
  EXPECT_EQ(assigned.GetID(), 9);
  KVXPolyBooleanError moved(std::move(assigned));
  EXPECT_EQ(moved.GetOperandErrorID(1), 7);
  EXPECT_EQ(moved.GetRefCount(), 1u);

  // Release returns the references that remain: the copy had its own single one, and the original
  // needs two calls to reach 0.
  EXPECT_EQ(copy->Release(), 0u);
  EXPECT_EQ(original->Release(), 1u);
  EXPECT_EQ(original->Release(), 0u);
}

TEST(KVXPolyBooleanError, ClassIdentity) {
  const KVXPolyBooleanError error;
  EXPECT_STREQ(KVXPolyBooleanError::ClassName(), "KVXPolyBooleanError");
  EXPECT_STREQ(KVXPolyBooleanError::ClassId(), "KVXPolyBooleanError");
  EXPECT_STREQ(error.IsA(), "KVXPolyBooleanError");
  EXPECT_TRUE(error.IsAKindOf("KVXPolyBooleanError"));
  // The name of an ancestor is accepted as well as the class's own; an unrelated class name is
  // not.
  EXPECT_TRUE(error.IsAKindOf("KVXBaseUnknown"));
  EXPECT_FALSE(error.IsAKindOf("KVXPolyMCurve"));
  EXPECT_EQ(error.GetMetaObject(), KVXPolyBooleanError::MetaObject());
  EXPECT_STREQ(KVXPolyBooleanError::MetaObject()->GetFramework(), "PolyhedralOperators");
  // The factory function yields null although the class has a default constructor, so instances
  // have to be constructed directly.
  EXPECT_EQ(KVXPolyBooleanError::CreateItself(), nullptr);
}

}  // namespace
