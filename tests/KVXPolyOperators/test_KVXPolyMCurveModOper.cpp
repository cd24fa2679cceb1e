/*
 * Checks how a mesh operator counts its references and which of its entry points a derived class
 * replaces. The base operator does no work: both forms of Run fail, so the tests watch the cube's
 * reference count and call Run through a base reference.
 */
#include <gtest/gtest.h>

#include "KVXPolyMCurveModOper.h"
#include "KVXTestMeshes.h"
#include "KVXTestSelfAssign.h"

namespace {

TEST(KVXPolyMCurveModOper, HoldsTheMeshAndRunsNothing) {
  kvxtest::MeshPtr mesh = kvxtest::Cube();
  const unsigned long base = mesh->GetRefCount();
  {
    KVXPolyMCurveModOper op(mesh.get());
    EXPECT_EQ(mesh->GetRefCount(), base + 1);
    EXPECT_EQ(op.GetMesh(), mesh.get());
    EXPECT_EQ(op.Run(), KVX_E_FAIL);
    EXPECT_EQ(op.Run(nullptr), KVX_E_FAIL);
    EXPECT_EQ(op.Run(reinterpret_cast<KVXPolyRefineMap*>(&op)), KVX_E_FAIL);  // not looked at
    // Copies take references of their own.
    KVXPolyMCurveModOper copy(op);
    EXPECT_EQ(mesh->GetRefCount(), base + 2);
    KVXPolyMCurveModOper none(nullptr);
    // none held no mesh, so nothing is given back here: op, copy and none now hold one reference
    // each.
    none = copy;
    EXPECT_EQ(mesh->GetRefCount(), base + 3);
    kvxtest::AssignToItself(none);
    EXPECT_EQ(mesh->GetRefCount(), base + 3);
    copy = KVXPolyMCurveModOper(nullptr);
    EXPECT_EQ(copy.GetMesh(), nullptr);
    EXPECT_EQ(mesh->GetRefCount(), base + 2);
  }
  EXPECT_EQ(mesh->GetRefCount(), base);
}

TEST(KVXPolyMCurveModOper, DerivedOperatorsOverrideTheEntryPoints) {
  struct Counting : KVXPolyMCurveModOper {
    using KVXPolyMCurveModOper::KVXPolyMCurveModOper;
    KVXResult Run() override { return _mesh ? _mesh->GetNbTriangles() : -1; }
  };
  kvxtest::MeshPtr mesh = kvxtest::Cube();
  Counting op(mesh.get());
  // Run() in Counting hides the base overload that takes a map, so both forms are called through
  // the base type.
  KVXPolyMCurveModOper& base = op;
  EXPECT_EQ(base.Run(), 12);
  EXPECT_EQ(base.Run(nullptr), KVX_E_FAIL);
  Counting empty(nullptr);
  EXPECT_EQ(empty.Run(), -1);
}

}  // namespace
