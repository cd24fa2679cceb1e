// Flooding into basins and the chains of bars between them.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "internal/KVXPolyMeshWatershedBoundaryOpe.h"

namespace {

using Ope = KVXPolyMeshWatershedBoundaryOpe;
using Result = KVXPolyCatchmentBasinOperator::Result_t;
using Bars = std::set<std::pair<int, int>>;
constexpr int kN = 4;

int V(int i, int j) { return kvxtest::HeightFieldVertex(kN, i, j); }

kvxtest::MeshPtr Terrain(double (*iHeight)(double, double)) {
  return kvxtest::HeightField(kN, 4.0, [iHeight](double x, double y) { return iHeight(x, y); });
}

// The bars of column x = 2 of the grid, from the bottom border to the top one.
Bars ColumnDivide() {
  Bars bars;
  for (int j = 0; j < kN; ++j) bars.insert({V(2, j), V(2, j + 1)});
  return bars;
}

// Every triangle of the mesh lies in exactly one basin and the triangle map
// agrees with the basins.
void ExpectPartition(const KVXIPolyMesh& iMesh, const Result& iResult) {
  std::size_t total = 0;
  for (const auto& entry : iResult.m_Basins) {
    ASSERT_TRUE(entry.second);
    EXPECT_EQ(entry.second->m_Id, entry.first);
    total += entry.second->m_Triangles.size();
    for (const int t : entry.second->m_Triangles) {
      const auto it = iResult.m_TriangleToBasin.find(t);
      ASSERT_NE(it, iResult.m_TriangleToBasin.end());
      EXPECT_EQ(it->second, entry.first);
    }
  }
  EXPECT_EQ(total, static_cast<std::size_t>(iMesh.GetNbTriangles()));
  EXPECT_EQ(iResult.m_TriangleToBasin.size(), total);
}

TEST(KVXPolyMeshWatershedBoundaryOpe, OneMinimumWithoutDividesTakesEverything) {
  auto mesh = Terrain([](double x, double y) { return (x - 2) * (x - 2) + (y - 2) * (y - 2); });
  const Bars none;
  const std::vector<int> minima{V(2, 2), V(3, 3)};
  Result result;
  Ope ope(*mesh, none, minima);
  ASSERT_EQ(ope.Run(result), 0);
  ASSERT_EQ(result.m_Basins.size(), 2u);
  ExpectPartition(*mesh, result);
  EXPECT_EQ(result.m_Basins.at(V(2, 2))->m_Triangles.size(), 32u);
  // A later minimum of the same piece keeps an empty record.
  EXPECT_TRUE(result.m_Basins.at(V(3, 3))->m_Triangles.empty());
  for (const auto& entry : result.m_Basins) EXPECT_TRUE(entry.second->m_Boundaries.empty());
}

TEST(KVXPolyMeshWatershedBoundaryOpe, TwoMinimaAcrossADivideShareOneOpenBoundary) {
  auto mesh = Terrain([](double x, double y) { return -(x - 2) * (x - 2) + 0.1 * (y - 1.2) * (y - 1.2); });
  const Bars divide = ColumnDivide();
  const std::vector<int> minima{V(1, 2), V(3, 2)};
  Result result;
  kvxtest::CaptureOutput out;
  Ope ope(*mesh, divide, minima);
  ASSERT_EQ(ope.Run(result), 0);
  EXPECT_EQ(out.Text(), "");
  ASSERT_EQ(result.m_Basins.size(), 2u);
  ExpectPartition(*mesh, result);
  const auto& left = *result.m_Basins.at(V(1, 2));
  const auto& right = *result.m_Basins.at(V(3, 2));
  EXPECT_EQ(left.m_Triangles.size(), 16u);
  ASSERT_EQ(left.m_Boundaries.size(), 1u);
  ASSERT_EQ(right.m_Boundaries.size(), 1u);
  const auto& boundary = *left.m_Boundaries[0];
  EXPECT_EQ(left.m_Boundaries[0], right.m_Boundaries[0]);
  EXPECT_EQ(boundary.m_Basin1, &left);
  EXPECT_EQ(boundary.m_Basin2, &right);
  ASSERT_EQ(boundary.m_Bars.size(), 4u);
  for (std::size_t k = 1; k < boundary.m_Bars.size(); ++k)
    EXPECT_EQ(boundary.m_Bars[k - 1].second, boundary.m_Bars[k].first);
  const std::set<int> ends{boundary.m_First, boundary.m_Last};
  EXPECT_EQ(ends, (std::set<int>{V(2, 0), V(2, 4)}));
  EXPECT_EQ(boundary.m_LowestVertex, V(2, 1));
}

TEST(KVXPolyMeshWatershedBoundaryOpe, UnreachableRegionIsNamedAfterItsLowestVertex) {
  auto mesh = Terrain([](double x, double y) { return x + 0.5 * y; });
  const Bars divide = ColumnDivide();
  const std::vector<int> minima{V(0, 0)};
  Result result;
  kvxtest::CaptureOutput out;
  Ope ope(*mesh, divide, minima);
  ASSERT_EQ(ope.Run(result), 0);
  EXPECT_EQ(out.Text(), "KVXPolyMeshWatershedBoundaryOpe::Run [W] : remaining triangles to be put in basin = 16\n");
  ASSERT_EQ(result.m_Basins.size(), 2u);
  ExpectPartition(*mesh, result);
  // The right half's lowest vertex is on the divide.
  EXPECT_EQ(result.m_Basins.count(V(2, 0)), 1u);
}

TEST(KVXPolyMeshWatershedBoundaryOpe, LeftOverRegionsWithOneLowestVertexFormOneBasin) {
  // Both halves are unreachable and their lowest vertex is the foot of the
  // divide: they make one basin, and every triangle is mapped to it.
  auto mesh = Terrain([](double x, double y) { return (x - 2) * (x - 2) + y; });
  const Bars divide = ColumnDivide();
  const std::vector<int> minima;
  Result result;
  kvxtest::CaptureOutput out;
  Ope ope(*mesh, divide, minima);
  ASSERT_EQ(ope.Run(result), 0);
  ASSERT_EQ(result.m_Basins.size(), 1u);
  EXPECT_EQ(result.m_Basins.begin()->first, V(2, 0));
  EXPECT_EQ(result.m_Basins.begin()->second->m_Triangles.size(), 32u);
  EXPECT_TRUE(result.m_Basins.begin()->second->m_Boundaries.empty());
  ExpectPartition(*mesh, result);
}

TEST(KVXPolyMeshWatershedBoundaryOpe, EnclosedBasinHasAClosedBoundary) {
  auto mesh = Terrain([](double x, double y) { return (x - 2) * (x - 2) + (y - 2) * (y - 2) + 0.01 * x; });
  // The link of the centre vertex (the grid's diagonals run (i, j)-(i+1, j+1)).
  const int link[] = {V(1, 1), V(2, 1), V(3, 2), V(3, 3), V(2, 3), V(1, 2)};
  Bars ring;
  for (int k = 0; k < 6; ++k) ring.insert({std::min(link[k], link[(k + 1) % 6]), std::max(link[k], link[(k + 1) % 6])});
  const std::vector<int> minima{V(2, 2), V(0, 0)};
  Result result;
  kvxtest::CaptureOutput out;
  Ope ope(*mesh, ring, minima);
  ASSERT_EQ(ope.Run(result), 0);
  EXPECT_EQ(out.Text(), "KVXPolyMeshWatershedBoundaryOpe::Run : [W] closed boundary\n");
  ExpectPartition(*mesh, result);
  const auto& inner = *result.m_Basins.at(V(0, 0));
  EXPECT_EQ(result.m_Basins.at(V(2, 2))->m_Triangles.size(), 6u);
  ASSERT_EQ(inner.m_Boundaries.size(), 1u);
  const auto& boundary = *inner.m_Boundaries[0];
  EXPECT_EQ(boundary.m_First, -1);
  EXPECT_EQ(boundary.m_Last, -1);
  EXPECT_EQ(boundary.m_Bars.size(), 6u);
  EXPECT_EQ(boundary.m_LowestVertex, V(1, 2));  // 1.01 against 1.02 at (2, 1)
}

TEST(KVXPolyMeshWatershedBoundaryOpe, BordersMeetingAtAVertexEndTheirChainsThere) {
  // The column x = 2 cuts the left half L off; the diagonal (2, 0)-(3, 1)-(4, 2)
  // cuts the right half into A above and C below. At (2, 0) the border of L
  // with A meets the border of A with C and nothing else: each chain ends there.
  auto mesh = Terrain([](double x, double y) { return x + 0.5 * y; });
  Bars divides = ColumnDivide();
  divides.insert({V(2, 0), V(3, 1)});
  divides.insert({V(3, 1), V(4, 2)});
  const int l = V(0, 2), a = V(3, 3), c = V(4, 0);
  const std::vector<int> minima{l, a, c};
  Result result;
  kvxtest::CaptureOutput out;
  Ope ope(*mesh, divides, minima);
  ASSERT_EQ(ope.Run(result), 0) << out.Text();
  EXPECT_EQ(out.Text(), "");
  ExpectPartition(*mesh, result);
  ASSERT_EQ(result.m_Basins.size(), 3u);
  const auto& basinA = *result.m_Basins.at(a);
  ASSERT_EQ(basinA.m_Boundaries.size(), 2u);
  std::set<std::set<int>> ends;
  for (const auto& b : basinA.m_Boundaries) ends.insert({b->m_First, b->m_Last});
  EXPECT_EQ(ends, (std::set<std::set<int>>{{V(2, 0), V(2, 4)}, {V(2, 0), V(4, 2)}}));
  EXPECT_EQ(result.m_Basins.at(l)->m_Boundaries.size(), 1u);
  EXPECT_EQ(result.m_Basins.at(c)->m_Boundaries.size(), 1u);
}

TEST(KVXPolyMeshWatershedBoundaryOpe, LowestVertexOfBars) {
  auto mesh = Terrain([](double, double y) { return y; });
  const Bars none;
  const std::vector<int> minima;
  Ope ope(*mesh, none, minima);
  EXPECT_EQ(ope.GetLowestVertex({}), -1);
  // Vertices of row 0 are all at height 0: the first one met wins.
  EXPECT_EQ(ope.GetLowestVertex({{V(0, 1), V(1, 0)}, {V(0, 0), V(2, 0)}}), V(1, 0));
}

TEST(KVXPolyMeshWatershedBoundaryOpe, BarOfThreeTrianglesOnTheFrontThrows) {
  auto mesh = kvxtest::BarSharedByThree();
  const Bars none;
  const std::vector<int> minima;
  Ope ope(*mesh, none, minima);
  KVXPolyBitSet visited(static_cast<std::size_t>(mesh->GetMaxTriangleIndex()) + 1);
  std::vector<int> out, stack{1};
  kvxtest::CaptureOutput capture;
  EXPECT_THROW(ope.FillTriangleSet(out, stack, visited), std::runtime_error);
  EXPECT_EQ(capture.Text(), "KVXPolyMeshWatershedBoundaryOpe::FillTriangleSet : [E] bad edge\n");
  // Through Run the ring step refuses the non-manifold vertices first.
  Result result;
  EXPECT_EQ(ope.Run(result), static_cast<KVXResult>(0x80004005u));
}

}  // namespace
