// Drop paths: stop rules, slopes at vertices, steps across triangles and
// sides, failures and parallel runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "KVXPolyMeshCriticalMorseIndexOperator.h"
#include "KVXPolyMeshDropPathOnTerrainOperator.h"
#include "KVXTaskParallel.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyMeshDropPathOnTerrainOperatorImpl.h"

namespace {

using Op = KVXPolyMeshDropPathOnTerrainOperator;
using Position = Op::Position_t;
using Path = Op::Path_t;
constexpr KVXResult kFail = static_cast<KVXResult>(0x80004005u);
// Bad directions, bad triangle numbers and NaN heights give this code. A missing Init, refused
// null slopes and an overlong path give kFail.
constexpr KVXResult kInvalid = static_cast<KVXResult>(0x80070057u);

// Returns the implementation class because the tests reach members such as GetStoredSlopes and
// InitInternal. The static_cast holds only as long as CreateInstance builds exactly that class.
// Init is left to the caller, since an index operator has to be set before it.
std::unique_ptr<KVXPolyMeshDropPathOnTerrainOperatorImpl> Make(const KVXIPolyMesh& iMesh, bool iCheck = true) {
  std::unique_ptr<KVXPolyMeshDropPathOnTerrainOperatorImpl> op(static_cast<KVXPolyMeshDropPathOnTerrainOperatorImpl*>(
      Op::CreateInstance(iMesh, KVXGetDefaultTolerance())));
  // With the check on, zero slopes are an error, so tests on flat terrain pass false.
  op->ChangeSlopeTestStatus(iCheck);
  return op;
}

// A bump with its top at (2, 2) on a 4 x 4 grid of unit cells.
kvxtest::MeshPtr Peak(double iSign) {
  return kvxtest::HeightField(4, 4.0, [iSign](double x, double y) {
    // The factor 1.1 makes the two axes differ: next to the top at height 10, (1, 2) has 9 and (2,
    // 1) has 8.9. A sign of -1 turns the bump into a pit.
    return iSign * (10.0 - (x - 2.0) * (x - 2.0) - 1.1 * (y - 2.0) * (y - 2.0));
  });
}

// Every element starts where the previous ended; the path is monotone in the
// height order of its direction.
void ExpectChained(const Path& iPath, int iDirection) {
  for (std::size_t k = 0; k < iPath.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(iPath[k].m_StartPosition && iPath[k].m_EndPosition);
    if (k > 0) {
      // This compares the pointers, not the contents: neighbouring elements share one position
      // object.
      EXPECT_EQ(iPath[k].m_StartPosition, iPath[k - 1].m_EndPosition);
      EXPECT_TRUE(iPath[k].m_StartPoint == iPath[k - 1].m_EndPoint);
    }
    // True when the end comes before the start in the height order. Direction 1 goes down and
    // needs true, direction 0 goes up and needs false.
    const bool down = KVXPolyMeshRingOperator::LocalCmpPoint(iPath[k].m_EndPoint, iPath[k].m_StartPoint);
    EXPECT_EQ(down, iDirection == 1);
  }
}

TEST(KVXPolyMeshDropPathOnTerrainOperator, StopsAtExtremaAndBorder) {
  auto peak = Peak(1.0);
  auto pit = Peak(-1.0);
  const int center = kvxtest::HeightFieldVertex(4, 2, 2);
  const int border = kvxtest::HeightFieldVertex(4, 2, 0);
  struct Case {
    const KVXIPolyMesh* mesh;
    int vertex, direction;
    bool allowBorder;
    bool empty;
  } cases[] = {
      {peak.get(), center, 0, false, true},   // maximum, climbing
      {pit.get(), center, 1, false, true},    // minimum, descending
      {peak.get(), border, 0, false, true},   // border vertex
      {peak.get(), border, 0, true, false},   // border start allowed
      {peak.get(), center, 1, false, false},  // from the top down
      {pit.get(), center, 0, false, false},   // from the bottom up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertex * 10 + c.direction + (c.allowBorder ? 100 : 0));
    // The sequential classifier also gives border vertices a kind.
    std::unique_ptr<KVXPolyMeshCriticalMorseIndexOperator> index(
        KVXPolyMeshCriticalMorseIndexOperator::CreateInstance2(*c.mesh));
    auto op = Make(*c.mesh);
    // The index operator is handed over before it has run, because Init runs it. It is declared
    // before the path operator and so outlives it.
    op->SetIndexOperator(index.get());
    ASSERT_EQ(op->Init(), 0);
    op->m_AllowBorderStart = c.allowBorder;
    Path path;
    // A start that leads nowhere is not a failure: Run returns 0 and leaves the path empty.
    EXPECT_EQ(op->Run(c.vertex, c.direction, path), 0);
    EXPECT_EQ(path.empty(), c.empty);
    if (path.empty()) continue;
    ExpectChained(path, c.direction);
    const auto& last = *path.back().m_EndPosition;
    // The one case with this flag set climbs the peak from its border, so its end is known
    // exactly.
    if (c.allowBorder) {
      // Climbs to the top, a maximum of the interior.
      ASSERT_EQ(last.m_Kind, Position::kOnVertex);
      EXPECT_EQ(last.m_Vertex, center);
    } else if (last.m_Kind == Position::kOnVertex) {
      // Leaves the top and ends on the border.
      EXPECT_TRUE(c.mesh->IsBoundaryVertex(last.m_Vertex));
    }
  }
}

TEST(KVXPolyMeshDropPathOnTerrainOperator, TiltedPlaneLeavesVerticesThroughTriangles) {
  // Steepest descent points along (0.6, 0.8), which is neither a grid axis nor a cell diagonal, so
  // a path cannot leave an inner vertex along a bar.
  auto plane = kvxtest::HeightField(8, 8.0, [](double x, double y) { return -3.0 * (0.6 * x + 0.8 * y); });
  auto op = Make(*plane);
  ASSERT_EQ(op->Init(), 0);
  // Indices 0 and 8 are left out, as a path from a border vertex stays empty by default.
  for (int j = 1; j < 8; ++j)
    for (int i = 1; i < 8; ++i) {
      const int v = kvxtest::HeightFieldVertex(8, i, j);
      SCOPED_TRACE(v);
      // These slopes were stored by Init. Both the first of them and the first element of the path
      // below must cross a triangle.
      const auto& slopes = op->GetStoredSlopes(v, 1);
      ASSERT_FALSE(slopes.empty());
      EXPECT_EQ(slopes.front().m_Position->m_Kind, 1);  // across a triangle
      Path path;
      EXPECT_EQ(op->Run(v, 1, path), 0);
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(path.front().m_Crossing, 1);
      ExpectChained(path, 1);
      // Descends to the border at x = 8 or y = 8.
      const KVXMathPoint& end = path.back().m_EndPoint;
      EXPECT_TRUE(std::fabs(end.GetX() - 8) < 1e-9 || std::fabs(end.GetY() - 8) < 1e-9) << end.GetX() << " " << end.GetY();
    }
}

TEST(KVXPolyMeshDropPathOnTerrainOperator, SlopeOrderAndNeighbourTests) {
  // Vertex 1 of a fan whose ring is all higher: no way down; the lowest ring
  // vertex leads the way up order.
  auto fan = kvxtest::VertexFan(0.0, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
  auto op = Make(*fan);
  ASSERT_EQ(op->Init(), 0);
  EXPECT_TRUE(op->GetStoredSlopes(1, 1).empty());
  std::vector<Op::Slope_t> up;
  ASSERT_EQ(op->ComputeSlopesAtVertex(1, 0, up), 0);
  ASSERT_FALSE(up.empty());
  // Way up: no slope may come before its successor in the vector order, so the list never
  // increases. Equal neighbours are allowed.
  for (std::size_t k = 1; k < up.size(); ++k)
    EXPECT_FALSE(KVXPolyMeshRingOperator::LocalCmpVector(up[k - 1].m_Direction, up[k].m_Direction));
  std::vector<Op::Slope_t> down;
  // Vertex 2 is a ring vertex at height 1 with the center at 0 below it, so a way down exists. Its
  // list must run in the opposite order to the way up.
  ASSERT_EQ(op->ComputeSlopesAtVertex(2, 1, down), 0);
  ASSERT_FALSE(down.empty());
  for (std::size_t k = 1; k < down.size(); ++k)
    EXPECT_FALSE(KVXPolyMeshRingOperator::LocalCmpVector(down[k].m_Direction, down[k - 1].m_Direction));
  // A neighbour at the vertex's own position is not above it: a bar slope down.
  auto twin = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {0, 0, 0}}, {{1, 2, 4}, {1, 4, 3}});
  // Vertices 1 and 4 coincide and the bar between them has no length, so this operator is made
  // with the slope check off.
  auto op2 = Make(*twin, false);
  ASSERT_EQ(op2->Init(), 0);
  std::vector<Op::Slope_t> s;
  ASSERT_EQ(op2->ComputeSlopesAtVertex(1, 1, s), 0);
  bool bar = false;
  // Kind 0 is a slope along a bar, with the far vertex in m_Neighbor. Vertices 2 and 3 are both
  // higher than vertex 1, which leaves the twin as the only neighbour to go down to.
  for (const auto& x : s) bar = bar || (x.m_Position->m_Kind == 0 && x.m_Position->m_Neighbor == 4);
  EXPECT_TRUE(bar);
}

