#include "KVXPolyMeshAlphaShapeFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "KVXPolySubMesh.h"
#include "KVXResult.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"

namespace {

// Rectilinear grid in z = 0 over the given coordinates, two triangles a cell.
kvxtest::MeshPtr TensorGrid(const std::vector<double>& iXs, const std::vector<double>& iYs) {
  std::vector<KVXMathPoint> p;
  for (double y : iYs)
    for (double x : iXs) p.push_back({x, y, 0});
  const int nx = static_cast<int>(iXs.size());
  std::vector<std::array<int, 3>> t;
  for (int j = 0; j + 1 < static_cast<int>(iYs.size()); ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const int a = j * nx + i + 1, b = a + 1, c = a + nx, d = c + 1;
      t.push_back({a, b, d});
      t.push_back({a, d, c});
    }
  return kvxtest::MakeMesh(p, t);
}

// Two obtuse triangles back to back on their long bar (0,0)-(2,0): circumradius
// about 5, short bars about 1.
kvxtest::MeshPtr FlatKite() {
  return kvxtest::MakeMesh({{0, 0, 0}, {2, 0, 0}, {1, 0.1, 0}, {1, -0.1, 0}}, {{1, 2, 3}, {2, 1, 4}});
}

// Runs the filter and returns the kept triangles as parent numbers; checks
// the result and that the input was left alone.
std::set<int> Kept(KVXPolyMeshAlphaShapeFilter& ioFilter, KVXIPolyMesh& iMesh, double iAlpha) {
  const int before = iMesh.GetNbTriangles();
  KVXIPolyMesh* result = nullptr;
  EXPECT_EQ(ioFilter.Run(iMesh, iAlpha, result), 0);
  std::set<int> kept;
  if (!result) {
    ADD_FAILURE() << "no result";
    return kept;
  }
  auto* sub = dynamic_cast<KVXPolySubMesh*>(result);
  EXPECT_NE(sub, nullptr);
  EXPECT_EQ(kvxtest::CheckMesh(*result), "");
  for (int t = 1; sub && t <= result->GetMaxTriangleIndex(); ++t) {
    if (!result->IsTriangle(t)) continue;
    const int parent = sub->GetParentTriangle(t);
    kept.insert(parent);
    // Same corners in the same order.
    int own[3], theirs[3];
    result->GetTriangle(t, own);
    iMesh.GetTriangle(parent, theirs);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sub->GetParentVertex(own[k]), theirs[k]);
  }
  EXPECT_EQ(static_cast<int>(kept.size()), result->GetNbTriangles());
  result->Release();
  EXPECT_EQ(iMesh.GetNbTriangles(), before);
  EXPECT_EQ(kvxtest::CheckMesh(iMesh), "");
  return kept;
}

