#include <gtest/gtest.h>

#include <vector>

#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"
#include "KVXTestVertexPaths.h"
#include "internal/KVXPolyMeshSliceOper.h"

namespace {

using kvxtest::HeightFieldVertex;

int G(int i, int j) { return HeightFieldVertex(6, i, j); }

std::vector<int> Path(std::initializer_list<std::pair<int, int>> iCells) { return kvxtest::HeightFieldPath(6, iCells); }

// Every triangle of a grid still faces +z.
void ExpectFacingUp(const KVXIPolyMesh& iMesh) {
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  for (int t : triangles) {
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    EXPECT_GT((p[1] - p[0]).Cross(p[2] - p[0]).GetZ(), 0.0) << "triangle " << t;
  }
}

struct SliceCase {
  const char* name;
  std::vector<std::vector<int>> curves;
  int newVertices;
  int newTriangles;
  int components;
  int newBoundaryBars;
};

TEST(KVXPolyMeshSliceOper, CurvesBecomePairsOfFreeBorders) {
  const std::vector<int> square = Path({{2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}, {3, 4}, {2, 4}, {2, 3}, {2, 2}});
  const std::vector<SliceCase> cases = {
      // The two ends stay shared: a slit of 4 bars on each side.
      {"open curve", {Path({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}})}, 3, 0, 1, 8},
      // Inner vertices and the closing vertex duplicated: the disc comes off.
      {"closed curve", {square}, 8, 0, 2, 16},
      // (2, 0) lies on the grid border: two pieces, (2, 0) not duplicated.
      {"curve touching the border inside",
       {Path({{1, 2}, {2, 2}, {2, 1}, {2, 0}, {3, 1}, {4, 1}, {4, 2}})},
       4,
       0,
       1,
       12},
      // Each of the four arms is cut on its own: (3, 3) once, not twice.
      {"two crossing curves",
       {Path({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}), Path({{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}})},
       4,
       0,
       1,
       16},
      // Every vertex is visited twice, so both copies break into the same two
      // bars, and each bar is cut once.
      {"a curve given twice, once reversed",
       {Path({{1, 3}, {2, 3}, {3, 3}}), Path({{3, 3}, {2, 3}, {1, 3}})},
       4,
       4,
       1,
       8},
      // Both triangles of the bar split at its middle, one new vertex each.
      {"single-bar curve", {Path({{2, 2}, {3, 2}})}, 2, 2, 1, 4},
      {"open curve from border to border",
       {Path({{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}})},
       5,
       0,
       2,
       12},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr grid = kvxtest::Grid(6);
    const kvxtest::MeshStats before = kvxtest::ComputeStats(*grid);
    kvxtest::OwnedCurves curves;
    for (const auto& path : c.curves) curves.Append(kvxtest::VertexPath(grid.get(), path));
    KVXPolyMeshSliceOper slice(grid.get());
    ASSERT_TRUE(slice.Run(curves));
    const kvxtest::MeshStats after = kvxtest::ComputeStats(*grid);
    EXPECT_EQ(kvxtest::CheckMesh(*grid), "");
    EXPECT_EQ(after.nbVertices - before.nbVertices, c.newVertices);
    EXPECT_EQ(after.nbTriangles - before.nbTriangles, c.newTriangles);
    EXPECT_EQ(after.nbComponents, c.components);
    EXPECT_EQ(after.nbBoundaryBars - before.nbBoundaryBars, c.newBoundaryBars);
    EXPECT_EQ(after.nbMisorientedBars, 0);
    EXPECT_NEAR(kvxtest::SurfaceArea(*grid), 1.0, 1e-12);
    ExpectFacingUp(*grid);
  }
}

TEST(KVXPolyMeshSliceOper, RefusesCurvesThatAreNotVertexPaths) {
  kvxtest::MeshPtr grid = kvxtest::Grid(6);
  const std::string before = kvxtest::MeshText(*grid);
  KVXPolyMCurve* curve = kvxtest::VertexPath(grid.get(), Path({{1, 3}, {2, 3}}));
  KVXPolyMPoint bar;
  bar.SetBar(G(2, 3), G(3, 3));
  bar.SetPosition(KVXMathPoint(2.5 / 6.0, 0.5, 0.0));
  curve->AppendPoint(bar);
  kvxtest::OwnedCurves notAPath{kvxtest::VertexPath(grid.get(), Path({{1, 2}, {2, 2}, {3, 2}})), curve};
  KVXPolyMeshSliceOper slice(grid.get());
  EXPECT_FALSE(slice.Run(notAPath));
  kvxtest::OwnedCurves withNull{kvxtest::VertexPath(grid.get(), Path({{1, 2}, {2, 2}, {3, 2}})), nullptr};
  EXPECT_FALSE(slice.Run(withNull));
  EXPECT_EQ(kvxtest::MeshText(*grid), before);
  kvxtest::OwnedCurves none;
  EXPECT_TRUE(slice.Run(none));
}

}  // namespace
