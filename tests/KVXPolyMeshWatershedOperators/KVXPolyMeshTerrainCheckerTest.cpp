// Overhanging triangles.
#include <gtest/gtest.h>

#include <algorithm>

#include "KVXPolyMeshTerrainChecker.h"
#include "KVXTestMeshes.h"

namespace {

// Lists the ids of triangles that face downwards, on single triangles and on a terrain with two
// triangles reversed on purpose. The helper passes its start list to the checker, which appends to
// it, and returns the result.
std::vector<int> Overhanging(const KVXIPolyMesh& iMesh, bool iIgnoreBoundary, std::vector<int> iStart = {}) {
  KVXPolyMeshTerrainChecker checker(iMesh);
  if (iIgnoreBoundary) checker.IgnoreBoundaryTriangles();
  EXPECT_EQ(checker.GetOverhangingTriangles(iStart), 0);
  return iStart;
}

TEST(KVXPolyMeshTerrainChecker, ClockwiseTrianglesSeenFromAboveAreListed) {
  // The sign of the normal's z decides: clockwise corners give (0, 0, -1) and are listed, while
  // the vertical and degenerate triangles have z = 0 and are not.
  const struct {
    const char* name;
    std::array<KVXMathPoint, 3> corners;
    bool listed;
  } cases[] = {
      {"counter-clockwise", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, false},
      {"clockwise", {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}}, true},
      {"vertical", {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}, false},
      {"degenerate", {{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = kvxtest::MakeMesh({c.corners[0], c.corners[1], c.corners[2]}, {{1, 2, 3}});
    EXPECT_EQ(Overhanging(*mesh, false), c.listed ? std::vector<int>{1} : std::vector<int>{});
  }
}

TEST(KVXPolyMeshTerrainChecker, BoundaryTrianglesIgnoredOnRequestAndIdsKeptInFront) {
  auto mesh = kvxtest::FractalTerrain(8, 9);
  // Reverse one border triangle and one interior triangle (no vertex on the border).
  const int border = 1;
  // Zero means none found, as ids start at 1.
  int interior = 0;
  for (int t = 1; t <= mesh->GetMaxTriangleIndex() && !interior; ++t) {
    int v[3];
    mesh->GetTriangle(t, v);
    if (!mesh->IsBoundaryVertex(v[0]) && !mesh->IsBoundaryVertex(v[1]) && !mesh->IsBoundaryVertex(v[2])) interior = t;
  }
  ASSERT_NE(interior, 0);
  mesh->ReverseTriangle(border);
  mesh->ReverseTriangle(interior);
  // The negative ids cannot be triangles, so they show that earlier entries stay in front.
  std::vector<int> all = Overhanging(*mesh, false, {-7, -8});
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], -7);
  EXPECT_EQ(all[1], -8);
  std::vector<int> found(all.begin() + 2, all.end());
  // Sorted because the order of the appended ids is not part of the test.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int>{border, interior}));
  EXPECT_EQ(Overhanging(*mesh, true), std::vector<int>{interior});
}

}  // namespace
