#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "KVXBooleanCubeTriangle.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshPoints.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::InTriangle;
using kvxtest::OnBar;

// Triangle 1 of the first cube with points given by barycentric weights of
// its corners (every point also lies in triangle 1 of the second cube), and
// the triangulator's model over them with operand 0 current.
struct Fixture : kvxtest::BooleanCubeTriangle {
  void Start() {
    triangulator = NewTriangulator();
    ASSERT_EQ(triangulator->BuildModel(), KVX_S_OK);
    triangulator->SetCurrentOperand(0);
  }
  KVXPolyBooleanTriangleManager& Manager() const { return *triangulator->GetManager(0); }
  const KVXPolyBooleanMap& Map() const { return *triangulator->GetMap(); }
  bool Touched(int iTriangle) const {
    const auto& touched = Manager().GetTouched();
    return std::find(touched.begin(), touched.end(), iTriangle) != touched.end();
  }

  std::unique_ptr<KVXPolyBooleanTriangulator> triangulator;
};

TEST(KVXPolyBooleanTriangulatorChecks, TrianglePointExactlyOnABarBecomesABarPoint) {
  Fixture f;
  const int onBar = f.Add(InTriangle(1), f.Mix(0.5, 0.5, 0));
  const int inside = f.Add(InTriangle(1), f.Mix(0.25, 0.25, 0.5));
  ASSERT_TRUE(f.segments->AddSegment(onBar, inside));
  f.Start();
  f.Manager().ClearTouched();
  kvxtest::CaptureOutput out;
  EXPECT_EQ(f.triangulator->ProcessTriangle(1), 1);
  EXPECT_EQ(out.Text(), "** Triangle point reclassified as bar point (Point " + std::to_string(onBar) + ") **\n");
  EXPECT_EQ(f.segments->GetMeshPoint(0, onBar), OnBar(f.v[0], f.v[1]));
  // The triangle comes back for another round.
  EXPECT_TRUE(f.Touched(1));
  // On that round nothing is left to reclassify.
  out.Clear();
  EXPECT_GE(f.triangulator->ProcessTriangle(1), 0);
  EXPECT_EQ(out.Text().find("reclassified"), std::string::npos);
}

TEST(KVXPolyBooleanTriangulatorChecks, PointWithinToleranceOfTwoBarsGoesOnBoth) {
  Fixture f;
  // A corner where the two bars are not at a right angle: a point on bar k
  // one grid step from corner k is then within tolerance of bar k - 1 too
  // and inside its box.
  int k = 0;
  for (; k < 3; ++k) {
    const KVXMathPoint &c = f.corner[k], &n = f.corner[(k + 1) % 3], &p = f.corner[(k + 2) % 3];
    double dot = 0;
    for (int i = 0; i < 3; ++i) dot += (n[i] - c[i]) * (p[i] - c[i]);
    if (dot != 0) break;
  }
  ASSERT_LT(k, 3);
  const double e = f.arithmetic->GetGridStep();
  double w[3] = {0, 0, 0};
  w[k] = 1 - e;
  w[(k + 1) % 3] = e;
  const int nearCorner = f.Add(InTriangle(1), f.Mix(w[0], w[1], w[2]));
  const int inside = f.Add(InTriangle(1), f.Mix(0.25, 0.25, 0.5));
  ASSERT_TRUE(f.segments->AddSegment(inside, nearCorner));
  f.Start();
  kvxtest::CaptureOutput out;
  EXPECT_EQ(f.triangulator->ProcessTriangle(1), 1);
  const int vk = f.v[k], vNext = f.v[(k + 1) % 3], vPrev = f.v[(k + 2) % 3];
  EXPECT_EQ(f.segments->GetMeshPoint(0, nearCorner), OnBar(vk, vNext));
  const int m = f.Map().GetMapIndex(nearCorner);
  EXPECT_NE(f.Map().FindMeshPointOnBar(m, 0, vPrev, vk), 0);
}

