/*
 * Tests the distances and the scale of a tolerance object, and the checked getters that report
 * unusable values. A checked getter returns the stored value in either case; an invalid one also
 * raises an error, which the tests count and read through kvxtest::CountFatalErrors. The second
 * distance is derived from the resolution, so one bad resolution makes both distance getters
 * report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KVXTestDiagnostics.h"
#include "KVXTolerance.h"

namespace {

TEST(KVXTolerance, DefaultDistancesOfTheTable) {
  const KVXTolerance& t = KVXGetDefaultTolerance();
  EXPECT_TRUE(t.IsValid());
  EXPECT_EQ(t.ConfusionDistance(), 1e-3);
  EXPECT_DOUBLE_EQ(t.SecondDistance(), 1e-8);
  kvxtest::CountFatalErrors errors;
  EXPECT_EQ(t.GetCheckedConfusionDistance(), 1e-3);
  EXPECT_DOUBLE_EQ(t.GetCheckedSecondDistance(), 1e-8);
  EXPECT_EQ(errors.Count(), 0);
  // The distances follow the resolution.
  const KVXTolerance fine(1e-6);
  EXPECT_EQ(fine.ConfusionDistance(), 1e-6);
  // The second distance is 1e-5 times the resolution: 1e-3 gives 1e-8 above, and 1e-6 gives 1e-11
  // here.
  EXPECT_DOUBLE_EQ(fine.SecondDistance(), 1e-11);
}

TEST(KVXTolerance, WorkingToleranceIsOnePlatformObjectWithTheDefaultValues) {
  // The argument does not select an object: 3 and 0 must both return the same pointer.
  KVXTolerance* working = GetIsolatedScaledKVXTolerance(3);
  ASSERT_NE(working, nullptr);
  EXPECT_EQ(GetIsolatedScaledKVXTolerance(3), working);
  EXPECT_EQ(GetIsolatedScaledKVXTolerance(0), working);
  const KVXTolerance& reference = KVXGetDefaultTolerance();
  EXPECT_EQ(working->ConfusionDistance(), reference.ConfusionDistance());
  EXPECT_EQ(working->SecondDistance(), reference.SecondDistance());
  EXPECT_EQ(working->EpsilonForLengthTest(), reference.EpsilonForLengthTest());
  EXPECT_EQ(working->Scale(), 1.0);
}

TEST(KVXTolerance, CheckedGettersReportInvalidValues) {
  for (double bad : {0.0, -1e-3, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    // Construction accepts the bad value as it is; it is noticed only by IsValid and the checked
    // getters.
    const KVXTolerance t(bad);
    EXPECT_FALSE(t.IsValid());
    kvxtest::CountFatalErrors errors;
    const double value = t.GetCheckedConfusionDistance();
    // NaN is unequal to itself, so that case needs its own test.
    EXPECT_TRUE(value == bad || (std::isnan(value) && std::isnan(bad)));
    (void)t.GetCheckedSecondDistance();
    // One report per getter is expected. The check is an ASSERT because the next lines index the
    // first two texts.
    ASSERT_EQ(errors.Count(), 2);
    // Calling rfind with position 0 can match only at the start, so a result of 0 means that the
    // text begins with this prefix.
    EXPECT_EQ(errors.Texts()[0].rfind("KVXToleranceError:ConfusionDistance", 0), 0u) << errors.Texts()[0];
    EXPECT_EQ(errors.Texts()[1].rfind("KVXToleranceError:SecondDistance", 0), 0u) << errors.Texts()[1];
  }
}

TEST(KVXTolerance, ScaleIsOneByDefaultAndChecked) {
  KVXTolerance t;
  EXPECT_EQ(t.Scale(), 1.0);
  {
    kvxtest::CountFatalErrors errors;
    EXPECT_EQ(t.GetCheckedScale(), 1.0);
    t.SetScale(25.4);
    EXPECT_EQ(t.GetCheckedScale(), 25.4);
    EXPECT_EQ(errors.Count(), 0);
  }
  for (double bad : {0.0, -2.0, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    t.SetScale(bad);
    kvxtest::CountFatalErrors errors;
    EXPECT_EQ(t.GetCheckedScale(), bad);
    ASSERT_EQ(errors.Count(), 1);
    EXPECT_EQ(errors.Texts()[0].rfind("KVXToleranceError:Scale", 0), 0u) << errors.Texts()[0];
  }
}

}  // namespace