TEST(KVXPolyMeshDropPathOnTerrainOperator, ValleyBarsDownhillRidgeBarsUphill) {
  // A valley (sign 1) or a ridge (sign -1) along y = 2, sloping along x, that
  // the path follows to the border vertex at x = 0.
  for (const int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    const double g = sign;
    // With sign 1 the lowest line is y = 2 and it falls towards x = 0; sign -1 mirrors the
    // heights, so the same line becomes a ridge that climbs towards x = 0.
    auto terrain = kvxtest::HeightField(6, 6.0, [g](double x, double y) { return g * (std::fabs(y - 2.0) + 0.1 * x); });
    auto op = Make(*terrain);
    ASSERT_EQ(op->Init(), 0);
    const int direction = sign > 0 ? 1 : 0;
    Path path;
    // From (4, 4) the line moves 0.1 in x for each unit of y, so it reaches y = 2 near x = 3.8 and
    // then has to turn along the bars.
    EXPECT_EQ(op->Run(kvxtest::HeightFieldVertex(6, 4, 4), direction, path), 0);
    ASSERT_FALSE(path.empty());
    ExpectChained(path, direction);
    int along = 0;
    // Counts the elements that run along a bar (crossing 0) with both ends on y = 2, which shows
    // that the path follows the line instead of zigzagging over it.
    for (const auto& e : path)
      if (e.m_Crossing == 0 && std::fabs(e.m_StartPoint.GetY() - 2.0) < 1e-12 &&
          std::fabs(e.m_EndPoint.GetY() - 2.0) < 1e-12)
        ++along;
    EXPECT_GE(along, 1);
    ASSERT_EQ(path.back().m_EndPosition->m_Kind, Position::kOnVertex);
    EXPECT_EQ(path.back().m_EndPosition->m_Vertex, kvxtest::HeightFieldVertex(6, 0, 2));
  }
}

