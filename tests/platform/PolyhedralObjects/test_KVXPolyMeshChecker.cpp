/*
 * Runs a mesh checker that counts non-manifold bars and vertices over closed, open, pinched and
 * three-sheeted meshes, then over inputs it cannot check. The counts are switched on by setters
 * before Run and read back after it.
 */
#include <gtest/gtest.h>

#include "KVXPolyMeshChecker.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"

namespace {

struct CheckerCase {
  const char* name;
  kvxtest::MeshPtr (*make)();
  int bars;
  int vertices;
};

// CheckerCase::make takes no arguments, so builders that need some get a wrapper.
kvxtest::MeshPtr Sphere() { return kvxtest::Icosphere(2); }
kvxtest::MeshPtr OpenGridWithGaps() { return kvxtest::WithIndexGaps(*kvxtest::GridWithHoles(6, 2)); }

TEST(KVXPolyMeshChecker, CountsNonManifoldBarsAndVertices) {
  const CheckerCase cases[] = {
      {"closed sphere", &Sphere, 0, 0},
      {"open grid with holes and index gaps", &OpenGridWithGaps, 0, 0},
      {"two tetrahedra on one vertex", &kvxtest::PinchedVertex, 0, 1},
      // The hinge bar, and both its ends (their triangles hang on it).
      {"three triangles on one bar", &kvxtest::BarSharedByThree, 1, 2},
  };
  for (const CheckerCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr mesh = c.make();
    KVXPolyMeshChecker checker(nullptr);
    checker.SetMesh(mesh.get());
    checker.SetCheckNonManifoldBars(true);
    checker.SetCheckNonManifoldVertices(true);
    ASSERT_EQ(checker.Run(), KVX_S_OK);
    EXPECT_EQ(checker.GetNbNonManifoldBars(), c.bars);
    EXPECT_EQ(checker.GetNbNonManifoldVertices(), c.vertices);
    // Only the counts asked for are taken.
    checker.SetCheckNonManifoldVertices(false);
    ASSERT_EQ(checker.Run(), KVX_S_OK);
    EXPECT_EQ(checker.GetNbNonManifoldBars(), c.bars);
    // The count from the first run must not survive into a run that did not ask for it.
    EXPECT_EQ(checker.GetNbNonManifoldVertices(), 0);
  }
}

// Forwards to a real mesh but has no triangle iterator, so Run meets a mesh it cannot walk.
class NoIteratorMesh : public kvxtest::ForwardingMesh {
 public:
  using ForwardingMesh::ForwardingMesh;
  KVXIPolyMeshTriangleIterator* GetTriangleIterator() const override { return nullptr; }
};

TEST(KVXPolyMeshChecker, FailsWithoutAMeshOrItsTriangles) {
  KVXPolyMeshChecker checker;
  checker.SetCheckNonManifoldBars(true);
  EXPECT_LT(checker.Run(), 0);
  // The wrapped mesh has one non-manifold vertex, so a count of 0 shows that the failure left no
  // partial result.
  NoIteratorMesh mesh(kvxtest::PinchedVertex());
  checker.SetMesh(&mesh);
  checker.SetCheckNonManifoldVertices(true);
  EXPECT_LT(checker.Run(), 0);
  EXPECT_EQ(checker.GetNbNonManifoldVertices(), 0);
}

}  // namespace
