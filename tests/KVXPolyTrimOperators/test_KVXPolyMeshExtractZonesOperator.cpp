/*
 * Checks how KVXPolyMeshExtractZonesOperator divides a mesh into zones bounded by curves that run
 * along its vertices, and how it finds the vertices where curves meet. The tests describe curves
 * as grid cells or vertex indices, hold them in an OwnedCurves list and pass that list to Run,
 * whose result 0 means success. The zones are then fetched with GetAllDomains and measured by
 * ZoneSizes, which also checks that they cover the mesh. Intersections have to be requested before
 * Run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "KVXPolyMeshExtractZonesOperator.h"
#include "KVXTestMeshes.h"
#include "KVXTestVertexPaths.h"

namespace {

using kvxtest::HeightFieldVertex;

// Grid(6) vertex at column i, row j.
int G(int i, int j) { return HeightFieldVertex(6, i, j); }

// Turns (column, row) pairs into Grid(6) vertex indices, so these paths fit no other grid size.
std::vector<int> Path(std::initializer_list<std::pair<int, int>> iCells) { return kvxtest::HeightFieldPath(6, iCells); }

// The zone sizes, in zone order; every triangle in exactly one zone.
std::vector<int> ZoneSizes(const KVXIPolyMesh& iMesh, KVXPolyAttributeDomains& iZones) {
  // The sum of the sizes must equal the triangle count, and no triangle may answer zone 0.
  // Together these checks catch triangles left out of the zones as well as sizes that count too
  // many.
  std::vector<int> sizes;
  int total = 0;
  for (int z = 1; z <= iZones.GetNbDomains(); ++z) {
    sizes.push_back(iZones.GetTrianglesFromDomain(z).Size());
    total += sizes.back();
  }
  EXPECT_EQ(total, iMesh.GetNbTriangles());
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  for (int t : triangles) EXPECT_NE(iZones.GetDomainFromTriangle(t), 0) << "triangle " << t;
  return sizes;
}

struct ZoneCase {
  const char* name;
  std::vector<std::vector<int>> curves;
  std::vector<int> sizes;  // zone sizes in zone order
};

TEST(KVXPolyMeshExtractZonesOperator, CurvesSplitAGridIntoTheZonesTheyBound) {
  // The square encloses 2 x 2 cells of two triangles each, 8 in all. Grid(6) has 6 x 6 x 2 = 72
  // triangles, so 64 remain outside.
  const std::vector<int> square = Path({{2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}, {3, 4}, {2, 4}, {2, 3}, {2, 2}});
  // Two squares of 2 x 2 cells meeting at the corner (3, 3), as one closed
  // curve through that corner three times.
  const std::vector<int> figureEight = Path({{3, 3},
                                             {2, 3},
                                             {1, 3},
                                             {1, 2},
                                             {1, 1},
                                             {2, 1},
                                             {3, 1},
                                             {3, 2},
                                             {3, 3},
                                             {4, 3},
                                             {5, 3},
                                             {5, 4},
                                             {5, 5},
                                             {4, 5},
                                             {3, 5},
                                             {3, 4},
                                             {3, 3}});
  // Sizes are compared in zone order, so the outer zone comes first: it holds triangle 1. The
  // figure eight leaves 72 - 8 - 8 = 56 outside. An open curve separates nothing unless other
  // curves close it, as the two halves show.
  const std::vector<ZoneCase> cases = {
      {"open curve bounding nothing", {Path({{1, 3}, {2, 3}, {3, 3}, {4, 3}})}, {72}},
      {"one closed square", {square}, {64, 8}},
      // The ends (3, 2) and (2, 2) share a bar that the curve never runs.
      {"open curve whose ends share a bar",
       {Path({{3, 2}, {4, 2}, {4, 3}, {4, 4}, {3, 4}, {2, 4}, {2, 3}, {2, 2}})},
       {72}},
      {"closed curve revisiting a vertex", {figureEight}, {56, 8, 8}},
      {"the square as two open halves",
       {Path({{2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}}), Path({{4, 4}, {3, 4}, {2, 4}, {2, 3}, {2, 2}})},
       {64, 8}},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Grid, curves and operator are built anew for each case, so no zones carry over from the case
    // before.
    kvxtest::MeshPtr grid = kvxtest::Grid(6);
    kvxtest::OwnedCurves curves;
    for (const auto& path : c.curves) curves.Append(kvxtest::VertexPath(grid.get(), path));
    KVXPolyMeshExtractZonesOperator op(*grid);
    ASSERT_EQ(op.Run(curves), 0);
    KVXPolyAttributeDomains* zones = op.GetAllDomains();
    ASSERT_NE(zones, nullptr);
    std::vector<int> sizes = ZoneSizes(*grid, *zones);
    EXPECT_EQ(sizes, c.sizes);
    // Zone 1 holds the first triangle the iterator meets.
    EXPECT_EQ(zones->GetDomainFromTriangle(1), 1);
    // The zones are handed over to the caller, who must release them after the last use.
    zones->Release();
  }
}

TEST(KVXPolyMeshExtractZonesOperator, EachShellIsAZoneOfItsOwn) {
  kvxtest::MeshPtr cubes = kvxtest::TwoDisjointCubes();
  // One bar on the first cube bounds no region, so the two zones of 12 triangles come from the
  // cubes being unconnected.
  kvxtest::OwnedCurves curves{kvxtest::VertexPath(cubes.get(), {1, 2})};
  ASSERT_TRUE(curves[1]->IsAVertexPath());
  KVXPolyMeshExtractZonesOperator op(*cubes);
  ASSERT_EQ(op.Run(curves), 0);
  KVXPolyAttributeDomains* zones = op.GetAllDomains();
  ASSERT_NE(zones, nullptr);
  EXPECT_EQ(ZoneSizes(*cubes, *zones), (std::vector<int>{12, 12}));
  for (int z = 1; z <= 2; ++z) {
    // Vertices 1 to 8 belong to one cube and the higher indices to the other. A zone that counts
    // corners of both kinds has jumped between the shells.
    int low = 0, high = 0;
    for (int t : zones->GetTrianglesFromDomain(z)) {
      int v[3];
      cubes->GetTriangle(t, v);
      for (int x : v) (x <= 8 ? low : high)++;
    }
    EXPECT_TRUE(low == 0 || high == 0) << "zone " << z << " spans both shells";
  }
  zones->Release();
}

TEST(KVXPolyMeshExtractZonesOperator, CurveIntersectionsAreVerticesSharedByTwoCurves) {
  kvxtest::MeshPtr grid = kvxtest::Grid(6);
  kvxtest::OwnedCurves curves{
      // A closed loop: its start vertex occurs twice on it.
      kvxtest::VertexPath(grid.get(), Path({{2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}, {3, 4}, {2, 4}, {2, 3}, {2, 2}})),
      // Crosses the loop at (3, 2) and (3, 4), and visits (3, 5) twice.
      kvxtest::VertexPath(grid.get(), Path({{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {4, 5}, {3, 5}})),
      // Ends on the loop at (4, 3).
      kvxtest::VertexPath(grid.get(), Path({{6, 3}, {5, 3}, {4, 3}})),
  };
  KVXPolyMeshExtractZonesOperator op(*grid);
  // Must come before Run, because the intersections are gathered during the run.
  op.SetExtractCurvesIntersections();
  ASSERT_EQ(op.Run(curves), 0);
  const KVXRawCollint* crossings = op.GetCurvesIntersections();
  ASSERT_NE(crossings, nullptr);
  // Copied and sorted, as is the expected list, so the test does not depend on the order in which
  // crossings are found.
  std::vector<int> got(crossings->begin(), crossings->end());
  std::sort(got.begin(), got.end());
  // A vertex counts only when two different curves pass through it. The loop's start (2, 2) and
  // the vertex (3, 5) each occur twice on one curve and must stay out, while a curve that merely
  // ends on the loop, at (4, 3), does count.
  std::vector<int> expected = {G(3, 2), G(3, 4), G(4, 3)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST(KVXPolyMeshExtractZonesOperator, FailuresAnswerNullResults) {
  kvxtest::MeshPtr grid = kvxtest::Grid(4);
  struct Case {
    const char* name;
    int expected;
  };
  // The expected codes differ: an empty list and a curve that is not a vertex path give 1, a null
  // curve gives -666.
  for (const Case& c : {Case{"no curve", 1}, Case{"null curve", -666}, Case{"not a vertex path", 1}}) {
    SCOPED_TRACE(c.name);
    kvxtest::OwnedCurves curves;
    const std::string name = c.name;
    if (name == "null curve") {
      // A valid curve comes first, so the null entry is met in the middle of the list and not at
      // its start.
      curves.Append(kvxtest::VertexPath(grid.get(), {1, 2}));
      curves.Append(nullptr);
    } else if (name == "not a vertex path") {
      KVXPolyMCurve* curve = kvxtest::VertexPath(grid.get(), {1, 2});
      KVXPolyMPoint bar;
      // A last point on bar (2, 3) instead of on a vertex is enough to stop the curve from being a
      // vertex path.
      bar.SetBar(2, 3);
      bar.SetPosition(KVXMathPoint(0.375, 0.0, 0.0));
      curve->AppendPoint(bar);
      curves.Append(curve);
    }
    KVXPolyMeshExtractZonesOperator op(*grid);
    // Intersections are requested in this case, so the null answer below shows that a failed run
    // returns none even when asked for them.
    if (name == "not a vertex path") op.SetExtractCurvesIntersections();
    EXPECT_EQ(op.Run(curves), c.expected);
    EXPECT_EQ(op.GetAllDomains(), nullptr);
    EXPECT_EQ(op.GetCurvesIntersections(), nullptr);
  }
}

}  // namespace
