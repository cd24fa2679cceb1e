/*
 * Checks when KVXPolyMeshStatus calls a mesh manifold: Compute examines the mesh and returns 0 on
 * success or 1 on failure, and IsManifold then reports on the latest run. One status object is
 * reused across meshes, so a result left over from an earlier mesh would be noticed.
 */
#include <gtest/gtest.h>

#include "KVXPolyMeshStatus.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"

namespace {

TEST(KVXPolyMeshStatus, ManifoldOnlyWithoutNonManifoldBarsAndVertices) {
  KVXPolyMeshStatus status;
  // Before any Compute the answer is no.
  EXPECT_FALSE(status.IsManifold());
  kvxtest::MeshPtr torus = kvxtest::Torus(12, 8);
  ASSERT_EQ(status.Compute(torus.get()), 0);
  EXPECT_TRUE(status.IsManifold());
  kvxtest::MeshPtr open = kvxtest::WithIndexGaps(*kvxtest::GridWithHoles(6, 1));
  ASSERT_EQ(status.Compute(open.get()), 0);
  EXPECT_TRUE(status.IsManifold());
  // One non-manifold vertex and no non-manifold bar.
  kvxtest::MeshPtr pinched = kvxtest::PinchedVertex();
  ASSERT_EQ(status.Compute(pinched.get()), 0);
  EXPECT_FALSE(status.IsManifold());
  kvxtest::MeshPtr book = kvxtest::BarSharedByThree();
  ASSERT_EQ(status.Compute(book.get()), 0);
  EXPECT_FALSE(status.IsManifold());
}

// Forwards to a real mesh but hands out no triangle iterator, which makes Compute fail.
class NoIteratorMesh : public kvxtest::ForwardingMesh {
 public:
  using ForwardingMesh::ForwardingMesh;
  KVXIPolyMeshTriangleIterator* GetTriangleIterator() const override { return nullptr; }
};

TEST(KVXPolyMeshStatus, CheckerFailureReadsNotManifold) {
  KVXPolyMeshStatus status;
  kvxtest::MeshPtr torus = kvxtest::Torus(12, 8);
  ASSERT_EQ(status.Compute(torus.get()), 0);
  ASSERT_TRUE(status.IsManifold());
  NoIteratorMesh failing(kvxtest::Torus(12, 8));
  EXPECT_EQ(status.Compute(&failing), 1);
  // The earlier positive result for the torus must not survive the failed run.
  EXPECT_FALSE(status.IsManifold());
  EXPECT_EQ(status.Compute(nullptr), 1);
}

}  // namespace