TEST(KVXPolyMeshDropPathOnTerrainOperator, FlowBackAcrossTheStartSideSnapsToTheLowerEnd) {
  // Falls towards -x (and a little towards -y): from the middle of a side of
  // constant x whose triangle lies on its +x side, the flow leads back across it.
  auto plane = kvxtest::HeightField(4, 4.0, [](double x, double y) { return x + 0.1 * y; });
  auto op = Make(*plane);
  ASSERT_EQ(op->Init(), 0);
  int tested = 0;
  for (int t = 1; t <= plane->GetMaxTriangleIndex(); ++t) {
    int v[3];
    KVXMathPoint x[3];
    plane->GetTriangle(t, v);
    for (int k = 0; k < 3; ++k) plane->GetVertexPosition(v[k], x[k]);
    for (int a = 0; a < 3; ++a) {
      const int b = (a + 1) % 3, c = (a + 2) % 3;
      // Keeps sides of constant x whose third vertex has a larger x, so that the flow towards -x
      // leaves the triangle at once. Sides at x = 0 are skipped because they lie on the border.
      if (x[a].GetX() != x[b].GetX() || x[c].GetX() <= x[a].GetX() || x[a].GetX() == 0.0) continue;
      SCOPED_TRACE(t);
      const KVXMathPoint mid((x[a].GetX() + x[b].GetX()) / 2, (x[a].GetY() + x[b].GetY()) / 2,
                             (x[a].GetZ() + x[b].GetZ()) / 2);
      Path path;
      EXPECT_EQ(op->Run(mid, t, 1, path), 0);
      ASSERT_FALSE(path.empty());
      // Crossing 0 means that the path slides along the start side instead of entering the
      // triangle.
      EXPECT_EQ(path.front().m_Crossing, 0);
      ASSERT_EQ(path.front().m_EndPosition->m_Kind, Position::kOnVertex);
      // Both ends share x, so the one with the smaller y is lower. From (2, 1.5) on the side
      // between (2, 1) and (2, 2) the path goes to (2, 1), at 2.1 against 2.2.
      EXPECT_EQ(path.front().m_EndPosition->m_Vertex, x[a].GetY() < x[b].GetY() ? v[a] : v[b]);
      ++tested;
    }
  }
  // Fails if the filter above let no side through, in which case nothing would have been checked.
  EXPECT_GT(tested, 0);
}

