/*
 * Runs a mesh operator that thins out triangles lying on the same three vertices until one of them
 * is left. The tests build a small mesh, hand its raw pointer to the operator, run it, and then
 * compare the removed count, the surviving triangle numbers and the checker's report. The mesh is
 * edited in place, so the test's own handle shows the result.
 */
#include "KVXPolyRemoveConesOper.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "KVXResult.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"

namespace {

TEST(KVXPolyRemoveConesOper, ThreeCopiesAroundAVertexLeaveTheFirst) {
  // One triangle stacked three times (two copies reversed) on a tetrahedron's
  // face, so every vertex of the stack sees all three.
  auto mesh = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}, {1, 2, 3}, {2, 1, 3}});
  ASSERT_TRUE(mesh);
  KVXPolyRemoveConesOper oper(mesh.get());
  EXPECT_EQ(oper.Run(), KVX_S_OK);
  // Triangles 1, 5 and 6 all hold vertices 1, 2 and 3. The stack can be found from each of these
  // vertices, yet a removed copy counts once: 2, which leaves 6 - 2 = 4 triangles.
  EXPECT_EQ(oper.GetNumRemovedCones(), 2);
  EXPECT_EQ(mesh->GetNbTriangles(), 4);
  EXPECT_TRUE(mesh->IsTriangle(1));
  EXPECT_FALSE(mesh->IsTriangle(5));
  EXPECT_FALSE(mesh->IsTriangle(6));
  EXPECT_EQ(mesh->GetNbVertices(), 4);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");

  // The count is that of the last run.
  EXPECT_EQ(oper.Run(), KVX_S_OK);
  // No stack is left, so the second run finds none; a count that added up over runs would still
  // read 2.
  EXPECT_EQ(oper.GetNumRemovedCones(), 0);
  EXPECT_EQ(mesh->GetNbTriangles(), 4);
}

TEST(KVXPolyRemoveConesOper, DuplicateOfSameOrientationGoes) {
  auto mesh = kvxtest::DuplicateTriangle();
  ASSERT_TRUE(mesh);
  KVXPolyRemoveConesOper oper(mesh.get());
  EXPECT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_EQ(oper.GetNumRemovedCones(), 1);
  EXPECT_EQ(mesh->GetNbTriangles(), 4);
  EXPECT_TRUE(mesh->IsTriangle(1));
  EXPECT_FALSE(mesh->IsTriangle(5));
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  // Vertex numbers can have gaps, so the loop goes up to the highest number and skips those not in
  // use.
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v)
    if (mesh->IsVertex(v)) {
      EXPECT_TRUE(mesh->IsManifoldVertex(v)) << v;
    }
}

TEST(KVXPolyRemoveConesOper, MeshesWithoutStacksAreUnchanged) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
  };
  // The cone's apex and the shared bar's ends see many triangles on common
  // vertices, none of them with all three.
  std::vector<Case> cases;
  cases.push_back({"open cone", kvxtest::OpenCone(12)});
  cases.push_back({"icosphere", kvxtest::Icosphere(2)});
  cases.push_back({"bar shared by three", kvxtest::BarSharedByThree()});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    // Taken before the run, because the operator edits this same mesh.
    const int triangles = c.mesh->GetNbTriangles();
    KVXPolyRemoveConesOper oper(c.mesh.get());
    EXPECT_EQ(oper.Run(), KVX_S_OK);
    EXPECT_EQ(oper.GetNumRemovedCones(), 0);
    EXPECT_EQ(c.mesh->GetNbTriangles(), triangles);
    EXPECT_EQ(kvxtest::CheckMesh(*c.mesh), "");
  }
}

TEST(KVXPolyRemoveConesOper, WithoutMeshFails) {
  KVXPolyRemoveConesOper oper(nullptr);
  // A null mesh is accepted by the constructor and reported by Run.
  EXPECT_EQ(oper.Run(), KVX_E_FAIL);
  EXPECT_EQ(oper.GetNumRemovedCones(), 0);
}

TEST(KVXPolyRemoveConesOper, CopyWorksOnTheSameMesh) {
  auto mesh = kvxtest::DuplicateTriangle();
  ASSERT_TRUE(mesh);
  KVXPolyRemoveConesOper oper(mesh.get());
  // The copy is made before any run and is the one that works; the removal shows in the mesh given
  // to the first operator.
  KVXPolyRemoveConesOper copy(oper);
  EXPECT_EQ(copy.Run(), KVX_S_OK);
  EXPECT_EQ(copy.GetNumRemovedCones(), 1);
  EXPECT_EQ(mesh->GetNbTriangles(), 4);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

}  // namespace
