#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KVXPolyCollapseIntersectionGrid.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;
using Grid = KVXPolyCollapseIntersectionGrid;

int GridVertex(int n, int i, int j) { return j * (n + 1) + i + 1; }

KVXMathPoint Position(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXMathPoint p;
  iMesh.GetVertexPosition(iVertex, p);
  return p;
}

KVXMathBox TriangleBox(const KVXIPolyMesh& iMesh, int iTriangle) {
  KVXMathPoint c[3];
  iMesh.GetTrianglePositions(iTriangle, c);
  KVXMathBox box;
  for (const KVXMathPoint& p : c) box.AddInside(p);
  return box;
}

// "" when every triangle of the mesh is filed in exactly the cells of its
// box and no cell lists anything else.
std::string GridMatchesMesh(const Grid& iGrid, const KVXIPolyMesh& iMesh) {
  int nx, ny, nz;
  iGrid.GetCellCounts(nx, ny, nz);
  std::vector<std::set<int>> expected(static_cast<std::size_t>(nx) * ny * nz);
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    KVXRawCollint cells;
    iGrid.GetCellsOfBox(TriangleBox(iMesh, t), cells);
    for (int c : cells) expected[static_cast<std::size_t>(c)].insert(t);
  }
  for (std::size_t c = 0; c < expected.size(); ++c) {
    KVXRawCollint filed;
    iGrid.GetCellTriangles(static_cast<int>(c), filed);
    const std::multiset<int> got(filed.begin(), filed.end());
    if (got != std::multiset<int>(expected[c].begin(), expected[c].end())) {
      std::ostringstream out;
      out << "cell " << c << " holds " << got.size() << " entries, expected " << expected[c].size();
      return out.str();
    }
  }
  return "";
}

// The fan (survivors around both ends) and the removed triangles of a bar.
void Fans(const KVXIPolyMesh& iMesh, int kept, int removed, KVXRawCollint& oFan, KVXRawCollint& oRemoved) {
  oFan.RemoveAll();
  oRemoved.RemoveAll();
  KVXRawCollint around;
  for (int end : {kept, removed}) {
    iMesh.GetTrianglesAroundVertex(end, around);
    for (int t : around) {
      int c[3];
      iMesh.GetTriangle(t, c);
      const bool both = (c[0] == kept || c[1] == kept || c[2] == kept) &&
                        (c[0] == removed || c[1] == removed || c[2] == removed);
      if (!both)
        oFan.Append(t);
      else if (end == kept)
        oRemoved.Append(t);
    }
  }
}

// The collapse as the bar collapse makes it, with the kept vertex moved to
// the target as decimation does.
void Collapse(KVXIPolyMesh& ioMesh, int kept, int removed, const KVXMathPoint& target) {
  ASSERT_GE(ioMesh.MergeVertices(kept, removed), 0);
  ASSERT_GE(ioMesh.RemoveVertex(removed), 0);
  ASSERT_GE(ioMesh.SetVertexPosition(kept, target), 0);
}

