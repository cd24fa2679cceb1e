/*
 * Checks how an operator base class manages what it is given: a counted reference to a mesh, two
 * utilities bound to that mesh, a refine map and a curve list. A small subclass overrides the run
 * method and exposes the protected state, and its consistency check is repeated after
 * construction, setting, copying and assigning. Expected reference counts are the test's own
 * holder plus one per operator on the mesh, so a missing or doubled release shows up as a wrong
 * number.
 */
#include <gtest/gtest.h>

#include "KVXPolyModOper.h"
#include "KVXTestMeshes.h"

namespace {

// A modifying operator that offers Run only, and shows what the base holds.
class RunOnlyOper : public KVXPolyModOper {
 public:
  using KVXPolyModOper::KVXPolyModOper;
  KVXResult Run() override { return _polyMesh ? KVX_S_OK : KVX_E_FAIL; }

  const KVXPolyTopoUtil* Topo() const { return _topoUtil; }
  const KVXPolyGeoUtil* Geo() const { return _geoUtil; }
  const KVXListPtrKVXPolyMCurve& Curves() const { return _curves; }
  // The utilities exist exactly when a mesh is held, and are bound to it.
  ::testing::AssertionResult Consistent() const {
    if (!_polyMesh) {
      if (_topoUtil || _geoUtil) return ::testing::AssertionFailure() << "utilities without a mesh";
      return ::testing::AssertionSuccess();
    }
    if (!_topoUtil || !_geoUtil) return ::testing::AssertionFailure() << "mesh without utilities";
    // Comparing mesh pointers catches utilities left over from an earlier mesh, which the null
    // checks above would let through.
    if (_topoUtil->GetPolyMesh() != _polyMesh || _geoUtil->GetPolyMesh() != _polyMesh)
      return ::testing::AssertionFailure() << "utilities bound to another mesh";
    return ::testing::AssertionSuccess();
  }
};

TEST(KVXPolyModOper, DefaultsAnswerFailure) {
  kvxtest::MeshPtr mesh = kvxtest::Tetrahedron();
  RunOnlyOper op(mesh.get());
  const KVXRawCollint indices{1, 2};
  EXPECT_EQ(op.Run(), KVX_S_OK);
  // The subclass does not override the two selection calls, so they reach the base and fail
  // although a mesh is set and Run succeeds.
  EXPECT_EQ(op.RunOnSelectedTriangles(indices), KVX_E_FAIL);
  EXPECT_EQ(op.RunOnSelectedVertices(indices), KVX_E_FAIL);
  KVXPolyModOper base;
  EXPECT_EQ(base.Run(), KVX_E_FAIL);
  EXPECT_EQ(base.GetMesh(), nullptr);
  EXPECT_EQ(base.GetRefineMap(), nullptr);
}

TEST(KVXPolyModOper, HoldsOneReferenceWhileTheMeshIsSet) {
  kvxtest::MeshPtr first = kvxtest::Tetrahedron();
  kvxtest::MeshPtr second = kvxtest::Cube();
  KVXPolyRefineMap map;
  {
    RunOnlyOper op(first.get(), &map);
    // One reference belongs to first and one to the operator; the two utilities bound to the mesh
    // add nothing to the count.
    EXPECT_EQ(first->GetRefCount(), 2u);
    EXPECT_TRUE(op.Consistent());
    EXPECT_EQ(op.GetRefineMap(), &map);

    op.SetMesh(nullptr);
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(op.GetMesh(), nullptr);
    EXPECT_TRUE(op.Consistent());
    EXPECT_EQ(op.GetRefineMap(), &map);  // the map stays

    op.SetMesh(second.get());
    EXPECT_EQ(second->GetRefCount(), 2u);
    EXPECT_EQ(op.GetMesh(), second.get());
    EXPECT_TRUE(op.Consistent());

    // Passing nullptr as second argument clears the map, whereas the one-argument calls above left
    // it in place.
    op.SetMesh(first.get(), nullptr);
    EXPECT_EQ(second->GetRefCount(), 1u);
    EXPECT_EQ(first->GetRefCount(), 2u);
    EXPECT_EQ(op.GetRefineMap(), nullptr);
    EXPECT_TRUE(op.Consistent());
  }
  EXPECT_EQ(first->GetRefCount(), 1u);
  EXPECT_EQ(second->GetRefCount(), 1u);
}

TEST(KVXPolyModOper, SettingTheOnlyHolderAgainKeepsTheMeshAlive) {
  KVXIPolyMesh* mesh = kvxtest::Grid(2).release();
  RunOnlyOper op(mesh);
  mesh->Release();  // the operator now holds the only reference
  // The count is 1 here, so a SetMesh that released the old mesh before taking the new one would
  // destroy it and leave the operator with a dangling pointer.
  op.SetMesh(mesh);
  ASSERT_EQ(op.GetMesh(), mesh);
  EXPECT_EQ(mesh->GetRefCount(), 1u);
  EXPECT_EQ(mesh->GetNbTriangles(), 8);
  EXPECT_TRUE(op.Consistent());
}

TEST(KVXPolyModOper, CopiesTakeTheirOwnReferenceAndUtilities) {
  kvxtest::MeshPtr first = kvxtest::Tetrahedron();
  kvxtest::MeshPtr second = kvxtest::Cube();
  KVXPolyRefineMap map;
  KVXListPtrKVXPolyMCurve curves;
  curves.Append(nullptr);
  curves.Append(nullptr);
  {
    const RunOnlyOper source(first.get(), curves, &map);
    EXPECT_EQ(source.Curves().Size(), 2);
    RunOnlyOper copy(source);
    EXPECT_EQ(first->GetRefCount(), 3u);
    EXPECT_TRUE(copy.Consistent());
    EXPECT_NE(copy.Topo(), source.Topo());
    EXPECT_EQ(copy.GetRefineMap(), &map);
    EXPECT_EQ(copy.Curves().Size(), 2);

    RunOnlyOper assigned(second.get());
    assigned = source;
    // The cube falls from 2 to 1 as assigned lets go of it, and the tetrahedron rises from 3 to 4:
    // first, source, copy and assigned.
    EXPECT_EQ(second->GetRefCount(), 1u);
    EXPECT_EQ(first->GetRefCount(), 4u);
    EXPECT_TRUE(assigned.Consistent());
    EXPECT_NE(assigned.Geo(), source.Geo());
    assigned = copy;  // same mesh: nothing is dropped or taken twice
    EXPECT_EQ(first->GetRefCount(), 4u);
    EXPECT_TRUE(assigned.Consistent());
  }
  EXPECT_EQ(first->GetRefCount(), 1u);
  EXPECT_EQ(second->GetRefCount(), 1u);
}

}  // namespace
