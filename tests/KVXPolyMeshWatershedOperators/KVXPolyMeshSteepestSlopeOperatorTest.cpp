// Steepest descent per triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "KVXPolyMeshSteepestSlopeOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"

namespace {

// Runs the slope operator on hand-made triangles and fractal terrains and reads the direction of
// each triangle back by its id. A direction is a unit vector pointing down the triangle's plane,
// or the zero vector where there is no such descent. The later tests cover the getter before a
// run, input that makes Run fail or throw, and triangle ids with gaps. The getter gives results
// after a successful Run and a failure code for ids the mesh does not hold.
constexpr KVXResult kFail = static_cast<KVXResult>(0x80004005u);

// The lone triangle gets id 1, as ids start at 1. The vector starts at (9, 9, 9) so that a getter
// returning 0 without writing shows up in the comparison. The checks are EXPECT because a gtest
// ASSERT cannot be used in a function that returns a value.
KVXMathVector SlopeOfTriangle(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c,
                              const KVXTolerance& tol = KVXGetDefaultTolerance()) {
  auto mesh = kvxtest::MakeMesh({a, b, c}, {{1, 2, 3}});
  std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> op(KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, tol));
  EXPECT_EQ(op->Run(), 0);
  KVXMathVector s(9, 9, 9);
  EXPECT_EQ(op->GetSlopeAtTriangle(1, s), 0);
  return s;
}

TEST(KVXPolyMeshSteepestSlopeOperator, DirectionsOfSingleTriangles) {
  // Component of a unit vector at 45 degrees. The triangle rising towards +x lies in the plane z =
  // x, so its descent (-1, 0, -1) has length sqrt(2) and becomes (-h, 0, -h). Swapping two corners
  // must not change the result. The tiny triangle has the cross product (0, -5e-4, 1e-8): its area
  // is not zero, yet the zero vector is expected.
  const double h = 1.0 / std::sqrt(2.0);
  const struct {
    const char* name;
    KVXMathPoint a, b, c;
    KVXMathVector expected;
  } cases[] = {
      {"horizontal", {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 0}},
      {"vertical", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}},
      {"vertical, reversed", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}},
      {"rising towards +x at 45 degrees", {0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {-h, 0, -h}},
      {"rising towards +x, clockwise", {0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {-h, 0, -h}},
      {"rising towards +y", {0, 0, 0}, {1, 0, 0}, {0, 2, 2}, {0, -h, -h}},
      {"zero area", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
      {"steep but tiny", {0, 0, 0}, {1e-4, 0, 0}, {0, 1e-4, 5}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KVXMathVector s = SlopeOfTriangle(c.a, c.b, c.c);
    EXPECT_FALSE(std::isnan(s.GetX()) || std::isnan(s.GetY()) || std::isnan(s.GetZ()));
    EXPECT_NEAR(s.GetX(), c.expected.GetX(), 1e-12);
    EXPECT_NEAR(s.GetY(), c.expected.GetY(), 1e-12);
    EXPECT_NEAR(s.GetZ(), c.expected.GetZ(), 1e-12);
    // Zero is allowed, since horizontal and degenerate triangles give the zero vector.
    EXPECT_LE(s.GetZ(), 0.0);
  }
}

TEST(KVXPolyMeshSteepestSlopeOperator, EveryDirectionOfATerrainIsUnitAndDescends) {
  auto mesh = kvxtest::FractalTerrain(32, 11, 0.2);
  std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> op(
      KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, KVXGetDefaultTolerance()));
  ASSERT_EQ(op->Run(), 0);
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
    KVXMathVector s;
    ASSERT_EQ(op->GetSlopeAtTriangle(t, s), 0);
    // The zero vector has no length of 1 to check, so such triangles are passed over.
    if (s.SquareNorm() == 0.0) continue;
    EXPECT_NEAR(s.Norm(), 1.0, 1e-12);
    EXPECT_LE(s.GetZ(), 0.0);
    // Along the triangle's plane: orthogonal to its normal.
    KVXMathPoint p[3];
    mesh->GetTrianglePositions(t, p);
    // Dividing by the normal's length below leaves the component of s along the unit normal, so
    // the 1e-9 bound does not depend on the triangle's size.
    const KVXMathVector n = (p[1] - p[0]).Cross(p[2] - p[0]);
    EXPECT_NEAR(n.Dot(s) / n.Norm(), 0.0, 1e-9);
  }
}