TEST(KVXPolyCollapseIntersectionGrid, CellCountsAndTheCap) {
  {
    int n[3];
    const double extent[3] = {10, 10, 10};
    EXPECT_EQ(Grid::ComputeCellCounts(extent, 1.0, n), 1.0);
    EXPECT_EQ(n[0] * n[1] * n[2], 1000);
    EXPECT_EQ(n[0], 10);
    // 10^9 cells: the size grows by the cube root of 10^9 / 4e7 and the
    // rounded-up counts land just above the cap.
    const double size = Grid::ComputeCellCounts(extent, 0.01, n);
    EXPECT_NEAR(size, 0.01 * std::cbrt(1e9 / Grid::MaxNbCells), 1e-15);
    const double product = double(n[0]) * n[1] * n[2];
    EXPECT_GT(product, Grid::MaxNbCells);
    EXPECT_LT(product, 1.001 * Grid::MaxNbCells);
    EXPECT_EQ(n[0], 342);
  }
  {
    // A long needle: two axes stay at one cell, so one enlargement is not
    // enough to come near the cap.
    int n[3];
    const double extent[3] = {1000, 0, 0};
    Grid::ComputeCellCounts(extent, 1e-6, n);
    EXPECT_EQ(n[1], 1);
    EXPECT_EQ(n[2], 1);
    EXPECT_LE(double(n[0]), 2 * Grid::MaxNbCells);
    EXPECT_GT(double(n[0]), 0.5 * Grid::MaxNbCells);
  }
  {
    MeshPtr cube = kvxtest::Cube({0, 0, 0}, {10, 10, 10});
    Grid grid(cube.get(), 1.0);
    ASSERT_EQ(grid.Initialize(), KVX_S_OK);
    int nx, ny, nz;
    grid.GetCellCounts(nx, ny, nz);
    EXPECT_EQ(nx * ny * nz, 1000);
    EXPECT_EQ(GridMatchesMesh(grid, *cube), "");
    EXPECT_EQ(grid.GetCellNumber({9.5, 0.5, 2.5}), (9 * 10 + 0) * 10 + 2);
    MeshPtr flat = kvxtest::Grid(4);
    Grid flatGrid(flat.get(), 0.3);
    ASSERT_EQ(flatGrid.Initialize(), KVX_S_OK);
    flatGrid.GetCellCounts(nx, ny, nz);
    EXPECT_EQ(nx, 4);
    EXPECT_EQ(nz, 1);
    EXPECT_EQ(GridMatchesMesh(flatGrid, *flat), "");
  }
}

TEST(KVXPolyCollapseIntersectionGrid, UnbuiltGridRefusesEveryCollapse) {
  MeshPtr mesh = kvxtest::Grid(4);
  KVXRawCollint fan, removed;
  const int kept = GridVertex(4, 2, 2), gone = GridVertex(4, 3, 2);
  Fans(*mesh, kept, gone, fan, removed);
  const int bar[2] = {kept, gone};
  for (double size : {0.0, -1.0, std::nan("")}) {
    SCOPED_TRACE(size);
    Grid grid(mesh.get(), size);
    EXPECT_EQ(grid.Initialize(), KVX_E_INVALIDARG);
    EXPECT_FALSE(grid.IsBuilt());
    EXPECT_FALSE(grid.Check(bar, Position(*mesh, kept), fan, removed));
  }
  Grid never(mesh.get(), 0.5);
  EXPECT_FALSE(never.Check(bar, Position(*mesh, kept), fan, removed));
  Grid none(nullptr, 0.5);
  EXPECT_EQ(none.Initialize(), KVX_E_FAIL);
}

// A host mesh that has no position layer to give.
class NoPositionsMesh : public KVXPolyMeshImpl {
 public:
  KVXIPolySurfaceVertexPositionConstLayer* GetVertexPositionConstLayer() const override { return nullptr; }

 protected:
  ~NoPositionsMesh() override = default;
};

