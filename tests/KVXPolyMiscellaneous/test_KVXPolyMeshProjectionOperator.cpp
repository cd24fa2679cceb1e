/*
 * Projects points onto triangle meshes and checks the closest point, the triangle number and the
 * three corner weights that come back. An operator is built on a mesh with an optional tolerance,
 * then queried through three overloads that share one setup and one search. Rebuild turns a
 * triangle and its weights back into a point, which ties those outputs to the projected point. The
 * remaining tests cover a failed setup, which the operator remembers, and failed searches, which
 * print an error line; in both cases the caller's outputs keep their values.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KVXPolyMeshImpl.h"
#include "KVXPolyMeshProjectionOperator.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

using kvxtest::MeshPtr;

// A mesh whose triangle iterator cannot be had (its box cannot be read either).
class NoIteratorMesh : public KVXPolyMeshImpl {
 public:
  // Counts the requests, so that a test can tell a remembered failure from a new attempt. The
  // counter is mutable because this method is const.
  KVXIPolyMeshTriangleIterator* GetTriangleIterator() const override {
    ++calls;
    return nullptr;
  }
  KVXResult GetBoundingBox(KVXMathBox&) const override { return KVX_E_FAIL; }
  mutable int calls = 0;

 protected:
  // With a protected destructor the mesh cannot live on the stack or be deleted directly, hence
  // the RefPtr in the test that uses it.
  ~NoIteratorMesh() override = default;
};

// Weighted sum of the triangle's corners, where iW[k] belongs to corner k in the triangle's own
// order. Weights (1, 0, 0) give the first corner; they need to sum to 1 for the point to stay in
// the triangle's plane.
KVXMathPoint Rebuild(const KVXIPolyMesh& iMesh, int iTriangle, const double iW[3]) {
  KVXMathPoint p[3];
  iMesh.GetTrianglePositions(iTriangle, p);
  KVXMathPoint q;
  for (int k = 0; k < 3; ++k) q[k] = iW[0] * p[0][k] + iW[1] * p[1][k] + iW[2] * p[2][k];
  return q;
}

TEST(KVXPolyMeshProjectionOperator, PointsOnTheMeshProjectOntoThemselves) {
  MeshPtr mesh = kvxtest::Torus(24, 12);
  KVXPolyMeshProjectionOperator op(*mesh, nullptr);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 50; ++i) {
    // Triangle numbers start at 1 and the cast truncates, so t stays between 1 and the number of
    // triangles.
    const int t = 1 + static_cast<int>(u(rng) * (mesh->GetNbTriangles() - 1));
    double a = u(rng), b = u(rng);
    // Folds the unit square onto the triangle a + b <= 1, which keeps the three weights from going
    // negative. For example a = 0.7, b = 0.6 becomes 0.3, 0.4, and the weights are then 0.3, 0.3,
    // 0.4.
    if (a + b > 1) a = 1 - a, b = 1 - b;
    const double w[3] = {1 - a - b, a, b};
    const KVXMathPoint onMesh = Rebuild(*mesh, t, w);
    int triangle = 0;
    double w1 = 0, w2 = 0, w3 = 0;
    KVXMathPoint projection;
    ASSERT_EQ(op.ComputeProjection(onMesh, projection, triangle, w1, w2, w3), KVX_S_OK);
    EXPECT_NEAR(projection.DistanceTo(onMesh), 0.0, 1e-12);
    const double got[3] = {w1, w2, w3};
    // The triangle found is not compared with t, since a point on a shared bar belongs to both
    // neighbours. What must hold is that the returned triangle and weights rebuild the point.
    EXPECT_NEAR(Rebuild(*mesh, triangle, got).DistanceTo(onMesh), 0.0, 1e-12);
  }
}

TEST(KVXPolyMeshProjectionOperator, TheThreeFormsAgreeWithThePointToMeshDistance) {
  MeshPtr mesh = kvxtest::Icosphere(3);
  KVXTolerance tolerance(1e-4);
  KVXPolyMeshProjectionOperator op(*mesh, &tolerance);
  // Takes its two distances from the same tolerance as the operator, so both searches work with
  // the same thresholds.
  const KVXPolyPointMeshDistance distance(tolerance.ConfusionDistance(), tolerance.SecondDistance());
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int i = 0; i < 100; ++i) {
    const KVXMathPoint q(u(rng), u(rng), u(rng));
    int t1 = 0, t3 = 0;
    double a1, b1, c1, a3, b3, c3;
    KVXMathPoint p2, p3;
    ASSERT_EQ(op.ComputeProjection(q, t1, a1, b1, c1), KVX_S_OK);
    ASSERT_EQ(op.ComputeProjection(q, p2), KVX_S_OK);
    ASSERT_EQ(op.ComputeProjection(q, p3, t3, a3, b3, c3), KVX_S_OK);
    // Exact equality, with no tolerance: the overloads must report the same search result, not
    // merely close ones.
    EXPECT_EQ(p2, p3);
    EXPECT_EQ(t1, t3);
    EXPECT_EQ(a1, a3);
    EXPECT_EQ(c1, c3);
    // The projection is the closest point, at the brute force's distance.
    kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(mesh->GetTriangleIterator());
    KVXPolyPointMeshDistance::Result r;
    ASSERT_EQ(distance.Run(q, *mesh, *it, r), KVX_S_OK);
    // The distance in the result is a square: a point 0.5 away from the mesh gives 0.25.
    EXPECT_NEAR(q.SquareDistanceTo(p2), r.distance, 1e-12);
  }
}

TEST(KVXPolyMeshProjectionOperator, NullToleranceReadsTheDefault) {
  MeshPtr mesh = kvxtest::Cube();
  kvxtest::CountFatalErrors errors;
  KVXPolyMeshProjectionOperator withDefault(*mesh, nullptr);
  KVXMathPoint p;
  // The point lies straight above the face at z = 1, so only z changes.
  ASSERT_EQ(withDefault.ComputeProjection({0.5, 0.5, 2}, p), KVX_S_OK);
  EXPECT_EQ(p, KVXMathPoint(0.5, 0.5, 1));
  EXPECT_EQ(errors.Count(), 0);
  // A tolerance that is not valid is reported, and the projection goes on.
  KVXTolerance invalid(-1.0);
  KVXPolyMeshProjectionOperator withInvalid(*mesh, &invalid);
  ASSERT_EQ(withInvalid.ComputeProjection({0.5, 0.5, 2}, p), KVX_S_OK);
  // The count was still 0 after the default case, so both errors come from the invalid tolerance.
  EXPECT_EQ(errors.Count(), 2);
  EXPECT_NE(errors.Last().find("KVXToleranceError"), std::string::npos);
}

TEST(KVXPolyMeshProjectionOperator, FailedInitialisationIsNotRetried) {
  kvxtest::RefPtr<NoIteratorMesh> mesh(new NoIteratorMesh);
  KVXPolyMeshProjectionOperator op(*mesh, nullptr);
  // Recognisable values that a failing query must leave in place.
  int t = 42;
  double w1 = 9, w2 = 9, w3 = 9;
  EXPECT_EQ(op.ComputeProjection({0, 0, 0}, t, w1, w2, w3), KVX_E_POINTER);
  EXPECT_EQ(op.ComputeProjection({0, 0, 0}, t, w1, w2, w3), KVX_E_POINTER);
  KVXMathPoint p(7, 7, 7);
  EXPECT_EQ(op.ComputeProjection({0, 0, 0}, p), KVX_E_POINTER);
  // Three queries through two overloads made one request, so the failure is stored in the operator
  // and shared by its overloads.
  EXPECT_EQ(mesh->calls, 1);
  EXPECT_EQ(t, 42);
  EXPECT_EQ(w1, 9);
  EXPECT_EQ(p, KVXMathPoint(7, 7, 7));
}

// Without a triangle to project onto, the search fails: every form answers
// KVX_E_FAIL with the error line and leaves its outputs as they were (no
// triangle 0, no point built from zeroed corners).
TEST(KVXPolyMeshProjectionOperator, NothingFoundLeavesOutputsUntouched) {
  // Two vertices give the mesh an extent but no triangle, so the answer is KVX_E_FAIL and not the
  // KVX_E_POINTER of a missing iterator.
  MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 1, 1}}, {});
  ASSERT_TRUE(mesh);
  KVXPolyMeshProjectionOperator op(*mesh, nullptr);
  int t = 5;
  double w1 = 0.1, w2 = 0.2, w3 = 0.7;
  KVXMathPoint p(3, 4, 5);
  kvxtest::CaptureOutput output;
  EXPECT_EQ(op.ComputeProjection({0.5, 0.5, 0.5}, t, w1, w2, w3), KVX_E_FAIL);
  EXPECT_EQ(op.ComputeProjection({0.5, 0.5, 0.5}, p), KVX_E_FAIL);
  EXPECT_EQ(op.ComputeProjection({0.5, 0.5, 0.5}, p, t, w1, w2, w3), KVX_E_FAIL);
  // One line for each of the three calls: the message is repeated, not limited to the first
  // failure.
  EXPECT_EQ(output.Text(),
            "@@@@ Erreur lors de la projection\n@@@@ Erreur lors de la projection\n"
            "@@@@ Erreur lors de la projection\n");
  EXPECT_EQ(t, 5);
  EXPECT_EQ(w1, 0.1);
  EXPECT_EQ(w3, 0.7);
  EXPECT_EQ(p, KVXMathPoint(3, 4, 5));
}

TEST(KVXPolyMeshProjectionOperator, SearchFailuresAreReported) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  {
    MeshPtr mesh = kvxtest::Cube();
    KVXPolyMeshProjectionOperator op(*mesh, nullptr);
    kvxtest::CaptureOutput output;
    KVXMathPoint p(1, 2, 3);
    // A distance computed from a NaN coordinate is NaN and never compares as smaller, so even a
    // mesh with good triangles yields no closest one.
    EXPECT_EQ(op.ComputeProjection({nan, 0, 0}, p), KVX_E_FAIL);
    EXPECT_EQ(output.Text(), "@@@@ Erreur lors de la projection\n");
    EXPECT_EQ(p, KVXMathPoint(1, 2, 3));
  }
  {
    // No vertex: no octree can be built; every query fails the same way.
    MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, {});
    KVXPolyMeshProjectionOperator op(*mesh, nullptr);
    kvxtest::CaptureOutput output;
    int t = 3;
    double w1 = 0, w2 = 0, w3 = 0;
    EXPECT_EQ(op.ComputeProjection({0, 0, 0}, t, w1, w2, w3), KVX_E_FAIL);
    EXPECT_EQ(op.ComputeProjection({0, 0, 0}, t, w1, w2, w3), KVX_E_FAIL);
    EXPECT_EQ(t, 3);
    // Looks for the line within the text, which leaves room for other messages around it.
    EXPECT_NE(output.Text().find("@@@@ Erreur lors de la projection\n"), std::string::npos);
  }
}

}  // namespace
