/*
 * Checks how the mesh points of a segment set are joined into map points, and how the map then
 * merges, moves, reconciles and extends them. A test fills the segment set of a two-cube fixture
 * first and builds the map afterwards, because the map is built from the points present at that
 * moment; a point added later has to be given to both. Mesh points, map points and vertices count
 * from 1, and 0 stands for none. The last two tests turn to neighbours of the map: the removal of
 * opposite segments, which needs a map, and the projection of a point into a box.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KVXPolyBars.h"
#include "KVXPolyBooleanMap.h"
#include "KVXPolyBooleanSegments1.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyConstruction.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshPoints.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::AtVertex;
using kvxtest::InTriangle;
using kvxtest::MeshPtr;
using kvxtest::OnBar;

// Feasible boxes handed out by map index; a missing one is empty.
class FixedBoxes : public KVXPolyBooleanFeasibleBoxes {
 public:
  // The failing index returns before oBox is written, so the caller's box stays as it was. An
  // index past the end of the list is not an error: it succeeds with a default box.
  KVXResult GetFeasibleBox(int iMapIndex, KVXMathBox& oBox) override {
    if (iMapIndex == failing) return KVX_E_FAIL;
    oBox = iMapIndex < static_cast<int>(boxes.size()) ? boxes[iMapIndex] : KVXMathBox();
    return KVX_S_OK;
  }
  std::vector<KVXMathBox> boxes;
  // Map points count from 1, so the default 0 lets the query succeed for each real map point.
  int failing = 0;
};

// Two unit cubes, the second moved by (0.5, 0.5, 0.5), with their bars and
// gridded positions, and an empty segment set on them.
struct TwoCubes {
  // The arithmetic is made for a cube from -2 to 2, which encloses both operands (0 to 1.5), so
  // one grid serves the two of them.
  TwoCubes()
      : cube0(kvxtest::Cube()),
        cube1(kvxtest::Cube({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5})),
        arithmetic(kvxtest::GridArithmeticFor(*kvxtest::Cube({-2, -2, -2}, {2, 2, 2}))),
        positions0(*cube0, *arithmetic),
        positions1(*cube1, *arithmetic),
        mutable0(*cube0, bars0, positions0),
        operand0(mutable0),
        operand1(*cube1, bars1, positions1),
        source(cube0.get(), cube1.get()),
        segments(&source) {}

  // Tries the eight vertices of a cube and compares gridded positions with ==, so iAt has to be a
  // position the grid holds exactly, such as 0.5 or 1. Returns 0 when no vertex is there, which
  // the callers rule out with ASSERT_GT where it matters.
  int Corner(const KVXPolyGriddedPositionsConst& iPositions, const KVXMathPoint& iAt) const {
    for (int v = 1; v <= 8; ++v) {
      KVXMathPoint p;
      if (iPositions.Get(v, p) >= 0 && p == iAt) return v;
    }
    return 0;
  }
  // Call it after the points have been added to segments. Without boxes the merges and moves run
  // without feasible regions.
  std::unique_ptr<KVXPolyBooleanMap> Map(KVXPolyBooleanFeasibleBoxes* iBoxes = nullptr) {
    return std::make_unique<KVXPolyBooleanMap>(*arithmetic, &operand0, &operand1, iBoxes, segments);
  }

  // Members are built in this order and destroyed in reverse. Positions refer to the cubes and the
  // arithmetic, the operands to cubes, bars and positions, and the segments to the source, so
  // moving a declaration up could hand out a reference to something not yet built.
  MeshPtr cube0, cube1;
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic;
  kvxtest::GriddedMeshPositions positions0, positions1;
  KVXPolyBars bars0, bars1;
  KVXPolyGriddedMeshAndBars mutable0;
  KVXPolyGriddedMeshAndBarsConst operand0, operand1;
  KVXPolyBooleanSegments1 source;
  KVXPolyBooleanSegments2 segments;
};

TEST(KVXPolyBooleanMap, PointsEqualInSinglePrecisionShareOneMapPoint) {
  TwoCubes f;
  // Floats near 0.75 are about 6e-8 apart, so 1e-12 vanishes when q is rounded to single
  // precision, while the 1e-3 of r survives.
  const KVXMathPoint p(0.75, 0.5, 0.5), q(0.75 + 1e-12, 0.5, 0.5), r(0.75 + 1e-3, 0.5, 0.5);
  f.segments.AddPoint(InTriangle(1), OnBar(1, 2), p);
  f.segments.AddPoint(InTriangle(2), InTriangle(3), q);
  f.segments.AddPoint(InTriangle(2), InTriangle(3), r);
  auto map = f.Map();
  ASSERT_TRUE(map->IsValid());
  EXPECT_EQ(map->GetMapIndex(1), 1);
  EXPECT_EQ(map->GetMapIndex(2), 1);
  // A map point carries the number of its first mesh point: the groups are {1, 2} and {3}, so
  // their indices are 1 and 3, and 2 is no map point.
  EXPECT_EQ(map->GetMapIndex(3), 3);
  // Mesh point 2 was added at q but reads back the position of the map point it joined.
  EXPECT_EQ(map->GetMeshPointPosition(2), p);
  EXPECT_EQ(map->GetGroup(1), (std::vector<int>{1, 2}));
  EXPECT_TRUE(map->GetGroup(2).empty());
  // -1 says that the index is not a map point at all, unlike the 0 below.
  EXPECT_EQ(map->GetVertex(0, 2), -1);
  // Neither point is a vertex of either cube: both vertices are still to make.
  EXPECT_EQ(map->GetVertex(0, 1), 0);
  EXPECT_EQ(map->GetVertex(1, 1), 0);
}

TEST(KVXPolyBooleanMap, VertexOfOneOperandOnABarOfTheOther) {
  TwoCubes f;
  const int v = f.Corner(f.positions0, {1, 1, 1});
  ASSERT_GT(v, 0);
  KVXMathPoint at;
  f.positions0.Get(v, at);
  f.segments.AddPoint(AtVertex(v), OnBar(1, 2), at);
  // Known only by its triangle, yet at the same position, so it joins the group that already has
  // vertex v in operand 0.
  f.segments.AddPoint(InTriangle(4), OnBar(1, 2), at);
  auto map = f.Map();
  EXPECT_EQ(map->GetVertex(0, 1), v);
  EXPECT_EQ(map->GetVertex(1, 1), 0);
  EXPECT_EQ(map->GetMapIndexOfVertex(0, v), 1);
  // Vertex numbers belong to one operand. The same number in operand 1 is another corner, which no
  // mesh point refers to.
  EXPECT_EQ(map->GetMapIndexOfVertex(1, v), 0);
  EXPECT_EQ(map->FindMeshPointOnBar(1, 1, 2, 1), 1);
  // Mesh point 1 sits at vertex v, and a vertex lies on each bar that ends there. The other end
  // does not matter, so 99 can be a number the cube does not have.
  EXPECT_EQ(map->FindMeshPointOnBar(1, 0, v, 99), 1);
  EXPECT_EQ(map->FindMeshPointOnBar(1, 1, 3, 4), 0);
  EXPECT_EQ(map->GetMeshIndex(f.cube1.get()), 1);
  EXPECT_EQ(map->GetMeshIndex(nullptr), -1);

  // Vertices are made only where one is wanted, at the map point's position.
  const int before = f.cube0->GetMaxVertexIndex();
  EXPECT_EQ(map->CreateVertices(1, f.mutable0), KVX_E_FAIL);  // not that operand
  // Map point 1 already has v in operand 0, so the call succeeds without adding a vertex, as the
  // unchanged maximum index shows.
  EXPECT_EQ(map->CreateVertices(0, f.mutable0), KVX_S_OK);
  EXPECT_EQ(f.cube0->GetMaxVertexIndex(), before);
  // Requesting a vertex where one exists must not replace v by a mark for one still to be made.
  map->RequestVertex(0, 1);
  EXPECT_EQ(map->GetVertex(0, 1), v);
}

TEST(KVXPolyBooleanMap, VertexAtTwoPositionsIsReportedAndMakesTheMapUnusable) {
  TwoCubes f;
  const int v = f.Corner(f.positions0, {1, 1, 1});
  // The positions are 0.75 apart in x, so they cannot share a map point, and one vertex would have
  // to belong to two.
  f.segments.AddPoint(AtVertex(v), InTriangle(1), {1, 1, 1});
  f.segments.AddPoint(AtVertex(v), InTriangle(2), {0.25, 1, 1});
  // Has to be in place before the map is built, since the constructor makes the report.
  kvxtest::CountFatalErrors fatal;
  auto map = f.Map();
  EXPECT_EQ(fatal.Last(), "AssertionFailed:mapIndex == mapIndex0");
  EXPECT_FALSE(map->IsValid());
}

TEST(KVXPolyBooleanMap, MergeKeepsTheVertexAndRekeysIt) {
  TwoCubes f;
  const int v = f.Corner(f.positions1, {0.5, 0.5, 0.5});
  ASSERT_GT(v, 0);
  f.segments.AddPoint(InTriangle(1), InTriangle(2), {0.75, 0.5, 0.5});
  f.segments.AddPoint(InTriangle(3), AtVertex(v), {0.5, 0.5, 0.5});
  auto map = f.Map();
  ASSERT_EQ(map->GetMapIndexOfVertex(1, v), 2);
  // The first index survives although the vertex belonged to the second. The vertex therefore has
  // to move to map point 1, and the lookup from vertex to map point has to follow, or it would
  // still lead to the dissolved index 2.
  EXPECT_EQ(map->Merge(1, 2), 1);
  EXPECT_EQ(map->GetVertex(1, 1), v);
  EXPECT_EQ(map->GetMapIndexOfVertex(1, v), 1);
  EXPECT_EQ(map->GetVertex(1, 2), -1);
  EXPECT_EQ(map->GetMapIndex(2), 1);
  EXPECT_EQ(map->GetGroup(1), (std::vector<int>{1, 2}));
  EXPECT_TRUE(map->GetGroup(2).empty());
}

TEST(KVXPolyBooleanMap, MergeOfTwoVerticesFailsButGoesOn) {
  TwoCubes f;
  const int a = f.Corner(f.positions1, {0.5, 0.5, 0.5}), b = f.Corner(f.positions1, {1.5, 0.5, 0.5});
  f.segments.AddPoint(InTriangle(1), AtVertex(a), {0.5, 0.5, 0.5});
  f.segments.AddPoint(InTriangle(1), AtVertex(b), {1.5, 0.5, 0.5});
  auto map = f.Map();
  // A map point holds at most one vertex per operand, and here both bring one of operand 1. The
  // call reports failure but still joins the points and keeps a, the vertex of the surviving
  // index.
  EXPECT_EQ(map->Merge(1, 2), KVX_E_FAIL);
  EXPECT_EQ(map->GetVertex(1, 1), a);
  EXPECT_EQ(map->GetMapIndex(2), 1);
}

TEST(KVXPolyBooleanMap, MergeMovesIntoTheFeasibleBoxes) {
  struct Case {
    const char* name;
    KVXMathBox kept, removed;
    KVXMathPoint expected;
    bool printed;
  };
  const KVXMathPoint pk(0, 0, 0), pr(0.5, 0, 0);
  // Only x differs between the cases. The kept point is at 0 and the removed one at 0.5. A box
  // that holds the other point's position decides for that position. Otherwise the result is
  // clamped to the common part of both boxes: x from 0.2 to 0.25 in the third case, which gives
  // 0.2. In the last case 0.1 is below 0.4, so nothing is common and the kept point stays.
  const std::vector<Case> cases = {
      {"removed box holds the kept point", {{-1, -1, -1}, {0.1, 1, 1}}, {{-1, -1, -1}, {1, 1, 1}}, pk, false},
      {"kept box holds the removed point", {{-1, -1, -1}, {1, 1, 1}}, {{0.4, -1, -1}, {1, 1, 1}}, pr, false},
      {"boxes overlap", {{-1, -1, -1}, {0.25, 1, 1}}, {{0.2, -1, -1}, {1, 1, 1}}, {0.2, 0, 0}, false},
      {"boxes apart", {{-1, -1, -1}, {0.1, 1, 1}}, {{0.4, -1, -1}, {1, 1, 1}}, pk, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoCubes f;
    f.segments.AddPoint(InTriangle(1), InTriangle(2), pk);
    f.segments.AddPoint(InTriangle(3), InTriangle(4), pr);
    FixedBoxes boxes;
    // Entry 0 only fills the place before map point 1.
    boxes.boxes = {KVXMathBox(), c.kept, c.removed};
    auto map = f.Map(&boxes);
    kvxtest::CaptureOutput out;
    // Even boxes that lie apart do not make the merge fail; the message is the only sign.
    EXPECT_GE(map->Merge(1, 2), 0);
    EXPECT_EQ(map->GetPosition(1), c.expected);
    EXPECT_EQ(out.Text().find("** Intersection of bounding boxes is empty! **") != std::string::npos, c.printed);
    // The two points started 0.5 apart and end at one position, so at least one mesh point moved.
    EXPECT_FALSE(map->GetMovedMeshPoints().empty());
  }
}

TEST(KVXPolyBooleanMap, SetVertexMovesMergesOrReports) {
  TwoCubes f;
  const int v = f.Corner(f.positions1, {0.5, 0.5, 0.5});
  const int w = f.Corner(f.positions1, {1.5, 0.5, 0.5});
  // An offset of 1e-3 is too large to be rounded away, so the point does not start at the corner
  // and SetVertex has something to move.
  f.segments.AddPoint(InTriangle(1), InTriangle(2), {0.5 + 1e-3, 0.5, 0.5});
  f.segments.AddPoint(InTriangle(3), AtVertex(w), {1.5, 0.5, 0.5});
  f.segments.AddPoint(InTriangle(3), InTriangle(4), {1.0, 0.75, 0.5});
  auto map = f.Map();
  // The point takes the vertex's position: it moved.
  EXPECT_EQ(map->SetVertex(1, 1, v), 0);
  EXPECT_EQ(map->GetPosition(1), KVXMathPoint(0.5, 0.5, 0.5));
  EXPECT_EQ(map->GetMovedMeshPoints(), std::vector<int>{1});
  // Repeating the call changes nothing, which the return value 1 tells apart from the 0 of a real
  // change.
  EXPECT_EQ(map->SetVertex(1, 1, v), 1);
  // A vertex already held by another map point merges the two.
  EXPECT_EQ(map->SetVertex(3, 1, w), 0);
  EXPECT_EQ(map->GetMapIndex(3), 2);
  kvxtest::CountFatalErrors fatal;
  // Map point 1 already holds v and cannot take a second vertex of the same operand.
  EXPECT_EQ(map->SetVertex(1, 1, w), KVX_E_FAIL);
  EXPECT_EQ(fatal.Last(), "AssertionFailed:_Vertices[iMesh][mapIndex] == iVertex");
}

TEST(KVXPolyBooleanMap, ReconcileMovesTheSmallestDifferenceFirst) {
  TwoCubes f;
  // The coordinate differences are 1 in x, 0.25 in y and 0.125 in z, so z is the cheapest to make
  // equal.
  const KVXMathPoint pa(0, 0, 0), pb(1, 0.25, -0.125);
  f.segments.AddPoint(InTriangle(1), InTriangle(2), pa);
  f.segments.AddPoint(InTriangle(3), InTriangle(4), pb);
  {
    FixedBoxes boxes;
    // Point 2 may not leave pb. Point 1 may go up to 0.05 in x and y, too little for either
    // difference, but its z range of -1 to 0.5 admits -0.125.
    boxes.boxes = {KVXMathBox(), {{-1, -1, -1}, {0.05, 0.05, 0.5}}, KVXMathBox(pb, pb)};
    auto map = f.Map(&boxes);
    EXPECT_EQ(map->ReconcilePoints(1, 2, 1, 1, 1), 0);
    EXPECT_EQ(map->GetPosition(1), KVXMathPoint(0, 0, -0.125));
    EXPECT_EQ(map->GetPosition(2), pb);
    // One equal coordinate is enough: z now agrees, so there is nothing left to do.
    EXPECT_EQ(map->ReconcilePoints(1, 2, 1, 1, 1), 1);
  }
  {
    FixedBoxes boxes;
    // Each box is a single point, so neither side can move and no coordinate can be made equal.
    boxes.boxes = {KVXMathBox(), KVXMathBox(pa, pa), KVXMathBox(pb, pb)};
    auto map = f.Map(&boxes);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(map->ReconcilePoints(1, 2, 1, 1, 1), KVX_E_FAIL);
    EXPECT_NE(out.Text().find("** Cannot reconcile points. **"), std::string::npos);
    EXPECT_EQ(map->GetPosition(1), pa);
    // From here a box query for map point 2 answers with an error instead of a box.
    boxes.failing = 2;
    EXPECT_EQ(map->ReconcilePoints(1, 2, 1, 1, 1), KVX_E_FAIL);
  }
}

TEST(KVXPolyBooleanMap, NewPointsAtVerticesAndCreatedVertices) {
  TwoCubes f;
  f.segments.AddPoint(InTriangle(1), InTriangle(2), {0.75, 0.5, 0.5});
  auto map = f.Map();
  const int v = f.Corner(f.positions0, {0, 1, 0});
  // The segment set and the map number new mesh points alike.
  EXPECT_EQ(f.segments.AddVertexPoint(0, v), 2);
  const int p = map->AddMeshPointAtVertex(0, v, 1);
  EXPECT_EQ(p, 2);
  const int m = map->GetMapIndex(p);
  EXPECT_EQ(map->GetPosition(m), KVXMathPoint(0, 1, 0));
  EXPECT_EQ(map->GetVertex(0, m), v);
  EXPECT_EQ(map->GetVertex(1, m), 0);
  EXPECT_EQ(map->GetOrCreateMapIndex(0, v), m);
  f.segments.AddPoint(InTriangle(1), InTriangle(2), {0.75, 0.5, 0.5});
  EXPECT_EQ(map->AddMeshPointLike(1), 3);
  // Mesh point 3 joined map point 1 and lies in the same triangle of operand 0, so the two form
  // one group there.
  EXPECT_EQ(map->GetSubMap(0)->GetGroupSize(3), 2);
  // Points added after construction are listed as moved too.
  EXPECT_EQ(map->GetMovedMeshPoints(), (std::vector<int>{2, 3}));

  // Map point 1 wants a vertex in operand 0; m has one there already.
  const int before = f.cube0->GetMaxVertexIndex();
  ASSERT_EQ(map->CreateVertices(0, f.mutable0), KVX_S_OK);
  const int made = map->GetVertex(0, 1);
  // Exactly one vertex is added: map point 1 had none in operand 0, while m keeps v.
  EXPECT_EQ(made, before + 1);
  EXPECT_EQ(f.cube0->GetMaxVertexIndex(), before + 1);
  KVXMathPoint at;
  ASSERT_GE(f.positions0.Get(made, at), 0);
  EXPECT_EQ(at, KVXMathPoint(0.75, 0.5, 0.5));
  EXPECT_EQ(map->GetMapIndexOfVertex(0, made), 1);

  map->SetMark(1, 2);
  map->SetMark(m, 1);
  // Clears both marks without being told which map points were marked.
  map->ClearMarks();
  EXPECT_EQ(map->GetMark(1), 0);
  EXPECT_EQ(map->GetMark(m), 0);
}

TEST(KVXPolyBooleanMap, SubMapGroupsByCommonTriangle) {
  // A map point seen from two different triangles of operand 0 is not
  // manifold there; seen from one triangle of operand 1 it is.
  TwoCubes f;
  // A source with intersection points gives the segment set its table.
  KVXPolyIntersectionPoint ip;
  ip.SetElement(0, 1);
  ip.SetElement(1, 1);
  f.source.AddIntersectionPoint(ip);
  // The fixture's own segment set was built before the source had a point, so a new one is needed
  // here.
  KVXPolyBooleanSegments2 segments(&f.source);
  const KVXMathPoint at(0.75, 0.5, 0.5);
  KVXPolyBooleanSegments2& s = segments;
  s.AddPoint(InTriangle(1), InTriangle(1), at);
  s.AddPoint(InTriangle(2), InTriangle(1), at);
  s.AddPoint(InTriangle(3), InTriangle(4), {0.5, 0.75, 0.5});
  ASSERT_TRUE(s.AddSegment(2, 3));
  auto map = std::make_unique<KVXPolyBooleanMap>(*f.arithmetic, &f.operand0, &f.operand1, nullptr, s);
  KVXPolyBooleanSubMap* sub0 = map->GetSubMap(0);
  KVXPolyBooleanSubMap* sub1 = map->GetSubMap(1);
  ASSERT_TRUE(sub0 && sub1);
  EXPECT_EQ(sub1->GetGroupSize(1), 2);
  EXPECT_EQ(sub1->NextNonManifoldPoint(), 0);
  // Mesh points 1 and 2 share map point 1 but lie in triangles 1 and 2 of operand 0, so each forms
  // a group of its own.
  EXPECT_EQ(sub0->GetGroupSize(1), 1);
  // The search keeps its place between calls: it hands out the two mesh points in turn and then 0
  // for the end.
  EXPECT_EQ(sub0->NextNonManifoldPoint(), 1);
  EXPECT_EQ(sub0->NextNonManifoldPoint(), 2);
  EXPECT_EQ(sub0->NextNonManifoldPoint(), 0);
  int a = 0, b = 0;
  EXPECT_TRUE(map->FindSegmentBetween(1, 3, a, b));
  // The answer names mesh points, not map points: the stored segment starts at 2, which belongs to
  // map point 1.
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  // Segments have a direction, and none runs from map point 3 to 1.
  EXPECT_FALSE(map->FindSegmentBetween(3, 1, a, b));
}

TEST(KVXPolyBooleanSegments2, RemoveOppositeSegments) {
  TwoCubes f;
  KVXPolyIntersectionPoint ip;
  ip.SetElement(0, 1);
  ip.SetElement(1, 1);
  f.source.AddIntersectionPoint(ip);
  KVXPolyBooleanSegments2 s(&f.source);
  const KVXMathPoint p(0.75, 0.5, 0.5), q(0.5, 0.75, 0.5), r(0.5, 0.5, 0.75);
  const int a = s.AddPoint(InTriangle(1), InTriangle(1), p);
  const int b = s.AddPoint(InTriangle(1), InTriangle(1), q);
  const int c = s.AddPoint(InTriangle(1), InTriangle(1), q);  // b's map point
  const int d = s.AddPoint(InTriangle(1), InTriangle(1), p);  // a's map point
  const int e = s.AddPoint(InTriangle(1), InTriangle(1), r);
  const int g = s.AddPoint(InTriangle(1), InTriangle(1), r);  // e's map point
  // Seen as map points, (a, b) and (c, d) run between the same two in opposite directions, (e, g)
  // starts and ends at one, and (b, e) has no counterpart.
  ASSERT_TRUE(s.AddSegment(a, b));
  ASSERT_TRUE(s.AddSegment(e, g));
  ASSERT_TRUE(s.AddSegment(b, e));
  ASSERT_TRUE(s.AddSegment(c, d));
  KVXRawCollint firsts, seconds;
  // Opposites share map points, not mesh points, so nothing can be matched without a map.
  EXPECT_EQ(s.RemoveOppositeSegments(nullptr, firsts, seconds), KVX_E_FAIL);
  KVXPolyBooleanMap map(*f.arithmetic, &f.operand0, &f.operand1, nullptr, s);
  ASSERT_EQ(s.RemoveOppositeSegments(&map, firsts, seconds), KVX_S_OK);
  ASSERT_EQ(firsts.Size(), 3);
  ASSERT_EQ(seconds.Size(), 3);
  // (a, b) with its opposite (c, d), then the degenerate (e, g) alone.
  EXPECT_EQ(firsts[1], a);
  EXPECT_EQ(seconds[1], b);
  EXPECT_EQ(firsts[2], c);
  EXPECT_EQ(seconds[2], d);
  EXPECT_EQ(firsts[3], e);
  EXPECT_EQ(seconds[3], g);
  EXPECT_EQ(s.GetNbSegments(), 1);
  EXPECT_TRUE(s.LocateSegment(b, e));
  // Nothing left to remove; the lists are emptied first.
  ASSERT_EQ(s.RemoveOppositeSegments(&map, firsts, seconds), KVX_S_OK);
  EXPECT_EQ(firsts.Size(), 0);
}

TEST(KVXPolyConstruction, ProjectToBoundingBox) {
  KVXMathPoint p(2, -1, 0.5);
  // Each coordinate is clamped by itself: 2 becomes 1, -1 becomes 0, and 0.5 is already inside.
  EXPECT_EQ(KVXPolyConstruction::ProjectToBoundingBox(KVXMathBox({0, 0, 0}, {1, 1, 1}), p), KVX_S_OK);
  EXPECT_EQ(p, KVXMathPoint(1, 0, 0.5));
  // An empty box has no nearest point, so the call fails and leaves p as it was.
  EXPECT_EQ(KVXPolyConstruction::ProjectToBoundingBox(KVXMathBox(), p), KVX_E_FAIL);
  EXPECT_EQ(p, KVXMathPoint(1, 0, 0.5));
}

}  // namespace