TEST(KVXPolyCollapseIntersectionGrid, FailedPreparationRefuses) {
  kvxtest::RefPtr<NoPositionsMesh> blind(new NoPositionsMesh);
  const double xyz[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int tri[] = {1, 2, 3};
  ASSERT_EQ(blind->Build(xyz, 3, tri, 1), KVX_S_OK);
  Grid blindGrid(blind.get(), 0.5);
  EXPECT_EQ(blindGrid.Initialize(), KVX_E_FAIL);
  const int tiny[2] = {1, 2};
  EXPECT_FALSE(blindGrid.Check(tiny, {0, 0, 0}, KVXRawCollint{1}, KVXRawCollint{}));

  // A fan that names a triangle the mesh does not have cannot be tested.
  MeshPtr mesh = kvxtest::Grid(4);
  Grid grid(mesh.get(), 0.3);
  ASSERT_EQ(grid.Initialize(), KVX_S_OK);
  KVXRawCollint fan, removed;
  const int kept = GridVertex(4, 2, 2), gone = GridVertex(4, 3, 2);
  Fans(*mesh, kept, gone, fan, removed);
  const int bar[2] = {kept, gone};
  KVXRawCollint broken = fan;
  broken.Append(999);
  EXPECT_FALSE(grid.Check(bar, Position(*mesh, kept), broken, removed));
  // Nor one whose triangle holds neither end, or both.
  KVXRawCollint stranger = fan;
  stranger.Append(1);
  EXPECT_FALSE(grid.Check(bar, Position(*mesh, kept), stranger, removed));
  KVXRawCollint doubled = fan;
  doubled.Append(removed[1]);
  EXPECT_FALSE(grid.Check(bar, Position(*mesh, kept), doubled, removed));
  EXPECT_EQ(GridMatchesMesh(grid, *mesh), "");
  EXPECT_TRUE(grid.Check(bar, Position(*mesh, kept), fan, removed));
}

TEST(KVXPolyCollapseIntersectionGrid, CellBlocksGrowByHalf) {
  const int expected[] = {1, 2, 3, 5, 5, 8, 8, 8, 12};
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    MeshPtr strip = kvxtest::Strip(n);
    Grid grid(strip.get(), 1e6);  // one cell holds everything
    ASSERT_EQ(grid.Initialize(), KVX_S_OK);
    KVXRawCollint filed;
    grid.GetCellTriangles(0, filed);
    EXPECT_EQ(filed.Size(), n);
    EXPECT_EQ(grid.GetCellCapacity(0), expected[n - 1]);
  }
}

TEST(KVXPolyCollapseIntersectionGrid, AcceptedCollapseIsFiledAnew) {
  const int n = 8;
  MeshPtr mesh = kvxtest::Grid(n);
  Grid grid(mesh.get(), 0.1);
  ASSERT_EQ(grid.Initialize(), KVX_S_OK);
  const int kept = GridVertex(n, 4, 4), gone = GridVertex(n, 5, 4);
  KVXRawCollint fan, removed;
  Fans(*mesh, kept, gone, fan, removed);
  ASSERT_EQ(removed.Size(), 2);
  const KVXMathPoint middle = Position(*mesh, kept) + 0.5 * (Position(*mesh, gone) - Position(*mesh, kept));
  const int bar[2] = {kept, gone};
  ASSERT_TRUE(grid.Check(bar, middle, fan, removed));
  Collapse(*mesh, kept, gone, middle);
  EXPECT_EQ(GridMatchesMesh(grid, *mesh), "");
}

// Two fan triangles that become the same triangle: a tetrahedron's bar.
TEST(KVXPolyCollapseIntersectionGrid, CoincidingFanTrianglesIntersect) {
  MeshPtr tetra = kvxtest::Tetrahedron();
  Grid grid(tetra.get(), 0.25);
  ASSERT_EQ(grid.Initialize(), KVX_S_OK);
  KVXRawCollint fan, removed;
  Fans(*tetra, 1, 2, fan, removed);
  ASSERT_EQ(fan.Size(), 2);
  const int bar[2] = {1, 2};
  EXPECT_FALSE(grid.Check(bar, Position(*tetra, 1), fan, removed));
  EXPECT_EQ(GridMatchesMesh(grid, *tetra), "");
}