TEST(KVXPolyMeshAlphaShapeFilter, KeptTrianglesPerMode) {
  const double unitRadius = std::sqrt(0.5);
  struct Case {
    const char* name;
    kvxtest::MeshPtr (*make)();
    double alpha;
    int keptBorders;  // triangles kept when only the borders are filtered
    int keptAll;      // triangles kept otherwise
  };
  const Case cases[] = {
      // Every triangle is a candidate: the erosion takes the whole grid from
      // its outer border inward.
      {"grid, alpha just below", [] { return kvxtest::Grid(4, 4.0); }, unitRadius - 1e-9, 0, 0},
      {"grid, alpha above", [] { return kvxtest::Grid(4, 4.0); }, unitRadius + 1e-9, 32, 32},
      // Only the two triangles of the big middle cell are candidates, and the
      // small cells around them stay: the erosion never reaches them.
      {"enclosed candidates", [] { return TensorGrid({0, 0.1, 0.2, 2.2, 2.3, 2.4}, {0, 0.1, 0.2, 2.2, 2.3, 2.4}); },
       1.2, 50, 48},
      // The long bars are inside; the border bars are short and not longest.
      {"flat kite", FlatKite, 3.0, 2, 0},
      // Alone, a flat obtuse triangle has its longest bar on the border.
      {"one obtuse triangle", [] { return kvxtest::MakeMesh({{0, 0, 0}, {2, 0, 0}, {1, 0.1, 0}}, {{1, 2, 3}}); },
       3.0, 0, 0},
      // A degenerate triangle is always too large.
      {"collinear triangle", [] { return kvxtest::MakeMesh({{0, 0, 0}, {2, 0, 0}, {1, 0, 0}}, {{1, 2, 3}}); }, 100.0,
       0, 0},
      {"alpha above every radius", [] { return kvxtest::Icosphere(2); }, 10.0, 320, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr mesh = c.make();
    ASSERT_TRUE(mesh);
    KVXPolyMeshAlphaShapeFilter borders;
    EXPECT_EQ(static_cast<int>(Kept(borders, *mesh, c.alpha).size()), c.keptBorders);
    KVXPolyMeshAlphaShapeFilter all;
    all.SetOnlyFilterBorders(false);
    EXPECT_EQ(static_cast<int>(Kept(all, *mesh, c.alpha).size()), c.keptAll);
  }
}

TEST(KVXPolyMeshAlphaShapeFilter, NonBorderModeRemovesTheMiddleCell) {
  kvxtest::MeshPtr mesh = TensorGrid({0, 0.1, 0.2, 2.2, 2.3, 2.4}, {0, 0.1, 0.2, 2.2, 2.3, 2.4});
  ASSERT_TRUE(mesh);
  KVXPolyMeshAlphaShapeFilter filter;
  filter.SetOnlyFilterBorders(false);
  const std::set<int> kept = Kept(filter, *mesh, 1.2);
  // Cell (2, 2) of five by five: triangles 25 and 26.
  for (int t = 1; t <= 50; ++t) EXPECT_EQ(kept.count(t), (t == 25 || t == 26) ? 0u : 1u) << t;
}

TEST(KVXPolyMeshAlphaShapeFilter, EachRunStartsFromTheFullMesh) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(4, 4.0);
  ASSERT_TRUE(mesh);
  KVXPolyMeshAlphaShapeFilter filter;
  EXPECT_EQ(filter.SetMesh(*mesh), 0);
  EXPECT_EQ(filter.SetMesh(*mesh), 1);
  EXPECT_TRUE(Kept(filter, *mesh, 0.5).empty());
  EXPECT_EQ(Kept(filter, *mesh, 1.0).size(), 32u);

  // A copy has a graph of its own and gives the same answers.
  KVXPolyMeshAlphaShapeFilter copy(filter);
  EXPECT_TRUE(Kept(copy, *mesh, 0.5).empty());
  KVXPolyMeshAlphaShapeFilter assigned;
  assigned = copy;
  EXPECT_EQ(Kept(assigned, *mesh, 1.0).size(), 32u);
  EXPECT_EQ(Kept(filter, *mesh, 1.0).size(), 32u);
}

TEST(KVXPolyMeshAlphaShapeFilter, RunWithoutMeshLeavesTheResult) {
  KVXPolyMeshAlphaShapeFilter filter;
  KVXIPolyMesh* result = reinterpret_cast<KVXIPolyMesh*>(0x10);
  EXPECT_EQ(filter.Run(1.0, result), KVX_E_INVALIDARG);
  EXPECT_EQ(result, reinterpret_cast<KVXIPolyMesh*>(0x10));
  kvxtest::MeshPtr mesh = kvxtest::Grid(2);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(filter.SetMesh(*mesh), 0);
  filter.Flush();
  EXPECT_EQ(filter.Run(1.0, result), KVX_E_INVALIDARG);
}

