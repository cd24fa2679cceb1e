/*
 * Tests the edits a triangulator makes to its segments and points: splitting a segment at a point,
 * finding the box a point may move in, and merging two close points. A test fills the fixture's
 * segment set, calls Start to build the model over it, then makes its calls and looks at the
 * result codes, the segment set and the map. The segment set is shared with the triangulator, so a
 * split can be checked directly in it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "KVXBooleanCubeTriangle.h"
#include "KVXPolyBars.h"
#include "KVXPolyBooleanSegments1.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshPoints.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::AtVertex;
using kvxtest::InTriangle;
using kvxtest::MeshPtr;
using kvxtest::OnBar;

// A unit cube (operand 0) and a moved copy (operand 1); triangle 1 of the
// first cube with its corners; every point lies in triangle 1 of operand 1.
struct Fixture : kvxtest::BooleanCubeTriangle {
  // The caller owns the triangulator and declares it after the fixture, so it is destroyed before
  // the segment set it works on.
  std::unique_ptr<KVXPolyBooleanTriangulator> Start() {
    auto t = NewTriangulator();
    EXPECT_EQ(t->BuildModel(), KVX_S_OK);
    return t;
  }

};

TEST(KVXPolyBooleanTriangulatorEdits, SplitAtAPointOnTheRightBarOfBothOperands) {
  Fixture f;
  const int p1 = f.Add(OnBar(f.v[0], f.v[1]), f.Mix(0.75, 0.25, 0));
  const int p2 = f.Add(OnBar(f.v[0], f.v[1]), f.Mix(0.25, 0.75, 0));
  const int q = f.Add(OnBar(f.v[0], f.v[1]), f.Mix(0.5, 0.5, 0));
  ASSERT_TRUE(f.segments->AddSegment(p1, p2));
  auto t = f.Start();
  // All three points lie on one bar and in triangle 1 of the other cube, so q serves both halves
  // as it stands: no mesh point is added and the result is 1.
  const int before = f.segments->GetNbMeshPoints();
  EXPECT_EQ(t->SplitSegment(p1, p2, q), 1);
  EXPECT_EQ(f.segments->GetNbMeshPoints(), before);
  EXPECT_FALSE(f.segments->LocateSegment(p1, p2));
  EXPECT_TRUE(f.segments->LocateSegment(p1, q));
  EXPECT_TRUE(f.segments->LocateSegment(q, p2));
  KVXPolyBooleanTriangle* object = t->GetManager(0)->GetTriangle(1);
  ASSERT_TRUE(object);
  int live = 0;
  // Entries whose first number is 0 are skipped, so only the two halves count.
  for (const auto& s : object->GetSegmentList()) live += s.first != 0;
  EXPECT_EQ(live, 2);
}

TEST(KVXPolyBooleanTriangulatorEdits, SplitInsideATriangleAtAPointElsewhereMakesATrianglePoint) {
  Fixture f;
  const int p1 = f.Add(InTriangle(1), f.Mix(0.5, 0.25, 0.25));
  const int p2 = f.Add(InTriangle(1), f.Mix(0.25, 0.5, 0.25));
  // q belongs to triangle 2, while the segment lies in triangle 1. The split therefore makes a
  // second mesh point in triangle 1 that shares q's map index, numbered one past the old count
  // because points count from 1.
  const int q = f.Add(InTriangle(2), f.Mix(0.375, 0.375, 0.25));
  ASSERT_TRUE(f.segments->AddSegment(p1, p2));
  auto t = f.Start();
  const int before = f.segments->GetNbMeshPoints();
  EXPECT_EQ(t->SplitSegment(p1, p2, q), 0);
  ASSERT_EQ(f.segments->GetNbMeshPoints(), before + 1);
  const int s = before + 1;
  EXPECT_EQ(t->GetMap()->GetNbMeshPoints(), s);
  EXPECT_EQ(t->GetMap()->GetMapIndex(s), t->GetMap()->GetMapIndex(q));
  EXPECT_EQ(f.segments->GetMeshPoint(0, s), InTriangle(1));
  EXPECT_TRUE(f.segments->LocateSegment(p1, s));
  EXPECT_TRUE(f.segments->LocateSegment(s, p2));
}

TEST(KVXPolyBooleanTriangulatorEdits, SplitOfAMissingSegmentIsReportedAndFails) {
  Fixture f;
  const int p1 = f.Add(InTriangle(1), f.Mix(0.5, 0.25, 0.25));
  const int p2 = f.Add(InTriangle(1), f.Mix(0.25, 0.5, 0.25));
  auto t = f.Start();
  kvxtest::CountFatalErrors fatal;
  EXPECT_EQ(t->SplitSegment(p1, p2, p1), KVX_E_FAIL);
  EXPECT_EQ(fatal.Last(), "AssertionFailed:_Segments->LocateSegment (iPoint0, iPoint1)");
  EXPECT_EQ(f.segments->GetNbSegments(), 0);
}

TEST(KVXPolyBooleanTriangulatorEdits, FeasibleBoxes) {
  Fixture f;
  const int atVertex = f.Add(AtVertex(f.v[0]), f.corner[0]);
  // Not located on operand 1: only triangle 1 of operand 0 bounds it.
  const int inside = f.segments->AddPoint(InTriangle(1), KVXPolyMPointTopo(), f.Mix(0.5, 0.25, 0.25));
  // Located in triangles of both operands whose boxes do not meet.
  const int torn = f.Add(InTriangle(1), f.Mix(0.25, 0.5, 0.25));
  auto t = f.Start();
  KVXMathBox box;
  // A vertex's map point may not move.
  EXPECT_EQ(t->GetFeasibleBox(t->GetMap()->GetMapIndex(atVertex), box), 1);
  EXPECT_EQ(box.GetMin(), f.corner[0]);
  EXPECT_EQ(box.GetMax(), f.corner[0]);
  EXPECT_EQ(t->GetFeasibleBox(t->GetMap()->GetMapIndex(inside), box), 0);
  KVXMathBox triangle;
  for (int k = 0; k < 3; ++k) triangle.AddInside(f.corner[k]);
  EXPECT_EQ(box.GetMin(), triangle.GetMin());
  EXPECT_EQ(box.GetMax(), triangle.GetMax());
  KVXMathBox other;
  int w[3];
  f.cube1->GetTriangle(1, w);
  for (int c : w) {
    KVXMathPoint x;
    f.positions1.Get(c, x);
    other.AddInside(x);
  }
  // The expected result follows from whether the two triangles' boxes overlap: with no common part
  // there is no place left for the point, and the call fails.
  EXPECT_EQ(t->GetFeasibleBox(t->GetMap()->GetMapIndex(torn), box),
            triangle.IsIntersecting(other) ? KVX_S_OK : KVX_E_FAIL);
  EXPECT_TRUE(t->CanCollapseSegment(2, 2));
  EXPECT_FALSE(t->CanCollapseSegment(1, 2));
}

TEST(KVXPolyBooleanTriangulatorEdits, MergeCandidatesOnABar) {
  for (const bool pinned : {false, true}) {
    SCOPED_TRACE(pinned ? "both pinned to vertices of operand 1" : "free bar points");
    Fixture f;
    const double step = f.arithmetic->GetGridStep();
    KVXMathPoint near = f.Mix(0.5, 0.5, 0);
    // Only coordinates in which the bar's ends differ are moved, so the second point keeps those
    // the ends share and is one grid step away in each of the others.
    for (int i = 0; i < 3; ++i)
      if (f.corner[0][i] != f.corner[1][i]) near[i] += step;
    // One map point cannot sit at vertices 1 and 2 of operand 1 at once, so the pinned pair must
    // yield no candidate.
    const KVXPolyMPointTopo on1a = pinned ? AtVertex(1) : KVXPolyMPointTopo();
    const KVXPolyMPointTopo on1b = pinned ? AtVertex(2) : KVXPolyMPointTopo();
    const int p = f.segments->AddPoint(OnBar(f.v[0], f.v[1]), on1a, f.Mix(0.5, 0.5, 0));
    const int q = f.segments->AddPoint(OnBar(f.v[0], f.v[1]), on1b, near);
    auto t = f.Start();
    ASSERT_EQ(t->GetManager(0)->AddBarPoint(1, p, f.v[0], f.v[1]), KVX_S_OK);
    ASSERT_EQ(t->GetManager(0)->AddBarPoint(1, q, f.v[0], f.v[1]), KVX_S_OK);
    KVXPolyBooleanTriangle* object = t->GetManager(0)->GetTriangle(1);
    ASSERT_TRUE(object);
    int candidate = -1, kind = -1;
    // The bar is named from its far end here, against the direction the points were added with.
    const bool found = t->FindMergeCandidate(*object, f.v[1], f.v[0], p, candidate, kind);
    EXPECT_EQ(found, !pinned);
    if (pinned) {
      EXPECT_EQ(candidate, 0);
      continue;
    }
    EXPECT_EQ(candidate, q);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(t->MergeMapPoints(p, candidate, kind), 0);
    EXPECT_EQ(t->GetMap()->GetMapIndex(q), t->GetMap()->GetMapIndex(p));
    kvxtest::CountFatalErrors fatal;
    // After the merge p and q share a map index, so merging them again is an error.
    EXPECT_EQ(t->MergeMapPoints(p, q, 1), KVX_E_FAIL);
    EXPECT_EQ(fatal.Last(), "AssertionFailed:0");
  }
}

}  // namespace
