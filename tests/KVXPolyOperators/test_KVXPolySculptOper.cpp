/*
 * Checks that the sculpt operator's run call fails without altering the mesh. It also follows the
 * counted references as operators are copied, assigned and emptied. Counts are compared with
 * values read at the start, and nested scopes show the destructors giving references back.
 */
#include <gtest/gtest.h>

#include "KVXPolySculptOper.h"
#include "KVXTestMeshes.h"
#include "KVXTestSelfAssign.h"

namespace {

TEST(KVXPolySculptOper, RunFailsAndLeavesTheMeshAlone) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(1);
  KVXPolySculptOper oper(mesh.get());
  EXPECT_EQ(oper.GetMesh(), mesh.get());
  EXPECT_EQ(oper.Run(), KVX_E_FAIL);
  EXPECT_EQ(mesh->GetNbTriangles(), 80);
  EXPECT_EQ(mesh->GetNbVertices(), 42);
  KVXPolySculptOper none(nullptr);
  EXPECT_EQ(none.Run(), KVX_E_FAIL);
  EXPECT_EQ(none.GetMesh(), nullptr);
}

TEST(KVXPolySculptOper, EveryHolderTakesAndDropsItsOwnReference) {
  kvxtest::MeshPtr a = kvxtest::Tetrahedron(), b = kvxtest::Cube();
  const unsigned long a0 = a->GetRefCount(), b0 = b->GetRefCount();
  {
    KVXPolySculptOper oper(a.get());
    EXPECT_EQ(a->GetRefCount(), a0 + 1);
    {
      KVXPolySculptOper copy(oper);
      EXPECT_EQ(copy.GetMesh(), a.get());
      EXPECT_EQ(a->GetRefCount(), a0 + 2);
      KVXPolySculptOper other(b.get());
      // The assignment gives up the cube and takes the tetrahedron, so b is back at b0 while a is
      // held by oper, copy and other.
      other = copy;
      EXPECT_EQ(other.GetMesh(), a.get());
      EXPECT_EQ(a->GetRefCount(), a0 + 3);
      EXPECT_EQ(b->GetRefCount(), b0);
      kvxtest::AssignToItself(other);
      EXPECT_EQ(a->GetRefCount(), a0 + 3);
      KVXPolySculptOper empty(nullptr);
      other = empty;
      EXPECT_EQ(other.GetMesh(), nullptr);
      EXPECT_EQ(a->GetRefCount(), a0 + 2);
    }
    EXPECT_EQ(a->GetRefCount(), a0 + 1);
  }
  EXPECT_EQ(a->GetRefCount(), a0);
  EXPECT_EQ(b->GetRefCount(), b0);
}

}  // namespace