TEST(KVXPolyMeshDropPathOnTerrainOperator, CrossingNearAVertexBecomesTheVertex) {
  // From (0.3, 0.2) the steepest line passes (1, 1e-4), within the resolution
  // of the vertex (1, 0).
  const auto height = [](double x, double y) { return -(0.7 * x - 0.1999 * y); };
  // Descent runs along (0.7, -0.1999), so from (0.3, 0.2) a step of 0.7 in x ends at y = 0.2 -
  // 0.1999 = 0.0001.
  auto plane = kvxtest::HeightField(4, 4.0, height);
  auto op = Make(*plane);
  ASSERT_EQ(op->Init(), 0);
  const KVXMathPoint start(0.3, 0.2, height(0.3, 0.2));
  int found = 0;
  // The triangle that holds the start is found by trying them all: the others return 0 and append
  // nothing.
  for (int t = 1; t <= plane->GetMaxTriangleIndex(); ++t) {
    Path path;
    ASSERT_EQ(op->Run(start, t, 1, path), 0);
    if (path.empty()) continue;
    ++found;
    ASSERT_EQ(path.front().m_EndPosition->m_Kind, Position::kOnVertex);
    EXPECT_EQ(path.front().m_EndPosition->m_Vertex, kvxtest::HeightFieldVertex(4, 1, 0));
    // The end is moved to the vertex, but the element still counts as crossing the triangle.
    EXPECT_EQ(path.front().m_Crossing, 1);
  }
  // The start lies strictly inside one triangle, so exactly one may accept it.
  EXPECT_EQ(found, 1);
}