TEST(KVXPolyMeshSteepestSlopeOperator, GettersAndBadInput) {
  const KVXTolerance& tol = KVXGetDefaultTolerance();
  {
    SCOPED_TRACE("before Run, and unknown triangles after");
    auto mesh = kvxtest::FractalTerrain(4, 1);
    std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> op(KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, tol));
    // A failing getter must leave its output as it was, so the 7 has to survive the call.
    KVXMathVector s(7, 7, 7);
    EXPECT_EQ(op->GetSlopeAtTriangle(1, s), kFail);
    EXPECT_EQ(s.GetX(), 7);
    ASSERT_EQ(op->Run(), 0);
    // The ids just outside the valid range 1 to GetMaxTriangleIndex, and a negative one.
    for (int t : {0, -1, mesh->GetMaxTriangleIndex() + 1}) EXPECT_EQ(op->GetSlopeAtTriangle(t, s), kFail);
  }
  {
    SCOPED_TRACE("empty mesh");
    // The element types are spelled out because empty braces would carry none.
    auto mesh = kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{});
    std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> op(KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, tol));
    kvxtest::CaptureOutput out;
    // A mesh without triangles is a failure, not a success with nothing to report.
    EXPECT_EQ(op->Run(), kFail);
    EXPECT_EQ(out.Text(), "KVXPolyMeshSteepestSlopeOperatorImpl::RunImpl : error in m_Mesh.GetTriangleIterator !!!\n");
  }
  {
    SCOPED_TRACE("no triangle iterator");
    struct NoIterator : kvxtest::ForwardingMesh {
      using ForwardingMesh::ForwardingMesh;
      KVXIPolyMeshTriangleIterator* GetTriangleIterator() const override { return nullptr; }
    } mesh(kvxtest::FractalTerrain(4, 1));
    std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> op(KVXPolyMeshSteepestSlopeOperator::CreateInstance(mesh, tol));
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op->Run(), kFail);
    EXPECT_NE(out.Text().find("error in m_Mesh.GetTriangleIterator !!!"), std::string::npos);
  }
  {
    SCOPED_TRACE("NaN height");
    auto mesh = kvxtest::FractalTerrain(4, 1);
    // One NaN height fails the whole run, with a code other than kFail, and triangle 1 has no
    // slope afterwards.
    mesh->SetVertexPosition(7, KVXMathPoint(1, 1, std::nan("")));
    std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> op(KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, tol));
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op->Run(), static_cast<KVXResult>(0x80070057u));
    KVXMathVector s;
    EXPECT_EQ(op->GetSlopeAtTriangle(1, s), kFail);
  }
  {
    SCOPED_TRACE("index gaps");
    auto source = kvxtest::FractalTerrain(8, 2);
    auto mesh = kvxtest::WithIndexGaps(*source);
    std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> a(KVXPolyMeshSteepestSlopeOperator::CreateInstance(*source, tol));
    std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> b(KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, tol));
    ASSERT_EQ(a->Run(), 0);
    ASSERT_EQ(b->Run(), 0);
    for (int t = 1; t <= source->GetMaxTriangleIndex(); ++t) {
      KVXMathVector sa, sb;
      ASSERT_EQ(a->GetSlopeAtTriangle(t, sa), 0);
      // Triangle t of the source has id 2t - 1 in the mesh with gaps: 3 becomes 5, and 6 is unused
      // and must fail.
      ASSERT_EQ(b->GetSlopeAtTriangle(2 * t - 1, sb), 0);
      EXPECT_EQ(sa.GetX(), sb.GetX());
      EXPECT_EQ(b->GetSlopeAtTriangle(2 * t, sb), kFail);
    }
  }
}

// A mesh whose triangle 5 cannot be read, though its iterator lists it.
struct UnreadableTriangle : kvxtest::ForwardingMesh {
  using ForwardingMesh::ForwardingMesh;
  KVXResult GetTriangle(int t, int v[3]) const override {
    if (t == 5 && broken) return static_cast<KVXResult>(0x80070057u);
    return ForwardingMesh::GetTriangle(t, v);
  }
  // Set from the start so that the first Run meets the bad triangle; the test clears it to repair
  // the same mesh.
  bool broken = true;
};

TEST(KVXPolyMeshSteepestSlopeOperator, UnreadableTriangleThrowsOutOfRunAndLeavesTheFlagClear) {
  UnreadableTriangle mesh(kvxtest::FractalTerrain(16, 3));
  std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> op(
      KVXPolyMeshSteepestSlopeOperator::CreateInstance(mesh, KVXGetDefaultTolerance()));
  try {
    op->Run();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "error in GetTriangle ");
  }
  mesh.broken = false;
  // A run that found the results flag set would print a skip message, so empty output shows that
  // the second Run computes.
  kvxtest::CaptureOutput out;
  EXPECT_EQ(op->Run(), 0);
  EXPECT_EQ(out.Text(), "") << "the first run left no results";
  KVXMathVector s;
  EXPECT_EQ(op->GetSlopeAtTriangle(5, s), 0);
}

}  // namespace
