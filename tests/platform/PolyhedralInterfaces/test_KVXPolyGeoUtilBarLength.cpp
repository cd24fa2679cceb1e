/*
 * Checks that a bar length is the distance between its two vertices, and that an index outside 1
 * to 9 or a null mesh fails.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KVXPolyGeoUtil.h"
#include "KVXTestMeshes.h"

namespace {

TEST(KVXPolyGeoUtil, BarLengthIsTheDistanceOfTheEnds) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  const KVXPolyGeoUtil geo(grid.get());
  double length = -1.0;
  ASSERT_EQ(geo.GetBarLength(1, 2, length), KVX_S_OK);
  EXPECT_DOUBLE_EQ(length, 1.0);
  ASSERT_EQ(geo.GetBarLength(1, 9, length), KVX_S_OK);  // no bar: still the distance
  EXPECT_DOUBLE_EQ(length, std::sqrt(8.0));
  for (int bad : {0, 10}) {
    // Preset to -1 so that the 0.0 below proves the failing call wrote it.
    length = -1.0;
    EXPECT_EQ(geo.GetBarLength(1, bad, length), KVX_E_FAIL);
    EXPECT_EQ(length, 0.0);
  }
  EXPECT_EQ(KVXPolyGeoUtil(nullptr).GetBarLength(1, 2, length), KVX_E_FAIL);
}

}  // namespace
