/*
 * Checks how a fatal error is formatted, counted and passed to the installed handler, how the
 * assertion macros feed it, and two small helpers, the environment lookup and the result codes. An
 * error writes one line to the diagnostic stream, raises a running count and calls the current
 * handler. The handler is shared state, so a test that replaces it puts the previous one back, by
 * hand or through a scoped helper.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KVXFatalError.h"
#include "KVXGetEnv.h"
#include "KVXResult.h"
#include "KVXTestDiagnostics.h"

namespace {

TEST(KVXFatalError, TextArgumentsFileAndLineGoToTheDiagnosticStream) {
  // Null arguments are skipped without leaving a gap: "one", null, "three" prints "Broken one
  // three". A null text prints as nothing and a null file as "?", which gives " (?:-1)" for the
  // last case.
  struct Case {
    const char *text, *arg1, *arg2, *arg3, *file;
    int line;
    const char* expected;
  } cases[] = {
      {"AssertionFailed:x > 0", nullptr, nullptr, nullptr, "a.cpp", 12, "AssertionFailed:x > 0 (a.cpp:12)\n"},
      {"Broken", "one", nullptr, "three", "dir/b.h", 7, "Broken one three (dir/b.h:7)\n"},
      {"Broken", "one", "two", "three", "c.cpp", 0, "Broken one two three (c.cpp:0)\n"},
      {nullptr, nullptr, nullptr, nullptr, nullptr, -1, " (?:-1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    kvxtest::CaptureOutput capture;
    std::vector<std::string> seen;
    KVXFatalErrorHandler previous = KVXSetFatalErrorHandler([&](const char* iText, const char* iFile, int iLine) {
      seen.push_back(std::string(iText ? iText : "<null>") + "|" + (iFile ? iFile : "<null>") + "|" +
                     std::to_string(iLine));
    });
    // The count runs on across errors, so the test compares a difference and not an absolute
    // value.
    const long before = KVXGetFatalErrorCount();
    KVXFatalError(c.text, c.arg1, c.arg2, c.arg3, c.file, c.line);
    // Restored before the checks: the lambda refers to the local vector, and a failing ASSERT
    // returns early, which would otherwise leave a handler pointing at a dead object.
    KVXSetFatalErrorHandler(std::move(previous));
    EXPECT_EQ(capture.Text(), c.expected);
    EXPECT_EQ(KVXGetFatalErrorCount() - before, 1);
    ASSERT_EQ(seen.size(), 1u);
    // The handler gets the bare text and the raw null pointers; the joined arguments and the "?"
    // appear in the printed line instead.
    EXPECT_EQ(seen[0], std::string(c.text ? c.text : "<null>") + "|" + (c.file ? c.file : "<null>") + "|" +
                           std::to_string(c.line));
  }
}

TEST(KVXFatalError, AssertEvaluatesOnceAndReportsOnlyOnFailure) {
  kvxtest::CountFatalErrors errors;
  int i = 0;
  EXPECT_TRUE(KVX_ASSERT(++i == 1));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(errors.Count(), 0);
  // The increment shows single evaluation: i goes from 1 to 2, the test 2 == 7 fails, and a second
  // evaluation for the report would leave 3.
  EXPECT_FALSE(KVX_ASSERT(++i == 7));
  EXPECT_EQ(i, 2);
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.Last(), "AssertionFailed:++i == 7");
  EXPECT_NE(errors.Output().find("AssertionFailed:++i == 7 ("), std::string::npos);
  EXPECT_NE(errors.Output().find("test_KVXFatalError.cpp:"), std::string::npos) << errors.Output();
}

TEST(KVXFatalError, AssertWithATextReportsThatTextInPlaceOfTheExpression) {
  kvxtest::CountFatalErrors errors;
  int i = 0;
  EXPECT_TRUE(KVX_ASSERT_TEXT(++i == 1, "count == 1"));
  EXPECT_EQ(errors.Count(), 0);
  EXPECT_FALSE(KVX_ASSERT_TEXT(++i == 7, "numBars == barVertices1.Size()"));
  EXPECT_EQ(i, 2);
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.Last(), "AssertionFailed:numBars == barVertices1.Size()");
  EXPECT_NE(errors.Output().find("AssertionFailed:numBars == barVertices1.Size() ("), std::string::npos);
}

TEST(KVXFatalError, HandlersNestAndTheDefaultReturns) {
  kvxtest::CaptureOutput quiet;
  {
    kvxtest::CountFatalErrors outer;
    {
      // Installed on top of the counting handler, which therefore does not see this error; that is
      // why the outer count below is 1 and not 2.
      kvxtest::ThrowOnFatalError throwing;
      EXPECT_THROW(static_cast<void>(KVX_ASSERT(false)), kvxtest::FatalErrorException);
    }
    EXPECT_NO_THROW(static_cast<void>(KVX_ASSERT(false))) << "the counting handler is back";
    EXPECT_EQ(outer.Count(), 1);
  }
  // An empty handler is the default one, which returns.
  KVXFatalErrorHandler previous = KVXSetFatalErrorHandler(nullptr);
  const long before = KVXGetFatalErrorCount();
  EXPECT_FALSE(KVX_ASSERT(1 + 1 == 3));
  EXPECT_EQ(KVXGetFatalErrorCount() - before, 1);
  KVXSetFatalErrorHandler(std::move(previous));
}

TEST(KVXGetEnv, SetUnsetAndNullName) {
  ASSERT_EQ(setenv("KVX_TEST_GETENV_VARIABLE", "on", 1), 0);
  ASSERT_NE(KVXGetEnv("KVX_TEST_GETENV_VARIABLE"), nullptr);
  EXPECT_STREQ(KVXGetEnv("KVX_TEST_GETENV_VARIABLE"), "on");
  unsetenv("KVX_TEST_GETENV_VARIABLE");
  EXPECT_EQ(KVXGetEnv("KVX_TEST_GETENV_VARIABLE"), nullptr);
  EXPECT_EQ(KVXGetEnv(nullptr), nullptr);
}

TEST(KVXResult, FailureCodesAreNegativeAndSuccessesAreNot) {
  struct Case {
    KVXResult code;
    // Compared as unsigned 32-bit patterns, because the failure codes have the top bit set and are
    // negative as signed values.
    std::uint32_t bits;
    bool failed;
  } cases[] = {{KVX_S_OK, 0u, false},
               {KVX_S_FALSE, 1u, false},
               {KVX_E_FAIL, 0x80004005u, true},
               {KVX_E_OUTOFMEMORY, 0x8007000Eu, true},
               {KVX_E_POINTER, 0x80004003u, true},
               {KVX_E_INVALIDARG, 0x80070057u, true},
               {KVX_E_UNEXPECTED, 0x8000FFFFu, true},
               {KVX_E_NOTIMPL, 0x80004001u, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(c.code), c.bits);
    EXPECT_EQ(KVXFailed(c.code), c.failed) << std::hex << c.bits;
    EXPECT_EQ(KVXSucceeded(c.code), !c.failed) << std::hex << c.bits;
  }
}

}  // namespace
