/*
 * These tests project sets of space points onto a mesh and check the curves that join the
 * projections along its surface. Each test hands point sets to the operator, calls Run and
 * inspects the list of curves it fills, which the caller must release. Run can also change the
 * caller's point sets, and it has to come before ProjectPoint. Flat grids give exact expected
 * positions, while a sphere and two separate cubes cover closed rings and unreachable targets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "KVXPolyCurve2MeshCurveOper.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXTestMeshes.h"

namespace {

// Holds the curves Run hands over and releases them in the destructor, so they are also freed when
// a failed ASSERT leaves the test early.
struct Output {
  ~Output() { ReleaseCurves(curves); }
  KVXListPtrKVXPolyMCurve curves;
};

KVXMathSetOfPoints Points(const std::vector<KVXMathPoint>& iPoints) {
  KVXMathSetOfPoints set;
  for (const KVXMathPoint& p : iPoints) set.AddPoint(p);
  return set;
}

TEST(KVXPolyCurve2MeshCurveOper, TwoPointSetGainsItsMiddleAndIsJoined) {
  // Grid(4) spans [0, 1]^2 at z = 0; the points float above it.
  kvxtest::MeshPtr grid = kvxtest::Grid(4);
  KVXPolyCurve2MeshCurveOper op(grid.get());
  KVXMathSetOfPoints set = Points({{0.13, 0.11, 0.2}, {0.87, 0.71, -0.3}});
  op.SetPointSets(&set, 1);
  Output out;
  ASSERT_TRUE(op.Run(out.curves, nullptr));
  // Run adds the middle to the caller's own set: ((0.13 + 0.87) / 2, (0.11 + 0.71) / 2, (0.2 -
  // 0.3) / 2) = (0.5, 0.41, -0.05). It sits at index 1 because point sets count from 0, while
  // curves and their points count from 1.
  ASSERT_EQ(set.GetNumberOfPoints(), 3);
  const KVXMathPoint m = set.GetPoint(1);
  EXPECT_DOUBLE_EQ(m.GetX(), 0.5);
  EXPECT_DOUBLE_EQ(m.GetY(), 0.41);
  EXPECT_NEAR(m.GetZ(), -0.05, 1e-15);
  ASSERT_EQ(out.curves.Size(), 1);
  const KVXPolyMCurve& c = *out.curves[1];
  EXPECT_TRUE(c.IsRegular());
  KVXMathPoint s, e;
  c.GetPoint(1, s);
  c.GetPoint(c.GetNumPoints(), e);
  EXPECT_NEAR(s.GetX(), 0.13, 1e-9);
  EXPECT_NEAR(s.GetY(), 0.11, 1e-9);
  // The ends keep their x and y but drop to the grid's plane, z = 0.
  EXPECT_NEAR(s.GetZ(), 0.0, 1e-12);
  EXPECT_NEAR(e.GetX(), 0.87, 1e-9);
  EXPECT_NEAR(e.GetY(), 0.71, 1e-9);
}

TEST(KVXPolyCurve2MeshCurveOper, NonFinitePointsAreLeftOut) {
  kvxtest::MeshPtr grid = kvxtest::WithIndexGaps(*kvxtest::Grid(6));
  KVXPolyCurve2MeshCurveOper op(grid.get());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The second and fourth points are not finite. The other three must still give one regular
  // curve.
  KVXMathSetOfPoints set = Points({{0.1, 0.1, 0}, {nan, 0.5, 0}, {0.5, 0.45, 0.1}, {0.6, inf, 0}, {0.9, 0.8, 0}});
  op.SetPointSets(&set, 1);
  Output out;
  ASSERT_TRUE(op.Run(out.curves, nullptr));
  ASSERT_EQ(out.curves.Size(), 1);
  const KVXPolyMCurve& c = *out.curves[1];
  EXPECT_TRUE(c.IsRegular());
  for (int i = 1; i <= c.GetNumPoints(); ++i) {
    KVXMathPoint p;
    c.GetPoint(i, p);
    EXPECT_TRUE(std::isfinite(p.GetX()) && std::isfinite(p.GetY()) && std::isfinite(p.GetZ())) << "point " << i;
  }
}

TEST(KVXPolyCurve2MeshCurveOper, ClosedPolygonAroundASphere) {
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(3);
  KVXPolyCurve2MeshCurveOper op(sphere.get());
  std::vector<KVXMathPoint> ring;
  for (int k = 0; k <= 12; ++k) {
    // The modulo makes the last point use the same angle as the first, so the ring closes exactly.
    // An angle of 2 pi would leave a small rounding gap.
    const double a = 2.0 * M_PI * (k % 12) / 12.0;
    ring.push_back({1.2 * std::cos(a), 1.2 * std::sin(a), 0.3});
  }
  KVXMathSetOfPoints set = Points(ring);
  op.SetPointSets(&set, 1);
  Output out;
  ASSERT_TRUE(op.Run(out.curves, nullptr));
  ASSERT_GE(out.curves.Size(), 1);
  int points = 0;
  for (int i = 1; i <= out.curves.Size(); ++i) {
    EXPECT_TRUE(out.curves[i]->IsRegular());
    points += out.curves[i]->GetNumPoints();
  }
  // The ring has 13 points, so a larger total shows that the curves gained points on their way
  // across the triangles.
  EXPECT_GT(points, 13);
  KVXMathPoint s, e;
  // The ring may come back as several curves in order, so closure is tested from the start of the
  // first to the end of the last.
  const KVXPolyMCurve& last = *out.curves[out.curves.Size()];
  out.curves[1]->GetPoint(1, s);
  last.GetPoint(last.GetNumPoints(), e);
  EXPECT_LT((s - e).Norm(), 1e-9);
}

TEST(KVXPolyCurve2MeshCurveOper, FailuresStopBeforeTheNextSet) {
  kvxtest::MeshPtr cubes = kvxtest::TwoDisjointCubes();
  {
    // A set of one point.
    KVXPolyCurve2MeshCurveOper op(cubes.get());
    KVXMathSetOfPoints set = Points({{0.5, 0.5, 1.1}});
    op.SetPointSets(&set, 1);
    Output out;
    EXPECT_FALSE(op.Run(out.curves, nullptr));
  }
  // The first set joins the two cubes: it fails, and the second set (two
  // points) is never looked at, so it keeps its two points.
  KVXPolyCurve2MeshCurveOper op(cubes.get());
  KVXMathSetOfPoints sets[2] = {Points({{0.5, 0.5, 1.1}, {3.5, 0.5, 1.1}, {3.6, 0.5, 1.1}}),
                                Points({{0.2, 0.5, 1.1}, {0.6, 0.5, 1.1}})};
  op.SetPointSets(sets, 2);
  Output out;
  EXPECT_FALSE(op.Run(out.curves, nullptr));
  // A two-point set gains a middle point once it is handled, so a count of 2 shows that Run
  // stopped before it.
  EXPECT_EQ(sets[1].GetNumberOfPoints(), 2);
  EXPECT_EQ(out.curves.Size(), 0);
}

TEST(KVXPolyCurve2MeshCurveOper, NoMeshOrNoSet) {
  KVXPolyCurve2MeshCurveOper none(nullptr);
  Output out;
  EXPECT_FALSE(none.Run(out.curves, nullptr));
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  KVXPolyCurve2MeshCurveOper op(grid.get());
  KVXPolyMPoint p;
  EXPECT_FALSE(op.ProjectPoint({0.5, 0.5, 0}, p, nullptr));  // no octree before Run
  // With no sets Run succeeds and gives no curves, yet it still prepares the octree that
  // ProjectPoint needs.
  EXPECT_TRUE(op.Run(out.curves, nullptr));
  EXPECT_EQ(out.curves.Size(), 0);
  // Grid(2) has vertices at steps of 0.5, so (0.5, 0.5) lands on a vertex and (0.25, 0) lands
  // halfway along a boundary edge.
  ASSERT_TRUE(op.ProjectPoint({0.5, 0.5, 1.0}, p, nullptr));
  EXPECT_EQ(p.GetType(), KVXPoly::eVertex);
  ASSERT_TRUE(op.ProjectPoint({0.25, 0.0, -1.0}, p, nullptr));
  EXPECT_EQ(p.GetType(), KVXPoly::eBar);
}

}  // namespace