TEST(KVXPolyMeshAlphaShapeFilter, TriangleAddedAfterSetMeshIsReported) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(2);
  ASSERT_TRUE(mesh);
  KVXPolyMeshAlphaShapeFilter filter;
  ASSERT_EQ(filter.SetMesh(*mesh), 0);
  int added = 0;
  ASSERT_GE(mesh->AddTriangle(1, 2, 5, added), 0);
  KVXIPolyMesh* result = nullptr;
  EXPECT_EQ(filter.Run(10.0, result), KVX_E_FAIL);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetNbTriangles(), 8);
  result->Release();
}

TEST(KVXPolyMeshAlphaShapeFilter, CircumradiusAndPenetration) {
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, {{1, 2, 3}});
  ASSERT_TRUE(mesh);
  KVXPolyTriangleGraph graph;
  KVXMapOfIntToInt table;
  ASSERT_EQ(graph.BuildFromMesh(*mesh, table), 0);
  struct Getter : KVXPolyMeshAlphaShapeFilter::PositionGetter {
    explicit Getter(const KVXIPolyMesh& iMesh) : mesh(iMesh) {}
    KVXMathPoint Get(unsigned int iVertex) const override {
      KVXMathPoint p;
      mesh.GetVertexPosition(static_cast<int>(iVertex), p);
      return p;
    }
    const KVXIPolyMesh& mesh;
  } getter(*mesh);
  const auto record = KVXPolyMeshAlphaShapeFilter::ComputeCCRadius(graph, 0, 1.0, getter);
  EXPECT_DOUBLE_EQ(record.radius, 2.5);
  EXPECT_EQ(record.longest, 1);
  EXPECT_DOUBLE_EQ(record.lengths[0], 3.0);
  EXPECT_DOUBLE_EQ(record.lengths[1], 5.0);
  EXPECT_DOUBLE_EQ(record.lengths[2], 4.0);
  EXPECT_TRUE(KVXPolyMeshAlphaShapeFilter::CanPenetrate(record, graph, 2.4));
  EXPECT_FALSE(KVXPolyMeshAlphaShapeFilter::CanPenetrate(record, graph, 2.5));
  graph.RemoveTriangle(0);
  EXPECT_FALSE(KVXPolyMeshAlphaShapeFilter::CanPenetrate(record, graph, 2.4));
}

TEST(KVXPolyMeshAlphaShapeFilter, GraphLinksAreMutualAndCutOnRemoval) {
  // Three triangles on one bar give no links there.
  kvxtest::MeshPtr book = kvxtest::BarSharedByThree();
  ASSERT_TRUE(book);
  KVXPolyTriangleGraph graph;
  KVXMapOfIntToInt table;
  ASSERT_EQ(graph.BuildFromMesh(*book, table), 0);
  for (uint64_t t = 0; t < 3; ++t) {
    int64_t links[3];
    ASSERT_TRUE(graph.GetTriangleLinks(t, links));
    for (int64_t l : links) EXPECT_LT(l, 0);
  }

  kvxtest::MeshPtr kite = FlatKite();
  ASSERT_TRUE(kite);
  KVXPolyTriangleGraph pair;
  KVXMapOfIntToInt pairTable;
  ASSERT_EQ(pair.BuildFromMesh(*kite, pairTable), 0);
  int64_t links[3];
  ASSERT_TRUE(pair.GetTriangleLinks(0, links));
  // The long bar (vertices 1 and 2) is opposite vertex 2 of (1, 2, 3).
  EXPECT_EQ(links[2], 1);
  EXPECT_LT(links[0], 0);
  EXPECT_LT(links[1], 0);
  EXPECT_TRUE(pair.RemoveTriangle(1));
  EXPECT_FALSE(pair.RemoveTriangle(1));
  ASSERT_TRUE(pair.GetTriangleLinks(0, links));
  EXPECT_LT(links[2], 0);
  EXPECT_EQ(pair.GetMaxTriangleIndex(), 1);
  EXPECT_FALSE(pair.IsTriangleValid(1));
  EXPECT_FALSE(pair.IsTriangleValid(7));
}

}  // namespace