TEST(KVXPolyBooleanTriangulatorChecks, CrossingSegmentsAreSplitAtACommonPoint) {
  Fixture f;
  const int x1 = f.Add(InTriangle(1), f.Mix(0.625, 0.125, 0.25));
  const int x2 = f.Add(InTriangle(1), f.Mix(0.125, 0.625, 0.25));
  const int y1 = f.Add(InTriangle(1), f.Mix(0.3125, 0.3125, 0.375));
  const int y2 = f.Add(InTriangle(1), f.Mix(0.4375, 0.4375, 0.125));
  ASSERT_TRUE(f.segments->AddSegment(x1, x2));
  ASSERT_TRUE(f.segments->AddSegment(y1, y2));
  f.Start();
  kvxtest::CaptureOutput out;
  ASSERT_GE(f.triangulator->ProcessTriangle(1), 0) << out.Text();
  // (x1, x2) now passes through an end of (y1, y2), or that end was merged
  // into one of its ends: either way the crossing is gone.
  const KVXPolyBooleanMap& map = f.Map();
  const bool merged = map.GetMapIndex(y1) == map.GetMapIndex(x1) || map.GetMapIndex(y1) == map.GetMapIndex(x2) ||
                      map.GetMapIndex(y2) == map.GetMapIndex(x1) || map.GetMapIndex(y2) == map.GetMapIndex(x2);
  const bool split = !f.segments->LocateSegment(x1, x2);
  EXPECT_TRUE(merged || split);
  if (split && !merged) {
    int a = 0, b = 0;
    const int c = map.GetMapIndex(y1);
    EXPECT_TRUE(map.FindSegmentBetween(map.GetMapIndex(x1), c, a, b) &&
                map.FindSegmentBetween(c, map.GetMapIndex(x2), a, b));
  }
  KVXPolyBooleanTriangle* t = f.Manager().GetTriangle(1);
  int a = 0, b = 0, c = 0;
  out.Clear();
  EXPECT_FALSE(t->CheckSegments(a, b, c)) << out.Text();
}

TEST(KVXPolyBooleanTriangulatorChecks, SegmentOverABarPointMissingFromTheSetFailsOnce) {
  Fixture f;
  // A segment along bar 0 over a third bar point between its ends.
  const int p = f.Add(OnBar(f.v[0], f.v[1]), f.Mix(0.75, 0.25, 0));
  const int q = f.Add(OnBar(f.v[0], f.v[1]), f.Mix(0.25, 0.75, 0));
  const int c = f.Add(OnBar(f.v[0], f.v[1]), f.Mix(0.5, 0.5, 0));
  const int inside = f.Add(InTriangle(1), f.Mix(0.25, 0.25, 0.5));
  ASSERT_TRUE(f.segments->AddSegment(p, q));
  ASSERT_TRUE(f.segments->AddSegment(c, inside));
  f.Start();
  // The triangle still lists (p, q), the segment set no longer holds it.
  ASSERT_TRUE(f.segments->RemoveSegment(p, q));
  kvxtest::CountFatalErrors fatal;
  kvxtest::CaptureOutput out;
  EXPECT_EQ(f.triangulator->ProcessTriangle(1), KVX_E_FAIL);
  EXPECT_EQ(fatal.Count(), 1);
  EXPECT_EQ(fatal.Last(), "AssertionFailed:found01 || found10");
}

TEST(KVXPolyBooleanTriangulatorChecks, FlatTriangleIsABadTriangle) {
  kvxtest::MeshPtr sliver = kvxtest::ZeroAreaSliver();
  kvxtest::MeshPtr cube = kvxtest::Cube();
  auto arithmetic = kvxtest::GridArithmeticFor(*kvxtest::Cube({-2, -2, -2}, {2, 2, 2}));
  kvxtest::GriddedMeshPositions positions0(*sliver, *arithmetic), positions1(*cube, *arithmetic);
  KVXPolyBars bars0, bars1;
  KVXPolyGriddedMeshAndBarsConst operand0(*sliver, bars0, positions0), operand1(*cube, bars1, positions1);
  KVXPolyBooleanSegments1 source(sliver.get(), cube.get());
  KVXPolyIntersectionPoint ip;
  ip.SetElement(0, 2);
  ip.SetElement(1, 1);
  source.AddIntersectionPoint(ip);
  KVXPolyBooleanSegments2 segments(&source);
  int v[3];
  sliver->GetTriangle(2, v);
  KVXMathPoint a, b;
  positions0.Get(v[0], a);
  positions0.Get(v[1], b);
  const int p = segments.AddPoint(InTriangle(2), InTriangle(1), a);
  const int q = segments.AddPoint(InTriangle(2), InTriangle(1), b);
  ASSERT_TRUE(segments.AddSegment(p, q));
  KVXPolyBooleanTriangulator t(*arithmetic, &operand0, &operand1, &segments);
  ASSERT_EQ(t.BuildModel(), KVX_S_OK);
  t.SetCurrentOperand(0);
  kvxtest::CaptureOutput out;
  EXPECT_EQ(t.ProcessTriangle(2), KVX_E_FAIL);
  EXPECT_EQ(out.Text(), "** Bad triangle! - ERROR! **\n");
  EXPECT_EQ(t.ProcessTriangle(sliver->GetMaxTriangleIndex() + 1), KVX_E_FAIL);
}

}  // namespace
