/*
 * Checks walks along the border of a mesh, from one border point to another in both directions or
 * once round a hole. The operator appends its path to curves supplied by the caller, and the tests
 * turn these into lists of integer codes to compare them with the border order known for a small
 * grid. Points off the border, a target on a different border and null arguments must make the
 * call fail.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyRegularizeHoleOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"

namespace {

// Codes: vertex v as v, bar point as -(10 a + b) (vertices below 10 here).
std::vector<int> Codes(const KVXPolyMCurve& iCurve) {
  // With a bar's ends in stored order: the point on bar (2, 3) becomes -23, which differs from
  // -32. The sign keeps bar points apart from vertices.
  std::vector<int> codes;
  for (int i = 1; i <= iCurve.GetNumPoints(); ++i) {
    KVXPolyMPoint p;
    iCurve.GetMeshPoint(i, p);
    int a = 0, b = 0;
    if (p.GetType() == KVXPoly::eVertex) {
      p.GetVertex(a);
      codes.push_back(a);
    } else {
      p.GetBar(a, b);
      codes.push_back(-(10 * a + b));
    }
  }
  return codes;
}

KVXPolyMPoint Vertex(const KVXIPolyMesh& iMesh, int v) {
  KVXPolyMPoint p;
  KVXMathPoint x;
  iMesh.GetVertexPosition(v, x);
  p.SetVertex(v);
  p.SetPosition(x);
  return p;
}

KVXPolyMPoint BarPoint(const KVXIPolyMesh& iMesh, int a, int b) {
  KVXPolyMPoint p;
  KVXMathPoint x, y;
  iMesh.GetVertexPosition(a, x);
  iMesh.GetVertexPosition(b, y);
  p.SetBar(a, b);
  // The middle of the bar, so the position agrees with the bar set above.
  p.SetPosition(x + (y - x) * 0.5);
  return p;
}

// Grid(2): vertices 1..9 row by row; its border runs 1 2 3 6 9 8 7 4.
class GridBorder : public testing::Test {
 protected:
  // The fixture is built anew for each test, so every test starts from an unused grid.
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
};

TEST_F(GridBorder, VertexToVertexGoesBothWays) {
  KVXPolyRegularizeHoleOperator op(grid.get());
  KVXPolyMCurve c0(grid.get()), c1(grid.get());
  ASSERT_TRUE(op.Run(Vertex(*grid, 2), Vertex(*grid, 8), &c0, &c1));
  const std::vector<int> a = Codes(c0), b = Codes(c1);
  EXPECT_EQ(a.front(), 2);
  EXPECT_EQ(b.front(), 2);
  EXPECT_EQ(a.back(), 8);
  EXPECT_EQ(b.back(), 8);
  // Vertices 2 and 8 lie opposite each other on the border of eight, so both ways have five
  // points: 2 1 4 7 8 and 2 3 6 9 8.
  ASSERT_EQ(a.size(), 5u);
  ASSERT_EQ(b.size(), 5u);
  // Opposite directions: the second points are the two border neighbours of
  // 2, and the first curve leaves 2 away from its first border neighbour.
  EXPECT_EQ(std::set<int>({a[1], b[1]}), std::set<int>({1, 3}));
  EXPECT_EQ(b[1], GetNextBorderVertex(grid.get(), 2));
  std::set<int> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  // Together the two curves cover the whole border; only the inner vertex 5 is absent.
  EXPECT_EQ(all, std::set<int>({1, 2, 3, 4, 6, 7, 8, 9}));
  EXPECT_TRUE(c0.IsRegular());
  EXPECT_TRUE(c1.IsRegular());
}

TEST_F(GridBorder, BarPointStartsAtEachEnd) {
  KVXPolyRegularizeHoleOperator op(grid.get());
  KVXPolyMCurve c0(grid.get()), c1(grid.get());
  ASSERT_TRUE(op.Run(BarPoint(*grid, 2, 3), Vertex(*grid, 8), &c0, &c1));
  const std::vector<int> a = Codes(c0), b = Codes(c1);
  // From a point on bar (2, 3) the first curve leaves through 2 and the second through 3. The bar
  // point itself opens both.
  EXPECT_EQ(a, (std::vector<int>{-23, 2, 1, 4, 7, 8}));
  EXPECT_EQ(b, (std::vector<int>{-23, 3, 6, 9, 8}));
}

TEST_F(GridBorder, TargetOnABarClosesTheCurve) {
  KVXPolyRegularizeHoleOperator op(grid.get());
  KVXPolyMCurve c0(grid.get()), c1(grid.get());
  ASSERT_TRUE(op.Run(BarPoint(*grid, 2, 3), BarPoint(*grid, 7, 8), &c0, &c1));
  // The target's bar (7, 8) is reached from 7 by one curve and from 8 by the other, and both end
  // in the same bar point.
  EXPECT_EQ(Codes(c0), (std::vector<int>{-23, 2, 1, 4, 7, -78}));
  EXPECT_EQ(Codes(c1), (std::vector<int>{-23, 3, 6, 9, 8, -78}));
}

TEST_F(GridBorder, HoleLoopThroughAPoint) {
  KVXPolyRegularizeHoleOperator op(grid.get());
  KVXPolyMCurve loop(grid.get());
  ASSERT_TRUE(op.GetHoleLoop(BarPoint(*grid, 2, 3), &loop));
  // Eight border vertices plus the starting bar point at both ends, ten points in all.
  EXPECT_EQ(Codes(loop), (std::vector<int>{-23, 2, 1, 4, 7, 8, 9, 6, 3, -23}));
  EXPECT_TRUE(loop.IsClosedLoop());
  KVXPolyMCurve vertexLoop(grid.get());
  ASSERT_TRUE(op.GetHoleLoop(Vertex(*grid, 9), &vertexLoop));
  // Starting on a vertex adds no extra point: eight vertices and the first one repeated.
  EXPECT_EQ(vertexLoop.GetNumPoints(), 9);
  EXPECT_TRUE(vertexLoop.IsClosedLoop());
  // Vertex 5 is the centre of the grid and lies on no border.
  EXPECT_FALSE(op.GetHoleLoop(Vertex(*grid, 5), &vertexLoop));
  EXPECT_FALSE(op.GetHoleLoop(Vertex(*grid, 9), nullptr));
}

TEST(KVXPolyRegularizeHoleOperator, TargetOnAnotherHoleFailsBothWalks) {
  kvxtest::MeshPtr mesh = kvxtest::GridWithHoles(6, 1);
  ASSERT_TRUE(mesh);
  // A vertex of the inner hole: boundary but not on the outer border.
  int inner = 0;
  // Stops at the first match. The grid spans the unit square, so a boundary vertex with no
  // coordinate at 0 or 1 must belong to the inner hole.
  for (int v = 1; v <= mesh->GetMaxVertexIndex() && !inner; ++v) {
    KVXMathPoint x;
    mesh->GetVertexPosition(v, x);
    const bool outer = x.GetX() == 0 || x.GetY() == 0 || x.GetX() == 1 || x.GetY() == 1;
    if (mesh->IsBoundaryVertex(v) && !outer) inner = v;
  }
  ASSERT_GT(inner, 0);
  KVXPolyRegularizeHoleOperator op(mesh.get());
  KVXPolyMCurve c0(mesh.get()), c1(mesh.get());
  // Puts one point in the curve beforehand, to show that a failed run neither adds to it nor
  // clears it.
  c0.AppendPoint(Vertex(*mesh, 1));
  EXPECT_FALSE(op.Run(Vertex(*mesh, 1), Vertex(*mesh, inner), &c0, &c1));
  EXPECT_EQ(c0.GetNumPoints(), 1);
  EXPECT_EQ(c1.GetNumPoints(), 0);
  KVXRawCollint walk;
  // The single walk, from 1 on through 2, fails as well: going round the outer border never meets
  // the inner vertex.
  EXPECT_FALSE(op.WalkHole(1, 2, Vertex(*mesh, inner), walk));
}

TEST_F(GridBorder, PointsOffTheBorderOrNullCurvesFail) {
  KVXPolyRegularizeHoleOperator op(grid.get());
  KVXPolyMCurve c0(grid.get()), c1(grid.get());
  EXPECT_FALSE(op.Run(Vertex(*grid, 5), Vertex(*grid, 8), &c0, &c1));
  // Here the start is valid and only the target is wrong: bar (2, 5) leads into the grid.
  EXPECT_FALSE(op.Run(Vertex(*grid, 2), BarPoint(*grid, 2, 5), &c0, &c1));
  // Counting begins here, so the two refusals above are not included.
  kvxtest::CountFatalErrors errors;
  EXPECT_FALSE(op.Run(Vertex(*grid, 2), Vertex(*grid, 8), nullptr, &c1));
  KVXPolyRegularizeHoleOperator none(nullptr);
  EXPECT_FALSE(none.Run(Vertex(*grid, 2), Vertex(*grid, 8), &c0, &c1));
  // Two in all, from the run with a null curve and the run without a mesh.
  EXPECT_EQ(errors.Count(), 2);
}

}  // namespace
