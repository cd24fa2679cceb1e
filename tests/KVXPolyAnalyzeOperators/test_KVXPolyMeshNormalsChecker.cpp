/*
 * These tests pin down how stored vertex normals are judged against the orientation of the
 * triangles around them. Each test builds a small mesh, writes normals into its vertex normal
 * layer and calls Check, which returns 1 when something is reported, 0 when nothing is, and
 * KVX_E_FAIL when the mesh has no normal layer. Reported vertices and triangles are added to the
 * caller's sets, so expected contents include whatever a set held before the call. The layer has
 * to exist before normals can be written.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "KVXPolyMeshNormalsChecker.h"
#include "KVXTestMeshes.h"

namespace {

std::set<int> Elements(const KVXSetOfInt& iSet) {
  std::set<int> out;
  for (int v : iSet) out.insert(v);
  return out;
}

// A grid in z = 0 (normals +z) whose stored normals are all iNormal.
kvxtest::MeshPtr GridWithNormals(int iN, const KVXMathVector& iNormal) {
  // Each layer obtained from GetVertexNormalLayer is paired with a Release. A null result stands
  // for a failed set-up, so callers assert the pointer before using it.
  kvxtest::MeshPtr mesh = kvxtest::Grid(iN);
  if (!mesh || mesh->CreateVertexNormalLayer() < 0) return nullptr;
  KVXIPolySurfaceVertexNormalLayer* layer = mesh->GetVertexNormalLayer();
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) layer->Set(v, iNormal);
  layer->Release();
  return mesh;
}

void SetNormal(KVXPolyMeshImpl& ioMesh, int iVertex, const KVXMathVector& iNormal) {
  KVXIPolySurfaceVertexNormalLayer* layer = ioMesh.GetVertexNormalLayer();
  // A fatal assertion in a helper leaves only the helper, so the calling test goes on after the
  // failure is recorded.
  ASSERT_NE(layer, nullptr);
  EXPECT_GE(layer->Set(iVertex, iNormal), 0);
  layer->Release();
}

// Stored normals are compared as they are, not normalised, and strictly.
TEST(KVXPolyMeshNormalsChecker, ThresholdTable) {
  // The value tested is the dot product of the stored normal and the triangle normal +z. With z =
  // 0.5, threshold 0.5 gives 0.5 < 0.5, which is false, while 0.5000001 reports. With z = 2 and
  // threshold 1.5 nothing is reported, although a normalised 1 would fall below.
  struct Case {
    KVXMathVector normal;
    double threshold;
    bool reported;
  } cases[] = {
      {{0, 0, 1}, 0.0, false},  {{0, 0, -1}, 0.0, true},     {{1, 0, 0}, 0.0, false},
      {{0, 0, 0.5}, 0.5, false}, {{0, 0, 0.5}, 0.5000001, true}, {{0, 0, 2}, 1.5, false},
      {{0, 0, 0.1}, 0.2, true},  {{0, 0, -0.1}, -0.2, false}, {{0, 0, 0}, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "normal (" << c.normal.GetX() << ", " << c.normal.GetY() << ", "
                                    << c.normal.GetZ() << "), threshold " << c.threshold);
    kvxtest::MeshPtr mesh = GridWithNormals(2, c.normal);
    ASSERT_TRUE(mesh);
    KVXSetOfInt vertices, triangles;
    EXPECT_EQ(KVXPolyMeshNormalsChecker::Check(*mesh, vertices, triangles, c.threshold), c.reported ? 1 : 0);
    // Grid(2) has 3 x 3 = 9 vertices and 2 x 2 x 2 = 8 triangles, and with one shared normal
    // either all are reported or none.
    EXPECT_EQ(vertices.Size(), c.reported ? 9 : 0);
    EXPECT_EQ(triangles.Size(), c.reported ? 8 : 0);
  }
}

TEST(KVXPolyMeshNormalsChecker, ReportsTheVerticesThatPointAwayAndTheirTrianglesWhenAllDo) {
  // Grid(1): vertices 1 (0,0), 2 (1,0), 3 (0,1), 4 (1,1); find which triangles
  // hold all three reversed vertices from the mesh itself.
  kvxtest::MeshPtr mesh = GridWithNormals(1, {0, 0, 1});
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->GetNbTriangles(), 2);
  int t1[3], t2[3];
  ASSERT_GE(mesh->GetTriangle(1, t1), 0);
  ASSERT_GE(mesh->GetTriangle(2, t2), 0);
  for (int k = 0; k < 3; ++k) SetNormal(*mesh, t1[k], {0, 0, -1});

  KVXSetOfInt vertices, triangles;
  vertices.Insert(1000);  // the sets are not emptied
  EXPECT_EQ(KVXPolyMeshNormalsChecker::Check(*mesh, vertices, triangles, 0.0), 1);
  std::set<int> expected = {t1[0], t1[1], t1[2], 1000};
  EXPECT_EQ(Elements(vertices), expected);
  // Triangle 2 shares two of those vertices but keeps one good normal.
  EXPECT_EQ(Elements(triangles), std::set<int>{1});

  KVXSetOfInt onlyVertices;
  EXPECT_EQ(KVXPolyMeshNormalsChecker::Check(*mesh, onlyVertices, 0.0), 1);
  EXPECT_EQ(Elements(onlyVertices), (std::set<int>{t1[0], t1[1], t1[2]}));
}

TEST(KVXPolyMeshNormalsChecker, ClosedMeshWithOutwardNormals) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(2);
  ASSERT_TRUE(mesh);
  ASSERT_GE(mesh->CreateVertexNormalLayer(), 0);
  KVXIPolySurfaceVertexNormalLayer* layer = mesh->GetVertexNormalLayer();
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    ASSERT_GE(mesh->GetVertexPosition(v, p), 0);
    // The vector from the origin to the vertex serves as the outward normal. It is left unscaled,
    // so the 0.9 threshold below depends on the sphere's radius as well as on direction.
    layer->Set(v, p - KVXMathPoint());
  }
  layer->Release();
  KVXSetOfInt vertices, triangles;
  EXPECT_EQ(KVXPolyMeshNormalsChecker::Check(*mesh, vertices, triangles, 0.9), 0);
  EXPECT_EQ(vertices.Size(), 0);
  // Every triangle turned inside out: every vertex and every triangle.
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) ASSERT_GE(mesh->ReverseTriangle(t), 0);
  // The stored normals stay as they were while the triangle normals flip, so every product changes
  // sign. The totals below hold because the first call added nothing to the sets.
  EXPECT_EQ(KVXPolyMeshNormalsChecker::Check(*mesh, vertices, triangles, 0.0), 1);
  EXPECT_EQ(vertices.Size(), mesh->GetNbVertices());
  EXPECT_EQ(triangles.Size(), mesh->GetNbTriangles());
}

TEST(KVXPolyMeshNormalsChecker, DegenerateTrianglesAreSkipped) {
  // Points 1 to 3 lie on the x axis and point 4 repeats point 2, so both triangles have zero area
  // and give no normal to compare with.
  kvxtest::MeshPtr mesh =
      kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}}, {{1, 2, 3}, {1, 3, 4}});
  ASSERT_TRUE(mesh);
  ASSERT_GE(mesh->CreateVertexNormalLayer(), 0);
  for (int v = 1; v <= 4; ++v) SetNormal(*mesh, v, {0, 0, -1});
  KVXSetOfInt vertices, triangles;
  EXPECT_EQ(KVXPolyMeshNormalsChecker::Check(*mesh, vertices, triangles, 0.0), 0);
  EXPECT_EQ(vertices.Size(), 0);
}

TEST(KVXPolyMeshNormalsChecker, MeshWithoutNormalLayerFails) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(2);
  ASSERT_TRUE(mesh);
  ASSERT_FALSE(mesh->HasVertexNormals());
  KVXSetOfInt vertices, triangles;
  // The 5 put in beforehand shows that a failing call leaves the sets as they were.
  vertices.Insert(5);
  EXPECT_EQ(KVXPolyMeshNormalsChecker::Check(*mesh, vertices, triangles, 0.0), KVX_E_FAIL);
  EXPECT_EQ(KVXPolyMeshNormalsChecker::Check(*mesh, vertices, 0.0), KVX_E_FAIL);
  EXPECT_EQ(Elements(vertices), std::set<int>{5});
  EXPECT_EQ(triangles.Size(), 0);
}

TEST(KVXPolyMeshNormalsChecker, IndexGapsAreWalkedOver) {
  kvxtest::MeshPtr source = GridWithNormals(2, {0, 0, 1});
  ASSERT_TRUE(source);
  kvxtest::MeshPtr mesh = kvxtest::WithIndexGaps(*source);
  ASSERT_TRUE(mesh);
  // The test works whether or not the gapped copy brings a normal layer along.
  if (!mesh->HasVertexNormals()) {
    ASSERT_GE(mesh->CreateVertexNormalLayer(), 0);
  }
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    // Indices up to the maximum may be unused, hence the IsVertex test. Only vertex 1 is reversed,
    // so it must exist in the gapped mesh for the expected set {1} to hold.
    if (mesh->IsVertex(v)) SetNormal(*mesh, v, {0, 0, v == 1 ? -1.0 : 1.0});
  }
  KVXSetOfInt vertices, triangles;
  EXPECT_EQ(KVXPolyMeshNormalsChecker::Check(*mesh, vertices, triangles, 0.0), 1);
  EXPECT_EQ(Elements(vertices), std::set<int>{1});
}

}  // namespace
