/*
 * Checks integer switches read from environment variables and the process-wide flag that enables
 * debugging.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "KVXMathDebug.h"

namespace {

TEST(KVXMathDebug, IntegerSwitchesReadTheLeadingNumber) {
  struct Case {
    const char* value;
    int expected;
  };
  // Leading blanks are skipped and trailing text is ignored; a number too large for an int gives
  // 0, not a clamped value.
  const Case cases[] = {{"1", 1}, {"  42xyz", 42}, {"-7", -7}, {"abc", 0}, {"", 0}, {"99999999999999999999", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(setenv("KVX_TEST_INTEGER_SWITCH", c.value, 1), 0);
    EXPECT_EQ(KVXMathDebug::_integerGetEnv("KVX_TEST_INTEGER_SWITCH"), c.expected);
  }
  unsetenv("KVX_TEST_INTEGER_SWITCH");
  EXPECT_EQ(KVXMathDebug::_integerGetEnv("KVX_TEST_INTEGER_SWITCH"), 0);
  EXPECT_EQ(KVXMathDebug::_integerGetEnv(nullptr), 0);
}

TEST(KVXMathDebug, DebugFacilityIsOffUnlessATestTurnsItOn) {
  EXPECT_FALSE(KVXGMQDebugAvailable());
  KVXGMQSetDebugAvailable(true);
  EXPECT_TRUE(KVXGMQDebugAvailable());
  // Switched off again because the flag outlives this test.
  KVXGMQSetDebugAvailable(false);
  EXPECT_FALSE(KVXGMQDebugAvailable());
}

}  // namespace
