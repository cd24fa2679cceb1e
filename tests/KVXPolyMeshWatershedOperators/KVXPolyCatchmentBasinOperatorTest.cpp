// Catchment basins: divides from the saddles, the re-triangulated copy, the
// basins and their boundaries, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "KVXPolyCatchmentBasinOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyCatchmentBasinOperatorImpl.h"

namespace {

using Op = KVXPolyCatchmentBasinOperator;
using Result = Op::Result_t;
using DropPath = KVXPolyMeshDropPathOnTerrainOperator;
// The top bit is set in both codes, so they are negative as signed results. That is why success
// can be told by >= 0 further down.
constexpr KVXResult kFail = static_cast<KVXResult>(0x80004005u);
constexpr KVXResult kInvalid = static_cast<KVXResult>(0x80070057u);

// The tests need the implementation class to reach SaddleSlopes, Flows, Init and MergeFlows, so
// the created instance is cast down and owned here. The cast is unchecked and holds only as long
// as CreateInstance builds this very class.
std::unique_ptr<KVXPolyCatchmentBasinOperatorImpl> Make(const KVXIPolyMesh& iMesh) {
  return std::unique_ptr<KVXPolyCatchmentBasinOperatorImpl>(
      static_cast<KVXPolyCatchmentBasinOperatorImpl*>(Op::CreateInstance(iMesh, KVXGetDefaultTolerance())));
}

// Basin, triangle and boundary numbers in a result refer to this mesh and not to the input, so
// checks on a result have to go through it.
kvxtest::MeshPtr ResultMesh(Op& ioOp) { return kvxtest::MeshPtr(static_cast<KVXPolyMeshImpl*>(ioOp.GetResultMesh())); }

// Two pits at (2, 4) and (6, 4) of an 8 x 8 grid, a saddle at (4, 4) between.
kvxtest::MeshPtr TwoPits() {
  // Both pits have height 0.04 and the saddle 4 + 0.04 = 4.04. The small slope in y breaks ties
  // between rows: beside the left pit, (2, 3) is at 1.03 and (2, 5) at 1.05, so equal heights do
  // not decide the way down.
  return kvxtest::HeightField(8, 8.0, [](double x, double y) {
    return std::min((x - 2) * (x - 2), (x - 6) * (x - 6)) + (y - 4) * (y - 4) + 0.01 * y;
  });
}

// The result mesh is valid, its triangles are split among the basins exactly
// once, the map agrees, and no two triangles on one side of a divide bar... each
// boundary bar is a bar of the result mesh between triangles of its two basins.
void ExpectConsistent(const KVXIPolyMesh& iMesh, const Result& iResult) {
  EXPECT_EQ(kvxtest::CheckMesh(iMesh), "");
  std::size_t total = 0;
  for (const auto& entry : iResult.m_Basins) {
    ASSERT_TRUE(entry.second);
    total += entry.second->m_Triangles.size();
    for (const int t : entry.second->m_Triangles) {
      EXPECT_TRUE(iMesh.IsTriangle(t)) << t;
      const auto it = iResult.m_TriangleToBasin.find(t);
      ASSERT_NE(it, iResult.m_TriangleToBasin.end());
      EXPECT_EQ(it->second, entry.first);
    }
    for (const auto& boundary : entry.second->m_Boundaries) {
      ASSERT_TRUE(boundary);
      // The basin that lists a boundary must be one of its two sides. The comparison is by
      // address, so a copy of the basin with the same id would not pass.
      EXPECT_TRUE(boundary->m_Basin1 == entry.second.get() || boundary->m_Basin2 == entry.second.get());
      for (const auto& bar : boundary->m_Bars) {
        int t1 = 0, t2 = 0;
        ASSERT_GE(iMesh.GetBarTriangles(bar.first, bar.second, t1, t2), 0);
        // A bar on the border of the mesh has a triangle on one side only and therefore cannot be
        // part of a boundary between basins.
        ASSERT_TRUE(t1 > 0 && t2 > 0);
        // Sets make the order of the two sides irrelevant. If both triangles lay in one basin, the
        // set would shrink to one id and differ from the pair of basins.
        const std::set<int> sides{iResult.m_TriangleToBasin.at(t1), iResult.m_TriangleToBasin.at(t2)};
        EXPECT_EQ(sides, (std::set<int>{boundary->m_Basin1->m_Id, boundary->m_Basin2->m_Id}));
      }
    }
  }
  // A triangle left out of the basins makes the sum fall short of the mesh count. A triangle
  // listed in two basins has already failed the map check above, since the map holds one basin for
  // it.
  EXPECT_EQ(total, static_cast<std::size_t>(iMesh.GetNbTriangles()));
  EXPECT_EQ(iResult.m_TriangleToBasin.size(), total);
}

TEST(KVXPolyCatchmentBasinOperator, TerrainWithoutSaddleIsOneBasin) {
  // The bottom of the bowl lies at y = 2.1, off the grid, so one vertex is clearly lowest: (2, 2)
  // has height 0.01, while (2, 3) has 0.81 and (2, 1) has 1.21.
  auto mesh = kvxtest::HeightField(4, 4.0, [](double x, double y) { return (x - 2) * (x - 2) + (y - 2.1) * (y - 2.1); });
  auto op = Make(*mesh);
  Result result;
  kvxtest::CaptureOutput out;
  ASSERT_EQ(op->Run(result), 0) << out.Text();
  EXPECT_TRUE(op->Flows().empty());
  // The border vertices in the middle of each side are border saddles whose
  // rising wedges leave along border bars: they give no flow.
  EXPECT_EQ(op->SaddleSlopes().count(kvxtest::HeightFieldVertex(4, 2, 0)), 1u);
  for (const auto& saddle : op->SaddleSlopes()) EXPECT_TRUE(saddle.second.empty()) << saddle.first;
  auto copy = ResultMesh(*op);
  // 4 x 4 squares of two triangles make 32. Without flows nothing is cut, so the copy keeps that
  // count.
  EXPECT_EQ(copy->GetNbTriangles(), 32);
  // A basin is keyed by the vertex at the bottom of its pit, here (2, 2).
  ASSERT_EQ(result.m_Basins.count(kvxtest::HeightFieldVertex(4, 2, 2)), 1u);
  EXPECT_EQ(result.m_Basins.at(kvxtest::HeightFieldVertex(4, 2, 2))->m_Triangles.size(), 32u);
  ExpectConsistent(*copy, result);
}

TEST(KVXPolyCatchmentBasinOperator, TwoPitsAndASaddleGiveTwoBasinsAndOneDivide) {
  auto mesh = TwoPits();
  auto op = Make(*mesh);
  Result result;
  kvxtest::CaptureOutput out;
  ASSERT_EQ(op->Run(result), 0) << out.Text();
  const int saddle = kvxtest::HeightFieldVertex(8, 4, 4);
  ASSERT_EQ(op->SaddleSlopes().count(saddle), 1u);
  // The ground falls towards both pits and rises along x = 4 on either side, so the saddle has two
  // rising slopes, and each gives one flow.
  EXPECT_EQ(op->SaddleSlopes().at(saddle).size(), 2u);
  EXPECT_EQ(op->Flows().size(), 2u);
  auto copy = ResultMesh(*op);
  ExpectConsistent(*copy, result);
  const int left = kvxtest::HeightFieldVertex(8, 2, 4), right = kvxtest::HeightFieldVertex(8, 6, 4);
  ASSERT_EQ(result.m_Basins.count(left), 1u);
  ASSERT_EQ(result.m_Basins.count(right), 1u);
  std::size_t nonEmpty = 0;
  // Only basins that hold triangles are counted, so an entry without triangles in the map would
  // not upset the expected 2.
  for (const auto& entry : result.m_Basins) nonEmpty += entry.second->m_Triangles.empty() ? 0 : 1;
  EXPECT_EQ(nonEmpty, 2u);
  const auto& basin = *result.m_Basins.at(left);
  ASSERT_EQ(basin.m_Boundaries.size(), 1u);
  const auto& boundary = *basin.m_Boundaries[0];
  // The divide follows x = 4, where the height is 4 + (y - 4)² + 0.01y, so its lowest point is the
  // saddle itself.
  EXPECT_EQ(boundary.m_LowestVertex, saddle);
  EXPECT_NE(boundary.m_First, -1);
  KVXMathPoint first, last;
  // The end vertices are looked up in the copy, as cutting may have added vertices that the input
  // does not have.
  copy->GetVertexPosition(boundary.m_First, first);
  copy->GetVertexPosition(boundary.m_Last, last);
  // The two flows climb from the saddle to opposite borders, y = 0 and y = 8. The set leaves open
  // which end counts as first.
  EXPECT_EQ(std::set<double>({first.GetY(), last.GetY()}), (std::set<double>{0.0, 8.0}));
}

TEST(KVXPolyCatchmentBasinOperator, CallersMeshIsNeverTouchedAndIdsReferToTheCopy) {
  auto base = kvxtest::FractalTerrain(16, 7);
  // With gaps in the numbering the highest index is larger than the count, so code that mixes up
  // the two would fail here.
  auto mesh = kvxtest::WithIndexGaps(*base);
  const int nbTriangles = mesh->GetNbTriangles();
  const int maxTriangle = mesh->GetMaxTriangleIndex();
  auto op = Make(*mesh);
  Result result;
  kvxtest::CaptureOutput out;
  const KVXResult rc = op->Run(result);
  // The input is compared before the return code is asserted, so it is checked even when Run
  // fails.
  EXPECT_EQ(mesh->GetNbTriangles(), nbTriangles);
  EXPECT_EQ(mesh->GetMaxTriangleIndex(), maxTriangle);
  ASSERT_EQ(rc, 0) << out.Text();
  auto copy = ResultMesh(*op);
  ExpectConsistent(*copy, result);
  // More than one basin shows that the terrain was really divided; with a single basin the
  // boundary checks would have nothing to test.
  EXPECT_GT(result.m_Basins.size(), 1u);
}

TEST(KVXPolyCatchmentBasinOperator, SecondRunIsRefusedAndLeavesTheResultAlone) {
  auto mesh = TwoPits();
  auto op = Make(*mesh);
  Result result;
  kvxtest::CaptureOutput out;
  ASSERT_EQ(op->Run(result), 0);
  const std::size_t basins = result.m_Basins.size();
  const std::size_t triangles = result.m_TriangleToBasin.size();
  auto copy = ResultMesh(*op);
  const int nb = copy->GetNbTriangles();
  // The messages of the first run are dropped, so the exact comparison below sees only those of
  // the second.
  out.Clear();
  EXPECT_EQ(op->Run(result), kFail);
  EXPECT_EQ(out.Text(), "KVXPolyCatchmentBasinOperatorImpl::Run : has already results, skip\n");
  EXPECT_EQ(result.m_Basins.size(), basins);
  EXPECT_EQ(result.m_TriangleToBasin.size(), triangles);
  EXPECT_EQ(copy->GetNbTriangles(), nb);
}

// Two kinds of refusal are told apart: coordinates that are not finite give kInvalid, an empty
// mesh or bad connectivity gives kFail.
TEST(KVXPolyCatchmentBasinOperator, BadInputIsRefused) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    KVXResult expected;
  };
  auto nan = TwoPits();
  // Vertices are numbered from 1 along the row y = 0, so vertex 5 is (4, 0) and vertex 7 below is
  // (6, 0). Both keep their x and y; only the height is spoiled.
  nan->SetVertexPosition(5, KVXMathPoint(4.0, 0.0, std::numeric_limits<double>::quiet_NaN()));
  auto inf = TwoPits();
  inf->SetVertexPosition(7, KVXMathPoint(6.0, 0.0, std::numeric_limits<double>::infinity()));
  Case cases[] = {
      {"nan", std::move(nan), kInvalid},
      {"infinite", std::move(inf), kInvalid},
      {"empty", kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{}), kFail},
      {"pinched", kvxtest::PinchedVertex(), kFail},
      {"three triangles on a bar", kvxtest::BarSharedByThree(), kFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    auto op = Make(*c.mesh);
    Result result;
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op->Run(result), c.expected);
    // A refused run must not leave some of its basins behind in the caller's result.
    EXPECT_TRUE(result.m_Basins.empty());
  }
}

