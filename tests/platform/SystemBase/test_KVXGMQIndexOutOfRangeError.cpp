/*
 * Checks that the index error keeps its range, and that Throw raises it with the file and line
 * added.
 */
#include <gtest/gtest.h>

#include <string>

#include "KVXGMQIndexOutOfRangeError.h"

namespace {

TEST(KVXGMQIndexOutOfRangeError, ThrowRecordsRangeAndPlace) {
  const KVXGMQIndexOutOfRangeError error(12, 1, 10);
  EXPECT_EQ(error.GetIndex(), 12);
  EXPECT_EQ(error.GetLow(), 1);
  EXPECT_EQ(error.GetHigh(), 10);
  EXPECT_EQ(error.GetFile(), "");
  EXPECT_EQ(error.GetLine(), 0);
  try {
    error.Throw("Somewhere\\File", 61);
    FAIL() << "Throw returned";
  } catch (const std::out_of_range& e) {
    // Caught through the standard base by reference, so the cast can recover the full type. The
    // message shows the high bound as exclusive: [1, 10).
    const auto* raised = dynamic_cast<const KVXGMQIndexOutOfRangeError*>(&e);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetIndex(), 12);
    EXPECT_EQ(raised->GetHigh(), 10);
    EXPECT_EQ(raised->GetFile(), "Somewhere\\File");
    EXPECT_EQ(raised->GetLine(), 61);
    EXPECT_EQ(std::string(e.what()), "KVXGMQIndexOutOfRangeError: index 12 outside [1, 10) (Somewhere\\File:61)");
  }
}

}  // namespace