// A flat grid and a second sheet 0.1 above its middle: lifting the collapsed
// vertex through the sheet is an intersection, lifting it less is not; a
// target across a neighbouring bar folds the fan onto its neighbours.
TEST(KVXPolyCollapseIntersectionGrid, FoldOversAreRefusedAndLeaveTheGridAlone) {
  const int n = 8;
  std::vector<KVXMathPoint> points;
  std::vector<std::array<int, 3>> triangles;
  for (int sheet = 0; sheet < 2; ++sheet) {
    const int base = static_cast<int>(points.size());
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        points.push_back(sheet == 0 ? KVXMathPoint(double(i) / n, double(j) / n, 0.0)
                                    : KVXMathPoint(0.25 + 0.5 * i / n, 0.25 + 0.5 * j / n, 0.1));
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int a = base + GridVertex(n, i, j), b = base + GridVertex(n, i + 1, j);
        const int c = base + GridVertex(n, i + 1, j + 1), d = base + GridVertex(n, i, j + 1);
        triangles.push_back({a, b, c});
        triangles.push_back({a, c, d});
      }
  }
  MeshPtr mesh = kvxtest::MakeMesh(points, triangles);
  Grid grid(mesh.get(), 0.1);
  ASSERT_EQ(grid.Initialize(), KVX_S_OK);
  const int kept = GridVertex(n, 4, 4), gone = GridVertex(n, 5, 4);
  KVXRawCollint fan, removed;
  Fans(*mesh, kept, gone, fan, removed);
  const int bar[2] = {kept, gone};
  struct Case {
    KVXMathPoint target;
    bool accepted;
  };
  const Case cases[] = {{{0.5, 0.5, 0.2}, false},   // through the upper sheet
                        {{0.5, 0.5, 0.0}, true},    // stays in the plane
                        {{0.9, 0.5, 0.0}, false},   // across the far side of the fan
                        {{0.5, 0.5, 0.05}, true}};  // lifted below the sheet
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.target.GetX() << " " << c.target.GetZ());
    EXPECT_EQ(grid.Test(bar, c.target, fan, removed), c.accepted);
    EXPECT_EQ(GridMatchesMesh(grid, *mesh), "");  // a test alone files nothing
  }
  ASSERT_TRUE(grid.Check(bar, cases[3].target, fan, removed));
  Collapse(*mesh, kept, gone, cases[3].target);
  EXPECT_EQ(GridMatchesMesh(grid, *mesh), "");
  grid.ApplyLastTest();  // nothing pending any more
  EXPECT_EQ(GridMatchesMesh(grid, *mesh), "");
}

// Many collapses of a sphere through one grid: it follows every one.
TEST(KVXPolyCollapseIntersectionGrid, FollowsASequenceOfCollapses) {
  MeshPtr mesh = kvxtest::Icosphere(2);
  Grid grid(mesh.get(), 0.3);
  ASSERT_EQ(grid.Initialize(), KVX_S_OK);
  std::mt19937 rng(11);
  int accepted = 0;
  for (int attempt = 0; attempt < 300 && mesh->GetNbTriangles() > 60; ++attempt) {
    const int t = 1 + static_cast<int>(rng() % static_cast<unsigned>(mesh->GetMaxTriangleIndex()));
    int c[3];
    if (mesh->GetTriangle(t, c) < 0) continue;
    const int kept = c[0], gone = c[1];
    // The link condition, which the bar collapse checks before the grid.
    KVXRawCollint a, b;
    mesh->GetVerticesAroundVertex(kept, a);
    mesh->GetVerticesAroundVertex(gone, b);
    int common = 0;
    for (int v : a) common += b.Locate(v) ? 1 : 0;
    if (common != 2) continue;
    KVXRawCollint fan, removed;
    Fans(*mesh, kept, gone, fan, removed);
    const KVXMathPoint target = Position(*mesh, kept) + 0.5 * (Position(*mesh, gone) - Position(*mesh, kept));
    const int bar[2] = {kept, gone};
    if (!grid.Check(bar, target, fan, removed)) continue;
    Collapse(*mesh, kept, gone, target);
    ++accepted;
    ASSERT_EQ(kvxtest::CheckMesh(*mesh), "");
    ASSERT_EQ(GridMatchesMesh(grid, *mesh), "") << "after " << accepted << " collapses";
  }
  EXPECT_GT(accepted, 30);
}

}  // namespace