TEST(KVXPolyMeshDropPathOnTerrainOperator, StartPointInTriangle) {
  auto plane = kvxtest::HeightField(4, 4.0, [](double x, double y) { return -(0.6 * x + 0.8 * y); });
  auto op = Make(*plane);
  ASSERT_EQ(op->Init(), 0);
  int v[3];
  const int t = 10;
  ASSERT_EQ(plane->GetTriangle(t, v), 0);
  KVXMathPoint x[3];
  for (int k = 0; k < 3; ++k) plane->GetVertexPosition(v[k], x[k]);
  // Halfway between the first two corners, so the position must be recognised as lying on a side.
  const KVXMathPoint mid((x[0].GetX() + x[1].GetX()) / 2, (x[0].GetY() + x[1].GetY()) / 2,
                         (x[0].GetZ() + x[1].GetZ()) / 2);
  const KVXMathPoint inside((x[0].GetX() + x[1].GetX() + x[2].GetX()) / 3, (x[0].GetY() + x[1].GetY() + x[2].GetY()) / 3,
                            (x[0].GetZ() + x[1].GetZ() + x[2].GetZ()) / 3);
  struct Case {
    KVXMathPoint p;
    int kind;  // -1: nothing appended
  } cases[] = {{x[1], Position::kOnVertex}, {mid, Position::kOnSide}, {inside, Position::kInTriangle},
               {KVXMathPoint(-5, -5, 0), -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Path path;
    EXPECT_EQ(op->Run(c.p, t, 1, path), 0);
    if (c.kind < 0) {
      EXPECT_TRUE(path.empty());
      continue;
    }
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front().m_StartPosition->m_Kind, c.kind);
    if (c.kind == Position::kOnSide) {
      EXPECT_EQ(path.front().m_StartPosition->m_Triangle, t);
      // m_T is the fraction along the side. At the midpoint it is 0.5 from whichever end it is
      // counted.
      EXPECT_NEAR(path.front().m_StartPosition->m_T, 0.5, 1e-12);
    }
    ExpectChained(path, 1);
  }
}

TEST(KVXPolyMeshDropPathOnTerrainOperator, LengthLimitOnOneTriangle) {
  auto tri = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, -1}, {0, 1, -0.5}}, {{1, 2, 3}});
  auto op = Make(*tri);
  ASSERT_EQ(op->Init(), 0);
  kvxtest::CaptureOutput out;
  Path path;
  // The start lies on the plane z = -x - 0.5y, and descent along (1, 0.5) meets the long side at
  // (0.6, 0.4). That one element already uses up the limit of this one-triangle mesh, so Run fails
  // but leaves it in the path.
  EXPECT_EQ(op->Run(KVXMathPoint(0.2, 0.2, -0.3), 1, 1, path), kFail);
  EXPECT_EQ(path.size(), 1u);
  EXPECT_NE(out.Text().find("KVXPolyMeshDropPathOnTerrainOperatorImpl::MainLoop : Too many elt in path - abord \n"),
            std::string::npos);
}

