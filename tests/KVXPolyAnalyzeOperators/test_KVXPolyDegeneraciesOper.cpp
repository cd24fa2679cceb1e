/*
 * Checks the search for three kinds of thin triangles: needles with a short bar, caps with a low
 * height under a nearly flat angle, and triangles with a small angle. Each kind has its own switch
 * and tolerance, and a triangle is listed only under the first kind that fits it. The smallest bar
 * length, cap height and angle are measured whatever the switches say. One operator can run
 * repeatedly, each run replacing the lists and minima of the one before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "KVXMathConstants.h"
#include "KVXPolyDegeneraciesOper.h"
#include "KVXPolyTriangleUtil.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"

namespace {

std::vector<int> ToVector(const KVXRawCollint& iList) { return std::vector<int>(iList.begin(), iList.end()); }

kvxtest::MeshPtr OneTriangle(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c) {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{a, b, c}, {{1, 2, 3}});
}

// Switches and tolerances stay set in the operator across runs, so a test may call this once and
// then change single settings.
void CheckAllOn(KVXPolyDegeneraciesOper& oper, double iNeedle, double iCap, double iAngle) {
  oper.CheckNeedles(true);
  oper.CheckCaps(true);
  oper.CheckSmallAngleTriangles(true);
  oper.SetNeedleTolerance(iNeedle);
  oper.SetCapTolerance(iCap);
  oper.SetSmallAngleTolerance(iAngle);
}

// Each triangle list has a companion that tells which bar or corner made the triangle qualify.
// Companions hold indices 0 to 2 within the triangle, not mesh vertex numbers: the flat cap below
// reports corner 2, which is mesh vertex 3.
struct Kinds {
  std::vector<int> needles, caps, smallAngles, needleBars, capVertices, smallAngleVertices;
};

Kinds Read(const KVXPolyDegeneraciesOper& oper) {
  // The values fill the fields of Kinds in declaration order. They all have the same type, so two
  // swapped entries would still compile and compare the wrong lists.
  return {ToVector(oper.GetNeedleTriangles()),          ToVector(oper.GetCapTriangles()),
          ToVector(oper.GetSmallAngleTriangles()),      ToVector(oper.GetBarIndicesOfNeedleTriangles()),
          ToVector(oper.GetVertexIndicesOfCapTriangles()), ToVector(oper.GetVertexIndicesOfSmallAngleTriangles())};
}

TEST(KVXPolyDegeneraciesOper, ChecksOffStillMeasureTheMinima) {
  // Right triangle 3-4-5: shortest bar 3, height onto the hypotenuse 12/5,
  // smallest angle atan(3/4).
  kvxtest::MeshPtr mesh = OneTriangle({0, 0, 0}, {3, 0, 0}, {0, 4, 0});
  ASSERT_TRUE(mesh);
  KVXPolyDegeneraciesOper oper(mesh.get());
  // The tolerances lie above what the triangle measures (10 against 3 and 2.4, 1.0 against about
  // 0.64 rad), so the lists can stay empty only because the checks are off.
  oper.SetNeedleTolerance(10);
  oper.SetCapTolerance(10);
  oper.SetSmallAngleTolerance(1.0);
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  const Kinds k = Read(oper);
  EXPECT_TRUE(k.needles.empty() && k.caps.empty() && k.smallAngles.empty());
  EXPECT_TRUE(k.needleBars.empty() && k.capVertices.empty() && k.smallAngleVertices.empty());
  EXPECT_DOUBLE_EQ(oper.GetMinimumBarLength(), 3.0);
  EXPECT_NEAR(oper.GetMinimumCapHeight(), 2.4, 1e-12);
  EXPECT_NEAR(oper.GetMinimumAngle(), std::atan(0.75), 1e-12);
}

TEST(KVXPolyDegeneraciesOper, EquilateralTriangleIsNoKindBelowItsValues) {
  kvxtest::MeshPtr mesh = OneTriangle({0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(3.0) / 2.0, 0});
  ASSERT_TRUE(mesh);
  KVXPolyDegeneraciesOper oper(mesh.get());
  // At 0.999 the cap tolerance exceeds the height of about 0.866, yet no cap is expected. A cap
  // also needs an angle above pi - 2a, and with a just under pi / 3 that bound is just over pi /
  // 3, the triangle's largest angle.
  for (double tolerance : {0.0, 0.3, 0.999}) {
    for (double angle : {0.0, 0.5, KVXPI / 3.0 - 1e-6}) {
      SCOPED_TRACE(testing::Message() << "tolerance " << tolerance << " angle " << angle);
      CheckAllOn(oper, tolerance, tolerance, angle);
      ASSERT_EQ(oper.Run(), KVX_S_OK);
      const Kinds k = Read(oper);
      EXPECT_TRUE(k.needles.empty() && k.caps.empty() && k.smallAngles.empty());
      EXPECT_NEAR(oper.GetMinimumBarLength(), 1.0, 1e-15);
      EXPECT_NEAR(oper.GetMinimumAngle(), KVXPI / 3.0, 1e-7);
      EXPECT_NEAR(oper.GetMinimumCapHeight(), std::sqrt(3.0) / 2.0, 1e-15);
    }
  }
}

TEST(KVXPolyDegeneraciesOper, KindsAreTestedNeedleThenCapThenSmallAngle) {
  // A flat cap: height 0.01 from corner 2, largest angle there near pi, small
  // angles near 0.01 rad.
  kvxtest::MeshPtr cap = OneTriangle({0, 0, 0}, {2, 0, 0}, {1, 0.01, 0});
  // A needle that is also a cap: the bar from corner 1 to corner 2 is 0.001
  // long, the angle at corner 1 is near pi (its height is measured there) and
  // the smallest angle is at corner 0.
  kvxtest::MeshPtr needleCap = OneTriangle({0, 0, 0}, {1, 0, 0}, {1.001, 0.00001, 0});
  // The tolerances used below are 0.01 for bars, 0.05 for heights and 0.1 rad for angles, so a cap
  // needs an angle above pi - 0.2. The first triangle has pi - 0.02 and no bar shorter than 1. The
  // second has about pi - 0.01 and a bar of about 0.001, so it fits each kind and shows which is
  // tried first.
  ASSERT_TRUE(cap && needleCap);
  struct Case {
    const char* name;
    const KVXIPolyMesh* mesh;
    bool needles, caps, smallAngles;
    Kinds expected;
  } cases[] = {
      {"cap with all checks", cap.get(), true, true, true, {{}, {1}, {}, {}, {2}, {}}},
      {"cap without the cap check", cap.get(), true, false, true, {{}, {}, {1}, {}, {}, {0}}},
      {"needle and cap", needleCap.get(), true, true, true, {{1}, {}, {}, {1}, {}, {}}},
      {"needle and cap, needle check off", needleCap.get(), false, true, true, {{}, {1}, {}, {}, {1}, {}}},
      {"needle and cap, caps off", needleCap.get(), false, false, true, {{}, {}, {1}, {}, {}, {0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyDegeneraciesOper oper(c.mesh);
    // Must come before the three switches below, since it turns each check on and would undo them.
    CheckAllOn(oper, 0.01, 0.05, 0.1);
    oper.CheckNeedles(c.needles);
    oper.CheckCaps(c.caps);
    oper.CheckSmallAngleTriangles(c.smallAngles);
    ASSERT_EQ(oper.Run(), KVX_S_OK);
    const Kinds k = Read(oper);
    EXPECT_EQ(k.needles, c.expected.needles);
    EXPECT_EQ(k.caps, c.expected.caps);
    EXPECT_EQ(k.smallAngles, c.expected.smallAngles);
    EXPECT_EQ(k.needleBars, c.expected.needleBars);
    EXPECT_EQ(k.capVertices, c.expected.capVertices);
    EXPECT_EQ(k.smallAngleVertices, c.expected.smallAngleVertices);
  }
}

TEST(KVXPolyDegeneraciesOper, NoCapUntilTheAngleToleranceIsSet) {
  kvxtest::MeshPtr mesh = kvxtest::ZeroAreaSliver();
  ASSERT_TRUE(mesh);
  KVXPolyDegeneraciesOper oper(mesh.get());
  oper.CheckCaps(true);
  oper.SetCapTolerance(1.0);
  // The height of 0 is below the tolerance of 1.0, but without an angle tolerance no angle counts
  // as flat enough, so the list stays empty while the minima are still measured.
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_TRUE(oper.GetCapTriangles().Size() == 0);
  EXPECT_EQ(oper.GetMinimumCapHeight(), 0.0);
  EXPECT_EQ(oper.GetMinimumAngle(), 0.0);

  // The sliver's flat angle (pi) exceeds pi - 2a for any a > 0: it alone is a
  // cap, measured from its middle vertex (corner 2 of (c, a, m)).
  oper.SetSmallAngleTolerance(1e-3);
  // With a = 0.001 the bound is pi - 0.002, which the sliver's angle of pi passes. The operator is
  // the same one, so the new tolerance takes effect at the next run.
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_EQ(ToVector(oper.GetCapTriangles()), std::vector<int>{2});
  EXPECT_EQ(ToVector(oper.GetVertexIndicesOfCapTriangles()), std::vector<int>{2});
}

TEST(KVXPolyDegeneraciesOper, EmptySelectionMissingMeshAndUnknownTriangles) {
  kvxtest::MeshPtr mesh = kvxtest::ZeroAreaSliver();
  ASSERT_TRUE(mesh);
  KVXPolyDegeneraciesOper oper(mesh.get());
  // Tolerances this wide fill the needle list, so that the empty selection below has something to
  // clear.
  CheckAllOn(oper, 10, 10, 1.0);
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  ASSERT_GT(oper.GetNeedleTriangles().Size(), 0);

  // An empty selection empties the lists and resets the minima.
  ASSERT_EQ(oper.RunOnSelectedTriangles(KVXRawCollint()), KVX_S_OK);
  EXPECT_EQ(oper.GetNeedleTriangles().Size(), 0);
  EXPECT_EQ(oper.GetBarIndicesOfNeedleTriangles().Size(), 0);
  // These are the values the minima start from, and they remain when no triangle is measured: pi
  // is the largest possible angle, and a length or height has no upper bound.
  EXPECT_EQ(oper.GetMinimumAngle(), KVXPI);
  EXPECT_EQ(oper.GetMinimumBarLength(), KVXMathInfinite);
  EXPECT_EQ(oper.GetMinimumCapHeight(), KVXMathInfinite);

  // Indices that are no triangles are skipped, not measured.
  ASSERT_EQ(oper.RunOnSelectedTriangles(KVXRawCollint{0, -3, 99, 1}), KVX_S_OK);
  EXPECT_EQ(ToVector(oper.GetNeedleTriangles()), std::vector<int>{1});
  EXPECT_DOUBLE_EQ(oper.GetMinimumBarLength(), std::sqrt(2.0));

  KVXPolyDegeneraciesOper none(nullptr);
  // Without a mesh both ways of running fail, and the minima keep their starting values.
  EXPECT_EQ(none.Run(), KVX_E_FAIL);
  EXPECT_EQ(none.RunOnSelectedTriangles(KVXRawCollint{1}), KVX_E_FAIL);
  EXPECT_EQ(none.GetMinimumAngle(), KVXPI);
}

TEST(KVXPolyDegeneraciesOper, RealMeshAgreesWithTheTriangleAngles) {
  // The minima and the small-angle list against angles computed apart, on a
  // real mesh with index gaps.
  kvxtest::MeshPtr read = kvxtest::ReadDataMesh("fandisk_large.off");
  ASSERT_TRUE(read);
  kvxtest::MeshPtr mesh = kvxtest::WithIndexGaps(*read);
  ASSERT_TRUE(mesh);
  double minimumAngle = KVXPI, minimumBar = KVXMathInfinite;
  std::vector<std::pair<int, double>> smallest;
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
    // The mesh has unused indices, so a triangle index up to the maximum need not name a triangle.
    if (!mesh->IsTriangle(t)) continue;
    KVXMathPoint p[3];
    ASSERT_EQ(mesh->GetTrianglePositions(t, p), KVX_S_OK);
    double angles[3], lengths[3];
    KVXPolyTriangleUtil::GetTriangleAngles(p[0], p[1], p[2], angles);
    KVXPolyTriangleUtil::GetTriangleEdgeLengths(p[0], p[1], p[2], lengths);
    smallest.emplace_back(t, std::min({angles[0], angles[1], angles[2]}));
    minimumAngle = std::min(minimumAngle, smallest.back().second);
    minimumBar = std::min({minimumBar, lengths[0], lengths[1], lengths[2]});
  }
  // A bound that some triangles fall below and most do not.
  const double a = 1.5 * minimumAngle;
  std::vector<int> small;
  for (const auto& [t, angle] : smallest) {
    // Away from the bound, where cosine and angle might round apart.
    ASSERT_GT(std::abs(angle - a), 1e-9);
    if (angle < a) small.push_back(t);
  }
  KVXPolyDegeneraciesOper oper(mesh.get());
  // Needles and caps stay unchecked: they are tried first and would take some thin triangles out
  // of the small-angle list.
  oper.CheckSmallAngleTriangles(true);
  oper.SetSmallAngleTolerance(a);
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_NEAR(oper.GetMinimumAngle(), minimumAngle, 1e-7);
  EXPECT_DOUBLE_EQ(oper.GetMinimumBarLength(), minimumBar);
  // The expected list was built in rising triangle order, so this checks the order of the result
  // as well as its content.
  EXPECT_EQ(ToVector(oper.GetSmallAngleTriangles()), small);
  EXPECT_GT(small.size(), 0u);
}

}  // namespace
