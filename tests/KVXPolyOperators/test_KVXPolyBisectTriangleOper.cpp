/*
 * Checks the operator that cuts a triangle in two at a given vertex, and the one that reverses the
 * orientation of triangles. The bisection tests add a vertex, name a triangle and one of its bars,
 * and read the corners of the two children, which both start at the corner opposite the bar. A cut
 * that fails must leave the triangles and the outputs alone, so the outputs start at -7, which is
 * no triangle number. The flip tests compare corners before and after and expect the signed volume
 * to change sign.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "KVXPolyBisectTriangleOper.h"
#include "KVXPolyFlipNormalOper.h"
#include "KVXTestConformity.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

// Corners in the order the mesh stores them, so a comparison also fails on a triangle that is only
// rotated.
std::array<int, 3> Corners(const KVXIPolyMesh& iMesh, int iTriangle) {
  int v[3] = {0, 0, 0};
  iMesh.GetTriangle(iTriangle, v);
  return {v[0], v[1], v[2]};
}

// One triangle (1, 2, 3) and a vertex 4 in the middle of its bar (1, 2).
kvxtest::MeshPtr TriangleWithMidVertex() {
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{1, 2, 3}});
  int v = 0;
  mesh->AddVertex(KVXMathPoint(1, 0, 0), v);
  return mesh;
}

TEST(KVXPolyBisectTriangleOper, CutsFromTheOppositeCornerInEitherBarOrder) {
  for (const auto& bar : {std::array<int, 2>{1, 2}, std::array<int, 2>{2, 1}}) {
    SCOPED_TRACE(::testing::Message() << "bar (" << bar[0] << ", " << bar[1] << ")");
    // Each bar order needs a new mesh, since the cut uses up triangle 1.
    kvxtest::MeshPtr mesh = TriangleWithMidVertex();
    KVXPolyBisectTriangleOper op(mesh.get());
    int t1 = -1, t2 = -1;
    EXPECT_GE(op.RunOnSelectedTriangle(1, bar[0], bar[1], 4, t1, t2), 0);
    EXPECT_FALSE(mesh->IsTriangle(1));
    EXPECT_EQ(t1, 2);
    EXPECT_EQ(t2, 3);
    // Started at the corner off the bar, (1, 2, 3) reads (3, 1, 2). Vertex 4 in place of 2 gives
    // (3, 1, 4), in place of 1 gives (3, 4, 2), so both children keep the parent's orientation.
    EXPECT_EQ(Corners(*mesh, t1), (std::array<int, 3>{3, 1, 4}));
    EXPECT_EQ(Corners(*mesh, t2), (std::array<int, 3>{3, 4, 2}));
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  }
}

TEST(KVXPolyBisectTriangleOper, BarRunningBackwardsInTheTriangle) {
  // (1, 3, 2) runs the bar as 2 -> 1: the children read (3, 2, 4) and (3, 4, 1).
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{1, 3, 2}});
  int v = 0;
  mesh->AddVertex(KVXMathPoint(1, 0, 0), v);
  KVXPolyBisectTriangleOper op(mesh.get());
  int t1 = 0, t2 = 0;
  EXPECT_GE(op.RunOnSelectedTriangle(1, 1, 2, 4, t1, t2), 0);
  EXPECT_EQ(Corners(*mesh, t1), (std::array<int, 3>{3, 2, 4}));
  EXPECT_EQ(Corners(*mesh, t2), (std::array<int, 3>{3, 4, 1}));
}

TEST(KVXPolyBisectTriangleOper, SplittingBothSidesOfABarKeepsTheMeshClosed) {
  kvxtest::MeshPtr mesh = kvxtest::Tetrahedron();
  const double volume = kvxtest::SignedVolume(*mesh);
  KVXMathPoint a, b;
  mesh->GetVertexPosition(1, a);
  mesh->GetVertexPosition(2, b);
  int v = 0;
  mesh->AddVertex(KVXMathPoint(0.5 * (a.GetX() + b.GetX()), 0.5 * (a.GetY() + b.GetY()), 0.5 * (a.GetZ() + b.GetZ())),
                  v);
  KVXRawCollint around;
  mesh->GetTrianglesAroundBar(1, 2, around);
  ASSERT_EQ(around.Size(), 2);
  KVXPolyBisectTriangleOper op(mesh.get());
  // The list is taken beforehand because each cut changes the triangles on the bar. After the
  // first cut alone, the other side would still run straight from 1 to 2 past the new vertex, and
  // the mesh would be open there.
  for (int t : around) EXPECT_GE(op.RunOnSelectedTriangle(t, 1, 2, v), 0);
  // Each cut replaces one triangle by two: 4 - 2 + 4 = 6.
  EXPECT_EQ(mesh->GetNbTriangles(), 6);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_TRUE(kvxtest::ComputeStats(*mesh).IsClosed());
  EXPECT_EQ(kvxtest::ComputeStats(*mesh).nbMisorientedBars, 0);
  EXPECT_NEAR(kvxtest::SignedVolume(*mesh), volume, 1e-12);
}

TEST(KVXPolyBisectTriangleOper, FailuresAreReportedAndOutputsLeftAlone) {
  KVXPolyBisectTriangleOper noMesh(nullptr);
  int t1 = -7, t2 = -7;
  EXPECT_EQ(noMesh.RunOnSelectedTriangle(1, 1, 2, 4, t1, t2), KVX_E_FAIL);
  EXPECT_EQ(noMesh.RunOnSelectedTriangle(1, 1, 2, 4), KVX_E_FAIL);

  kvxtest::MeshPtr mesh = TriangleWithMidVertex();
  KVXPolyBisectTriangleOper op(mesh.get());
  // No triangle 9: the removal fails first, nothing changes.
  EXPECT_LT(op.RunOnSelectedTriangle(9, 1, 2, 4, t1, t2), 0);
  EXPECT_EQ(t1, -7);
  EXPECT_EQ(t2, -7);
  EXPECT_EQ(mesh->GetNbTriangles(), 1);
  // A "new vertex" that is a corner: the first child would be degenerate and
  // is refused; the triangle stays and no output is written.
  EXPECT_LT(op.RunOnSelectedTriangle(1, 1, 2, 3, t1, t2), 0);
  EXPECT_EQ(t1, -7);
  EXPECT_TRUE(mesh->IsTriangle(1));
  EXPECT_EQ(mesh->GetNbTriangles(), 1);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  // The operator's other entry points are the base's.
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
}

TEST(KVXPolyBisectTriangleOper, ARefusedEditLeavesTheMeshAsItWas) {
  using Edit = kvxtest::EditFailingMesh::Edit;
  struct Case {
    const char* name;
    Edit edit;
    // Edits of this kind that go through before one is refused.
    int successes;
  };
  const Case cases[] = {{"first child refused", Edit::AddTriangle, 0},
                        {"second child refused", Edit::AddTriangle, 1},
                        {"parent's removal refused", Edit::RemoveTriangle, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both triangles on the bar (1, 2) of a closed mesh, as local refinement cuts them.
    kvxtest::RefPtr<kvxtest::EditFailingMesh> mesh(new kvxtest::EditFailingMesh(kvxtest::Cube()));
    // Taken before the vertex is added, so the vertex has to be removed again before the
    // comparison.
    const std::string before = kvxtest::ToOFF(*mesh);
    int t1 = -7, t2 = -7;
    int v = 0;
    ASSERT_GE(mesh->AddVertex(KVXMathPoint(0.5, 0.5, 0.5), v), 0);
    int first = 0, second = 0;
    ASSERT_GE(mesh->GetBarTriangles(1, 2, first, second), 0);
    ASSERT_GT(first, 0);
    KVXPolyBisectTriangleOper op(mesh.get());
    // Only one edit is refused. When the parent's removal fails, the children still have to come
    // out, and those removals must go through.
    mesh->FailAfter(c.edit, c.successes, KVX_E_OUTOFMEMORY, 1);
    EXPECT_EQ(op.RunOnSelectedTriangle(first, 1, 2, v, t1, t2), KVX_E_OUTOFMEMORY);
    EXPECT_EQ(mesh->Failures(c.edit), 1);
    EXPECT_EQ(t1, -7);
    EXPECT_EQ(t2, -7);
    EXPECT_TRUE(mesh->IsTriangle(first));
    ASSERT_EQ(mesh->RemoveVertex(v), KVX_S_OK);
    EXPECT_EQ(kvxtest::ToOFF(*mesh), before);
    EXPECT_TRUE(kvxtest::ComputeStats(*mesh).IsClosed());
  }
}

TEST(KVXPolyFlipNormalOper, ReversesEveryTriangleAndTwiceRestores) {
  kvxtest::MeshPtr mesh = kvxtest::WithIndexGaps(*kvxtest::Icosphere(2));
  KVXRawCollint triangles;
  mesh->GetTriangles(triangles);
  std::vector<std::array<int, 3>> before;
  for (int t : triangles) before.push_back(Corners(*mesh, t));
  const double volume = kvxtest::SignedVolume(*mesh);

  KVXPolyFlipNormalOper op;
  op.SetMesh(mesh.get());
  EXPECT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_NEAR(kvxtest::SignedVolume(*mesh), -volume, 1e-9);
  // The collection counts from 1 and the vector from 0. The first corner stays and the other two
  // swap: (4, 7, 9) becomes (4, 9, 7).
  for (int i = 1; i <= triangles.Size(); ++i) {
    const auto& was = before[static_cast<std::size_t>(i - 1)];
    EXPECT_EQ(Corners(*mesh, triangles[i]), (std::array<int, 3>{was[0], was[2], was[1]}));
  }
  // The copy works on the same mesh, so its run undoes the first flip.
  KVXPolyFlipNormalOper copy(op);
  EXPECT_EQ(copy.Run(), KVX_S_OK);
  for (int i = 1; i <= triangles.Size(); ++i)
    EXPECT_EQ(Corners(*mesh, triangles[i]), before[static_cast<std::size_t>(i - 1)]);
}

TEST(KVXPolyFlipNormalOper, WithoutMeshAnswersZero) {
  KVXPolyFlipNormalOper op;
  // Run without a mesh counts as success, a selection without one as failure, so KVX_S_OK does not
  // prove that a triangle was flipped.
  EXPECT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(op.RunOnSelectedTriangles(KVXRawCollint{1}), KVX_E_FAIL);
}

}  // namespace