TEST(KVXPolyCatchmentBasinOperator, ClosedMeshAndOneTriangleEndWithoutHanging) {
  // The sphere has no border at which a flow could end, and the lone triangle has no interior
  // vertex. Both may succeed or fail, but success must be consistent and failure must be kFail.
  kvxtest::MeshPtr meshes[] = {kvxtest::Icosphere(2),
                               kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 1}, std::vector<int>{1, 2, 3})};
  for (const auto& mesh : meshes) {
    auto op = Make(*mesh);
    Result result;
    kvxtest::CaptureOutput out;
    const KVXResult rc = op->Run(result);
    if (rc >= 0) {
      auto copy = ResultMesh(*op);
      ExpectConsistent(*copy, result);
    } else {
      EXPECT_EQ(rc, kFail);
    }
  }
}

// Flows built by hand on a grid: points on one bar closer than the resolution
// join; a vertex met before ends the later flow.
TEST(KVXPolyCatchmentBasinOperator, MergeFlowsJoinsCloseBarPointsAndRevisitedVertices) {
  auto mesh = TwoPits();
  auto op = Make(*mesh);
  {
    // This capture has its own scope, so what Init writes does not reach the exact comparison
    // after the merge.
    kvxtest::CaptureOutput out;
    ASSERT_EQ(op->Init(), 0);
  }
  const auto vertexPos = [](int iVertex) {
    auto p = std::make_shared<DropPath::Position_t>();
    p->m_Kind = DropPath::Position_t::kOnVertex;
    p->m_Vertex = iVertex;
    return p;
  };
  const auto sidePos = [](int iTriangle, double iT) {
    auto p = std::make_shared<DropPath::Position_t>();
    p->m_Kind = DropPath::Position_t::kOnSide;
    p->m_Triangle = iTriangle;
    p->m_A = 0;
    p->m_B = 1;
    p->m_T = iT;
    return p;
  };
  // Side 0 of triangle 1 is the bar from vertex 1 (0, 0) to vertex 2 (1, 0).
  const KVXMathPoint a(0.5, 0.0, 1.0), b(0.5 + 1e-4, 0.0, 1.0);
  // m_T is the weight of the first end of the side, so x = 1 - T on this bar: T = 0.5 gives point
  // a, and T = 0.5 - 1e-4 gives b, slightly nearer to vertex 2.
  const auto pa = sidePos(1, 0.5), pb = sidePos(1, 0.5 - 1e-4);
  const int v10 = kvxtest::HeightFieldVertex(8, 0, 1), v11 = kvxtest::HeightFieldVertex(8, 1, 1);
  const KVXMathPoint x10(0, 1, 0), x11(1, 1, 0), x12(1, 2, 0);
  using Elem = DropPath::PathElem_t;
  // Order matters, because earlier flows stay and later ones are cut. Flow 0 goes from (0, 1)
  // through a to (1, 1), flow 1 crosses the same bar at b, and flow 2 runs into the start of flow
  // 0.
  std::vector<DropPath::Path_t> flows(3);
  flows[0] = {Elem{x10, vertexPos(v10), a, pa, 1, 1}, Elem{a, pa, x11, vertexPos(v11), 1, 2}};
  flows[1] = {Elem{x12, vertexPos(kvxtest::HeightFieldVertex(8, 1, 2)), b, pb, 1, 3},
              Elem{b, pb, x11, vertexPos(v11), 1, 4}};
  flows[2] = {Elem{x12, vertexPos(kvxtest::HeightFieldVertex(8, 2, 2)), x10, vertexPos(v10), 0, 0},
              Elem{x10, vertexPos(v10), x11, vertexPos(v11), 0, 0}};
  kvxtest::CaptureOutput out;
  ASSERT_EQ(op->MergeFlows(flows), 0);
  // The line is written once, for the join on the bar; ending a flow at a vertex met before writes
  // nothing.
  EXPECT_EQ(out.Text(), "KVXPolyCatchmentBasinOperatorImpl::MergeFlowsinterior merge\n");
  // Flow 1 loses what came after the bar, and its end moves from b to a. It also takes over the
  // position object of flow 0, so both flows name one point and not two that lie 1e-4 apart.
  ASSERT_EQ(flows[1].size(), 1u);
  EXPECT_TRUE(flows[1][0].m_EndPoint == a);
  EXPECT_EQ(flows[1][0].m_EndPosition, pa);
  // Vertex (0, 1), a regular vertex, started the first flow: the third ends there.
  ASSERT_EQ(flows[2].size(), 1u);
  EXPECT_TRUE(flows[2][0].m_EndPoint == x10);
  // The flow that came first keeps both of its elements.
  EXPECT_EQ(flows[0].size(), 2u);
}

}  // namespace
