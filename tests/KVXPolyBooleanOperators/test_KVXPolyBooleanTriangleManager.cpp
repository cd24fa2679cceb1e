/*
 * Checks how a manager spreads the points and segments of a segment set over per-triangle objects
 * of one operand, and how it then updates those triangles. Points and segments go into the segment
 * set first; Start then builds the map from that set and the manager from both, and the
 * distribution takes place while the manager is constructed. A constructor has no return code, so
 * a failure there is read with GetFirstFailure, which also keeps failures of later queries. The
 * update changes the triangle objects, the map and the segment set, so its test looks at all
 * three.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KVXBooleanCubeTriangle.h"
#include "KVXPolyBars.h"
#include "KVXPolyBooleanMap.h"
#include "KVXPolyBooleanSegments1.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyBooleanTriangle.h"
#include "KVXPolyBooleanTriangleManager.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshPoints.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::AtVertex;
using kvxtest::InTriangle;
using kvxtest::MeshPtr;
using kvxtest::OnBar;

// A unit cube as operand 0 (operand 1 a moved copy), triangle 1's corners,
// the other triangle of its bar 0, and a segment set with a table.
struct Fixture : kvxtest::BooleanCubeTriangle {
  // The two triangles of the bar may come in either order, so the one that is not triangle 1 is
  // taken: (1, 7) and (7, 1) both give 7.
  Fixture() {
    int t1 = 0, t2 = 0;
    cube0->GetBarTriangles(v[0], v[1], t1, t2);
    neighbour = t1 == 1 ? t2 : t1;
  }
  // Call it after the points and segments are added, since the manager distributes what the set
  // holds at that moment. The map comes first because the manager keeps a pointer to it.
  void Start() {
    map = std::make_unique<KVXPolyBooleanMap>(*arithmetic, &operand0, &operand1, nullptr, *segments);
    manager = std::make_unique<KVXPolyBooleanTriangleManager>(&operand0, segments.get(), map.get());
  }

  std::unique_ptr<KVXPolyBooleanMap> map;
  // Declared after the map, so it is destroyed before the map it was given.
  std::unique_ptr<KVXPolyBooleanTriangleManager> manager;
  int neighbour = 0;
};

TEST(KVXPolyBooleanTriangleManager, SegmentsAndBarPointsDistributed) {
  Fixture f;
  const int onBar = f.Add(OnBar(f.v[0], f.v[1]), f.Mix(0.5, 0.5, 0));
  const int inside = f.Add(InTriangle(1), f.Mix(0.5, 0.25, 0.25));
  ASSERT_TRUE(f.segments->AddSegment(onBar, inside));
  f.Start();
  EXPECT_EQ(f.manager->GetFirstFailure(), KVX_S_OK);
  KVXPolyBooleanTriangle* t = f.manager->GetTriangle(1);
  KVXPolyBooleanTriangle* n = f.manager->GetTriangle(f.neighbour);
  ASSERT_TRUE(t && n);
  EXPECT_EQ(t->GetSegmentList().size(), 1u);
  EXPECT_TRUE(n->GetSegmentList().empty());
  // The bar point is listed in both triangles of its bar.
  ASSERT_EQ(t->GetBarPoints(0).size(), 1u);
  EXPECT_EQ(t->GetMeshPoint(t->GetBarPoints(0)[0]), onBar);
  // The neighbour numbers its bars by its own corners, so the shared bar need not be bar 0 there.
  const int nBar = n->GetBarIndex(f.v[0], f.v[1]);
  ASSERT_EQ(n->GetBarPoints(nBar).size(), 1u);
  KVXRawCollint all;
  f.manager->GetTriangles(all);
  EXPECT_EQ(all.Size(), 2);
  EXPECT_EQ(f.manager->GetTouched().size(), 2u);
  // The ends are given in reverse here and in order on the next line: the direction of the bar
  // does not matter.
  EXPECT_TRUE(f.manager->IsPointOnBar(onBar, f.v[1], f.v[0]));
  EXPECT_TRUE(f.manager->IsMapPointOnBar(f.map->GetMapIndex(onBar), f.v[0], f.v[1]));
  EXPECT_EQ(f.manager->FindMeshPointInTriangle(f.map->GetMapIndex(inside), 1), inside);
  EXPECT_EQ(f.manager->FindMeshPointInTriangle(f.map->GetMapIndex(inside), f.neighbour), 0);
}

TEST(KVXPolyBooleanTriangleManager, SegmentAtOnePositionGivesTrianglePointsOnly) {
  Fixture f;
  const KVXMathPoint at = f.Mix(0.5, 0.25, 0.25);
  const int a = f.Add(InTriangle(1), at);
  const int b = f.Add(InTriangle(1), at);
  ASSERT_TRUE(f.segments->AddSegment(a, b));
  f.Start();
  KVXPolyBooleanTriangle* t = f.manager->GetTriangle(1);
  ASSERT_TRUE(t);
  // Both ends have the same position, so there is no segment to list, but neither mesh point is
  // lost.
  EXPECT_TRUE(t->GetSegmentList().empty());
  ASSERT_EQ(t->GetTrianglePoints().size(), 2u);
  EXPECT_EQ(t->GetMeshPoint(t->GetTrianglePoints()[0]), a);
  EXPECT_EQ(t->GetMeshPoint(t->GetTrianglePoints()[1]), b);
}

TEST(KVXPolyBooleanTriangleManager, SegmentMissingFromItsTriangleFailsTheManager) {
  // The segment's triangle cannot take its bar end (a bar of another
  // triangle): the failure is kept and AddSegment reports it.
  Fixture f;
  int far[3];
  // Looks for a triangle that shares no vertex with triangle 1, so that none of its bars can be a
  // bar of triangle 1. After the break, far holds its vertices.
  int t = 2;
  for (; t <= f.cube0->GetMaxTriangleIndex(); ++t) {
    f.cube0->GetTriangle(t, far);
    bool shares = false;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) shares = shares || far[i] == f.v[k];
    if (!shares) break;
  }
  ASSERT_LE(t, f.cube0->GetMaxTriangleIndex());
  const int inside = f.Add(InTriangle(1), f.Mix(0.5, 0.25, 0.25));
  const int wrong = f.Add(OnBar(far[0], far[1]), {0.125, 0.5, 0.625});
  ASSERT_TRUE(f.segments->AddSegment(inside, wrong));
  f.Start();
  EXPECT_EQ(f.manager->GetFirstFailure(), KVX_E_FAIL);
  EXPECT_EQ(f.manager->AddSegment(1, inside, InTriangle(1), wrong, OnBar(far[0], far[1])), KVX_E_FAIL);
}

TEST(KVXPolyBooleanTriangleManager, UpdateGivesCornersTheirVertexAndMergesCoincidentPoints) {
  // A triangle point at corner 2, and two points that differ only across the
  // face (the axis the projection drops): one 2D position, two map points.
  Fixture f;
  // Finds the axis on which all three corners agree. A face of the cube lies in a coordinate
  // plane, so the loop ends before the index reaches 3.
  int normal = 0;
  while (f.corner[0][normal] != f.corner[1][normal] || f.corner[0][normal] != f.corner[2][normal]) ++normal;
  const int atCorner = f.Add(InTriangle(1), f.corner[2]);
  const int inside = f.Add(InTriangle(1), f.Mix(0.5, 0.25, 0.25));
  KVXMathPoint above = f.Mix(0.5, 0.25, 0.25);
  above[normal] += 0.125;
  const int other = f.Add(InTriangle(1), above);
  ASSERT_TRUE(f.segments->AddSegment(inside, atCorner));
  ASSERT_TRUE(f.segments->AddSegment(other, atCorner));
  f.Start();
  ASSERT_EQ(f.manager->GetFirstFailure(), KVX_S_OK);
  // They must be apart before the update, or the equality at the end would not show a merge.
  ASSERT_NE(f.map->GetMapIndex(other), f.map->GetMapIndex(inside));
  KVXRawCollint list;
  list.Append(1);
  ASSERT_GE(f.manager->UpdateTriangles(list), 0);
  EXPECT_EQ(f.map->GetVertex(0, f.map->GetMapIndex(atCorner)), f.v[2]);
  int v = 0;
  // The point was added as a triangle point; the update rewrites its location in the segment set
  // as well as in the map.
  ASSERT_EQ(f.segments->GetMeshPoint(0, atCorner).GetType(), KVXPoly::eVertex);
  f.segments->GetMeshPoint(0, atCorner).GetVertex(v);
  EXPECT_EQ(v, f.v[2]);
  EXPECT_EQ(f.manager->GetTriangle(1)->GetVertexPoints().size(), 1u);
  EXPECT_EQ(f.map->GetMapIndex(other), f.map->GetMapIndex(inside));

  // A triangle without an object cannot be updated.
  list.RemoveAll();
  // All points were placed inside triangle 1 and none on the shared bar, so the neighbour never
  // got an object.
  list.Append(f.neighbour);
  EXPECT_EQ(f.manager->UpdateTriangles(list), KVX_E_FAIL);
}

TEST(KVXPolyBooleanTriangleManager, PointOnSegmentLocation) {
  Fixture f;
  const int a = f.Add(AtVertex(f.v[0]), f.corner[0]);
  const int b = f.Add(AtVertex(f.v[1]), f.corner[1]);
  const int onBar = f.Add(OnBar(f.v[0], f.v[1]), f.Mix(0.5, 0.5, 0));
  const int inside = f.Add(InTriangle(1), f.Mix(0.5, 0.25, 0.25));
  const int loose = f.segments->AddPoint();
  f.Start();
  int x = 0, y = 0, t = 0;
  // Both ends are corners of bar 0, so the segment's location is that bar: onBar is on it, while
  // inside is not.
  EXPECT_TRUE(f.manager->IsPointOnSegmentLocation(a, b, onBar, x, y, t));
  EXPECT_FALSE(f.manager->IsPointOnSegmentLocation(a, b, inside, x, y, t));
  // With one end in the interior the location is the whole triangle, whose bars count as part of
  // it; t returns that triangle.
  EXPECT_TRUE(f.manager->IsPointOnSegmentLocation(a, inside, onBar, x, y, t));
  EXPECT_EQ(t, 1);
  // A point without any location is accepted and does not count as a failure.
  EXPECT_TRUE(f.manager->IsPointOnSegmentLocation(a, b, loose, x, y, t));
  EXPECT_EQ(f.manager->GetFirstFailure(), KVX_S_OK);
  // Two undefined ends: neither on a bar nor in a triangle.
  kvxtest::CountFatalErrors fatal;
  EXPECT_FALSE(f.manager->IsPointOnSegmentLocation(loose, loose, inside, x, y, t));
  EXPECT_EQ(fatal.Last(), "AssertionFailed:0");
  EXPECT_EQ(f.manager->GetFirstFailure(), KVX_E_FAIL);
}

}  // namespace
