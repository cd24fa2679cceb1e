/*
 * Checks the message catalog: which texts BuildMessage gives for a catalog and key, and how
 * parameters are put into them. A known key answers the caller's default until SetMessageText
 * supplies a text, and again after ClearMessageTexts. The supplied texts are shared by all callers
 * in the process, so each test clears them around itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "KVXMsgCatalog.h"

namespace {

constexpr const char* kCatalog = "KVXPolyhedralOperators";

// Clears on entry and on exit, so a test neither sees earlier texts nor leaves its own behind,
// even when an ASSERT returns early.
struct ClearTexts {
  ClearTexts() { KVXMsgCatalog::ClearMessageTexts(); }
  ~ClearTexts() { KVXMsgCatalog::ClearMessageTexts(); }
};

TEST(KVXMsgCatalog, KnownKeysAnswerTheDefaultUntilTheApplicationSuppliesATextUnknownOnesNeverTakeOne) {
  ClearTexts clear;
  const KVXUnicodeString fallback("fallback");
  EXPECT_EQ(
      KVXMsgCatalog::BuildMessage(kCatalog, "BooleanOperators.Error.Memory", nullptr, 0, KVXUnicodeString(), nullptr),
      KVXUnicodeString(""));
  EXPECT_EQ(KVXMsgCatalog::BuildMessage(kCatalog, "BooleanOperators.Error.Memory", nullptr, 0, fallback, nullptr),
            fallback);

  ASSERT_TRUE(KVXMsgCatalog::SetMessageText(kCatalog, "BooleanOperators.Error.Memory", "Out of memory"));
  EXPECT_EQ(KVXMsgCatalog::BuildMessage(kCatalog, "BooleanOperators.Error.Memory", nullptr, 0, fallback, nullptr),
            KVXUnicodeString("Out of memory"));

  // A wrong or null catalog or key is refused by SetMessageText, and BuildMessage still answers
  // the fallback for it.
  struct Case {
    const char* catalog;
    const char* key;
  } refused[] = {{kCatalog, "BooleanOperators.Error.Unknown"},
                 {"OtherCatalog", "BooleanOperators.Error.Memory"},
                 {nullptr, "BooleanOperators.Error.Memory"},
                 {kCatalog, nullptr}};
  for (const Case& c : refused) {
    SCOPED_TRACE(std::string(c.catalog ? c.catalog : "(null)") + " / " + (c.key ? c.key : "(null)"));
    EXPECT_FALSE(KVXMsgCatalog::SetMessageText(c.catalog, c.key, "text"));
    EXPECT_EQ(KVXMsgCatalog::BuildMessage(c.catalog, c.key, nullptr, 0, fallback, nullptr), fallback);
  }

  KVXMsgCatalog::ClearMessageTexts();
  EXPECT_EQ(KVXMsgCatalog::BuildMessage(kCatalog, "BooleanOperators.Error.Memory", nullptr, 0, fallback, nullptr),
            fallback);
}

TEST(KVXMsgCatalog, ParametersReplaceTheirMarkersOnly) {
  ClearTexts clear;
  ASSERT_TRUE(KVXMsgCatalog::SetMessageText(kCatalog, "BooleanOperators.Error.Partition", "/P2 then /P1, not /P3 /"));
  // Markers count from one, the array from zero: /P1 takes parameters[0], "one", and /P2 takes
  // "two". With two parameters, /P3 has no match and stays in the text, as does the lone slash.
  const KVXUnicodeString parameters[2] = {"one", "two"};
  EXPECT_EQ(KVXMsgCatalog::BuildMessage(kCatalog, "BooleanOperators.Error.Partition", parameters, 2, KVXUnicodeString(),
                                        nullptr),
            KVXUnicodeString("two then one, not /P3 /"));
  // Without parameters the text stands as it is.
  EXPECT_EQ(KVXMsgCatalog::BuildMessage(kCatalog, "BooleanOperators.Error.Partition", nullptr, 0, KVXUnicodeString(),
                                        nullptr),
            KVXUnicodeString("/P2 then /P1, not /P3 /"));
}

}  // namespace