TEST(KVXPolyMeshDropPathOnTerrainOperator, NullSlopeCheckOnFlatTriangle) {
  auto flat = kvxtest::HeightField(4, 4.0, [](double, double) { return 0.0; });
  {
    // With the check on, Init meets the zero slopes.
    auto op = Make(*flat, true);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op->Init(), kFail);
    EXPECT_NE(out.Text().find("KVXPolyMeshDropPathOnTerrainOperatorImpl::Init : error in InitInternal !\n"),
              std::string::npos);
    // InitInternal reports the zero slope by throwing; Init turns the exception into kFail and a
    // message.
    EXPECT_THROW(op->InitInternal(), KVXPolyMeshDropPathInternalError);
  }
  auto op = Make(*flat, false);
  ASSERT_EQ(op->Init(), 0);
  const KVXMathPoint start(1.3, 1.2, 0.0);
  Path path;
  EXPECT_EQ(op->Run(start, 8, 1, path) < 0 && path.empty(), false);
  // Crosses along +x, horizontally.
  Path p2;
  int t = 0;
  // Stops at the first triangle that accepts the start and keeps its number, so the same run can
  // be repeated below with the check on.
  for (int k = 1; k <= flat->GetMaxTriangleIndex() && !t; ++k) {
    Path probe;
    op->Run(start, k, 1, probe);
    if (!probe.empty()) {
      t = k;
      p2 = probe;
    }
  }
  ASSERT_NE(t, 0);
  ASSERT_FALSE(p2.empty());
  // Without any slope the path goes along +x, so y must be carried over exactly, with no rounding.
  EXPECT_EQ(p2.front().m_EndPoint.GetY(), start.GetY());
  EXPECT_GT(p2.front().m_EndPoint.GetX(), start.GetX());
  // The check can be switched after Init and acts on Run too: the start that just gave a path now
  // fails.
  op->ChangeSlopeTestStatus(true);
  kvxtest::CaptureOutput out;
  Path p3;
  EXPECT_EQ(op->Run(start, t, 1, p3), kFail);
  EXPECT_NE(out.Text().find("KVXPolyMeshDropPathOnTerrainOperatorImpl::Run : error in RunInternal !\n"),
            std::string::npos);
}

TEST(KVXPolyMeshDropPathOnTerrainOperator, FlatTerrainPathsEnd) {
  auto flat = kvxtest::HeightField(6, 6.0, [](double, double) { return 1.0; });
  auto op = Make(*flat, false);
  ASSERT_EQ(op->Init(), 0);
  for (int v = 1; v <= flat->GetMaxVertexIndex(); ++v)
    for (int d = 0; d < 2; ++d) {
      Path path;
      const KVXResult rc = op->Run(v, d, path);
      // With no drop to follow a path may hit the length limit, so kFail is accepted as well. What
      // counts is that the walk ends and is no longer than the number of triangles.
      EXPECT_TRUE(rc == 0 || rc == kFail);
      EXPECT_LE(path.size(), static_cast<std::size_t>(flat->GetNbTriangles()));
    }
}

class FailingIndex : public KVXPolyMeshCriticalMorseIndexOperator {
 public:
  // A code used nowhere else in these tests, so Init returning it proves that the operator's own
  // result is passed on unchanged.
  KVXResult Run() override { return static_cast<KVXResult>(0x80004321u); }
  KVXResult GetIndex(int, KVXPolyMeshVertexKind&) const override { return kFail; }
  void SetCallback(KVXPolyMeshWatershedCallback*) override {}
};

TEST(KVXPolyMeshDropPathOnTerrainOperator, InitAndBadInput) {
  auto peak = Peak(1.0);
  const int v = kvxtest::HeightFieldVertex(4, 1, 1);
  {
    auto op = Make(*peak);
    Path path;
    EXPECT_EQ(op->Run(v, 1, path), kFail);  // before Init
    EXPECT_EQ(op->Init(), 0);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op->Init(), 0);
    // A second Init succeeds without computing again and says so in this message.
    EXPECT_EQ(out.Text(), "KVXPolyMeshDropPathOnTerrainOperatorImpl::InitInternal : has already results, skip\n");
    // Only 0 and 1 are directions.
    EXPECT_EQ(op->Run(v, 2, path), kInvalid);
    EXPECT_EQ(op->Run(v, -1, path), kInvalid);
    // For vertex numbers out of range just a negative result is required, not a particular code.
    EXPECT_LT(op->Run(100000, 1, path), 0);
    EXPECT_LT(op->Run(-3, 1, path), 0);
    EXPECT_EQ(op->Run(KVXMathPoint(1, 1, 0), 100000, 1, path), kInvalid);
    // Triangles are counted from 1, so 0 is refused like a number beyond the last.
    EXPECT_EQ(op->Run(KVXMathPoint(1, 1, 0), 0, 1, path), kInvalid);
    // One path was passed to all the refused calls, so this shows that none of them appended
    // anything.
    EXPECT_TRUE(path.empty());
  }
  {
    FailingIndex index;
    auto op = Make(*peak);
    op->SetIndexOperator(&index);
    EXPECT_EQ(op->Init(), static_cast<KVXResult>(0x80004321u));
  }
  {
    // The grid column at x = 2 gets NaN while the others keep a plain slope, and Init must refuse
    // the mesh.
    auto nan = kvxtest::HeightField(4, 4.0, [](double x, double) {
      return x == 2.0 ? std::numeric_limits<double>::quiet_NaN() : x;
    });
    auto op = Make(*nan);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op->Init(), kInvalid);
  }
}

