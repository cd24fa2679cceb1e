#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "KVXPolyHolesExtractOperator.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

std::vector<int> Vertices(const KVXPolyMCurve& iCurve) {
  std::vector<int> v;
  for (int i = 1; i <= iCurve.GetNumPoints(); ++i) {
    KVXPolyMPoint p;
    iCurve.GetMeshPoint(i, p);
    int x = 0;
    EXPECT_EQ(p.GetType(), KVXPoly::eVertex);
    p.GetVertex(x);
    v.push_back(x);
  }
  return v;
}

int CountBoundaryBars(const KVXIPolyMesh& iMesh) {
  int n = 0;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    int c[3];
    iMesh.GetTriangle(t, c);
    for (int k = 0; k < 3; ++k) n += iMesh.IsBoundaryBar(c[k], c[(k + 1) % 3]) ? 1 : 0;
  }
  return n;
}

// Every hole is closed, runs along free bars only, and the holes together use
// every free bar of a manifold border exactly once, in the order of their
// smallest triangle.
void ExpectHolesCoverTheBorder(const KVXIPolyMesh& iMesh, const KVXListPtrKVXPolyMCurve& iHoles,
                               int iExpectedHoles) {
  ASSERT_EQ(iHoles.Size(), iExpectedHoles);
  std::set<std::pair<int, int>> used;
  int previousSmallest = 0;
  for (int h = 1; h <= iHoles.Size(); ++h) {
    SCOPED_TRACE(testing::Message() << "hole " << h);
    ASSERT_TRUE(iHoles[h]);
    const std::vector<int> v = Vertices(*iHoles[h]);
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v.front(), v.back());
    EXPECT_TRUE(iHoles[h]->IsClosedLoop());
    int smallest = INT_MAX;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
      ASSERT_TRUE(iMesh.IsBoundaryBar(v[i], v[i + 1])) << v[i] << "-" << v[i + 1];
      EXPECT_TRUE(used.insert({v[i], v[i + 1]}).second);
      int t1 = 0, t2 = 0;
      iMesh.GetBarTriangles(v[i], v[i + 1], t1, t2);
      smallest = std::min(smallest, std::max(t1, t2));
    }
    EXPECT_GT(smallest, previousSmallest);
    previousSmallest = smallest;
  }
  EXPECT_EQ(static_cast<int>(used.size()), CountBoundaryBars(iMesh));
}

TEST(KVXPolyHolesExtractOperator, ClosedMeshHasNoHole) {
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(2);
  KVXPolyHolesExtractOperator extractor(sphere.get());
  KVXListPtrKVXPolyMCurve holes;
  EXPECT_TRUE(extractor.Run(holes));
  EXPECT_EQ(holes.Size(), 0);
}

TEST(KVXPolyHolesExtractOperator, HolesOfGeneratedMeshes) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    int holes;
  };
  Case cases[] = {{"grid", kvxtest::Grid(4), 1},
                  {"grid with three holes", kvxtest::GridWithHoles(8, 3), 4},
                  {"sphere with five holes", kvxtest::SphereWithHoles(3, 5), 5},
                  {"index gaps", nullptr, 4}};
  kvxtest::MeshPtr dense = kvxtest::GridWithHoles(8, 3);
  cases[3].mesh = kvxtest::WithIndexGaps(*dense);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    KVXPolyHolesExtractOperator extractor(c.mesh.get());
    KVXListPtrKVXPolyMCurve holes;
    ASSERT_TRUE(extractor.Run(holes));
    ExpectHolesCoverTheBorder(*c.mesh, holes, c.holes);
    // The flags name, for each triangle with a free bar, the hole of that bar.
    const KVXRawCollint& flags = extractor.GetTriangleFlags();
    ASSERT_EQ(flags.Size(), c.mesh->GetMaxTriangleIndex());
    for (int h = 1; h <= holes.Size(); ++h) {
      const std::vector<int> v = Vertices(*holes[h]);
      int t1 = 0, t2 = 0;
      c.mesh->GetBarTriangles(v[0], v[1], t1, t2);
      EXPECT_EQ(flags[std::max(t1, t2)], h);
    }
    ReleaseCurves(holes);
  }
}

TEST(KVXPolyHolesExtractOperator, HolesOffHasSevenClosedHoles) {
  kvxtest::MeshPtr mesh = kvxtest::ReadDataMesh("holes.off");
  ASSERT_TRUE(mesh);
  KVXPolyHolesExtractOperator extractor(mesh.get());
  KVXListPtrKVXPolyMCurve holes;
  ASSERT_TRUE(extractor.Run(holes));
  ExpectHolesCoverTheBorder(*mesh, holes, 7);
  ReleaseCurves(holes);
}