TEST(KVXPolyMeshDropPathOnTerrainOperator, GivenStartSlopeServesFirstVertexOnly) {
  auto peak = Peak(1.0);
  auto op = Make(*peak);
  ASSERT_EQ(op->Init(), 0);
  const int v = kvxtest::HeightFieldVertex(4, 2, 2);
  const auto& stored = op->GetStoredSlopes(v, 1);
  // With a single slope, back() would be the usual choice and the two paths could not differ.
  ASSERT_GE(stored.size(), 2u);
  Path path;
  // Starts with the last stored slope, the one furthest from the usual first choice.
  EXPECT_EQ(op->Run(v, stored.back(), 1, path), 0);
  ASSERT_FALSE(path.empty());
  Path usual;
  EXPECT_EQ(op->Run(v, 1, usual), 0);
  ASSERT_FALSE(usual.empty());
  EXPECT_FALSE(path.front().m_EndPoint == usual.front().m_EndPoint);
}

// Runs every vertex in both directions on one shared operator and returns the end points of each
// path. Run is const here, and the operator must have been initialised before the tasks start.
std::vector<std::vector<KVXMathPoint>> AllPaths(const KVXPolyMeshDropPathOnTerrainOperator& iOp, int iNbVertices,
                                                int iThreads) {
  KVXTaskParallel::ScopedConcurrency limit(iThreads);
  // All slots exist before the loop and each task fills only its own, so no lock is needed and the
  // order of the results does not depend on scheduling.
  std::vector<std::vector<KVXMathPoint>> out(2 * static_cast<std::size_t>(iNbVertices));
  KVXTaskParallel::For(2 * iNbVertices, [&](std::int64_t k) {
    Path path;
    // Slot k holds vertex k / 2 + 1 and direction k % 2, so k = 5 is vertex 3 going down. The
    // result code is ignored: what a failed run left in its path is compared as well.
    iOp.Run(static_cast<int>(k / 2) + 1, static_cast<int>(k % 2), path);
    for (const auto& e : path) out[static_cast<std::size_t>(k)].push_back(e.m_EndPoint);
  });
  return out;
}

TEST(KVXPolyMeshDropPathOnTerrainOperatorParallel, EightThreadsGiveTheSamePaths) {
  auto terrain = kvxtest::FractalTerrain(24, 5, 0.2);
  auto op = Make(*terrain, false);
  ASSERT_EQ(op->Init(), 0);
  const int n = terrain->GetMaxVertexIndex();
  const auto one = AllPaths(*op, n, 1);
  const auto eight = AllPaths(*op, n, 8);
  ASSERT_EQ(one.size(), eight.size());
  std::size_t elements = 0;
  for (std::size_t k = 0; k < one.size(); ++k) {
    ASSERT_EQ(one[k].size(), eight[k].size()) << k;
    // Compared exactly, without tolerance, because the number of threads must not change a single
    // bit of the walk.
    for (std::size_t j = 0; j < one[k].size(); ++j) EXPECT_TRUE(one[k][j] == eight[k][j]);
    elements += one[k].size();
  }
  // There must be more elements than paths, so the comparison cannot pass on empty or nearly empty
  // output.
  EXPECT_GT(elements, one.size());
}

}  // namespace