// Borders through non-manifold vertices: every walk ends, every hole is
// closed with its first point, and no free bar is walked twice.
TEST(KVXPolyHolesExtractOperator, NonManifoldBorderVerticesEndTheWalk) {
  kvxtest::MeshPtr mesh = kvxtest::ReadDataMesh("elephant-with-holes.off");
  ASSERT_TRUE(mesh);
  kvxtest::CaptureOutput out;
  KVXPolyHolesExtractOperator extractor(mesh.get());
  KVXListPtrKVXPolyMCurve holes;
  ASSERT_TRUE(extractor.Run(holes));
  ASSERT_GT(holes.Size(), 0);
  std::set<std::pair<int, int>> used;
  for (int h = 1; h <= holes.Size(); ++h) {
    const std::vector<int> v = Vertices(*holes[h]);
    EXPECT_EQ(v.front(), v.back());
    for (std::size_t i = 0; i + 2 < v.size(); ++i) {
      EXPECT_TRUE(mesh->IsBoundaryBar(v[i], v[i + 1]));
      EXPECT_TRUE(used.insert({v[i], v[i + 1]}).second);
    }
  }
  EXPECT_LE(static_cast<int>(used.size()), CountBoundaryBars(*mesh));
  ReleaseCurves(holes);
}

// Two triangles that run the same way along their shared bar (1, 2): the
// border cannot be followed through the bar's ends, so each walk stops before
// it is back on its first bar. Each partial hole is closed with its first
// point and reported.
TEST(KVXPolyHolesExtractOperator, WalkThatCannotGoOnIsClosedAndReported) {
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}}, {{1, 2, 3}, {1, 2, 4}});
  ASSERT_TRUE(mesh);
  kvxtest::CaptureOutput out;
  KVXPolyHolesExtractOperator extractor(mesh.get());
  KVXListPtrKVXPolyMCurve holes;
  ASSERT_TRUE(extractor.Run(holes));
  ASSERT_EQ(holes.Size(), 2);
  for (int h = 1; h <= 2; ++h) {
    const std::vector<int> v = Vertices(*holes[h]);
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v.front(), 2);
    EXPECT_EQ(v.back(), 2);
    EXPECT_EQ(v[1], h == 1 ? 3 : 4);
  }
  EXPECT_NE(out.Text().find("could not be walked back to its first bar"), std::string::npos);
  ReleaseCurves(holes);
}

// A border that touches itself at a vertex: two square holes of a grid
// sharing one corner make one bow-tie border, walked once through the fan.
TEST(KVXPolyHolesExtractOperator, PinchedBorderIsOneHole) {
  kvxtest::MeshPtr grid = kvxtest::Grid(4);
  ASSERT_TRUE(grid);
  // Remove the two triangles of quads (1,1) and (2,2), which share the
  // vertex at column 2, row 2.
  const auto quadTriangles = [](int i, int j) { return std::pair<int, int>{2 * (j * 4 + i) + 1, 2 * (j * 4 + i) + 2}; };
  for (auto [i, j] : {std::pair<int, int>{1, 1}, {2, 2}}) {
    const std::pair<int, int> q = quadTriangles(i, j);
    ASSERT_EQ(grid->RemoveTriangle(q.first), KVX_S_OK);
    ASSERT_EQ(grid->RemoveTriangle(q.second), KVX_S_OK);
  }
  KVXPolyHolesExtractOperator extractor(grid.get());
  KVXListPtrKVXPolyMCurve holes;
  ASSERT_TRUE(extractor.Run(holes));
  int bars = 0;
  for (int h = 1; h <= holes.Size(); ++h) bars += holes[h]->GetNumPoints() - 1;
  EXPECT_EQ(bars, CountBoundaryBars(*grid));
  ReleaseCurves(holes);
}

TEST(KVXPolyHolesExtractOperator, DestroyedUnrunOrWithoutMeshRaisesNothing) {
  kvxtest::CountFatalErrors errors;
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  { KVXPolyHolesExtractOperator unrun(grid.get()); }
  {
    KVXPolyHolesExtractOperator none(nullptr);
    KVXListPtrKVXPolyMCurve holes;
    EXPECT_TRUE(none.Run(holes));
    EXPECT_EQ(holes.Size(), 0);
  }
  EXPECT_TRUE(errors.Texts().empty());
}

}  // namespace
