/*
 * Checks the ten-coefficient quadratic form computed for a mesh vertex, which sums the squared
 * distances from a point to the planes of the triangles around it. MetricOf runs the operator and
 * hands the coefficients to EvaluateQuadraticForm, whose values are compared with closed forms on
 * flat grids or with DistancesToPlanes on a sphere. Other cases cover triangles without area,
 * vertices without triangles, extra bar planes, accumulated forms and null arguments.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "KVXPolyQMetricOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;
using Quadric = std::array<double, 10>;

Quadric MetricOf(const KVXIPolyMesh& iMesh, int iVertex) {
  Quadric q;
  // A value no test expects, so an entry that Run leaves unwritten shows up instead of passing as
  // zero.
  q.fill(-7.0);
  EXPECT_EQ(KVXPolyQMetricOper(&iMesh, iVertex).Run(q.data()), KVX_S_OK);
  return q;
}

// Sum of the squared distances from p to the planes of the vertex's triangles
// that have an area, computed directly.
double DistancesToPlanes(const KVXIPolyMesh& iMesh, int iVertex, const KVXMathPoint& p) {
  KVXRawCollint triangles;
  iMesh.GetTrianglesAroundVertex(iVertex, triangles);
  double sum = 0.0;
  for (int t : triangles) {
    KVXMathPoint c[3];
    iMesh.GetTrianglePositions(t, c);
    KVXMathVector n = (c[1] - c[0]) ^ (c[2] - c[0]);
    // Normalize scales n to unit length in place, which makes the dot product below a true
    // distance. A zero-area triangle has no normal and adds nothing.
    if (n.Normalize() <= 0.0) continue;
    const double d = n * (p - c[0]);
    sum += d * d;
  }
  return sum;
}

// Vertices count from 1, row by row, with iN + 1 per row: for iN = 4 this is 2 * 5 + 2 + 1 = 13,
// the middle of the 5 by 5 vertices.
int InteriorGridVertex(int iN) { return (iN / 2) * (iN + 1) + iN / 2 + 1; }

TEST(KVXPolyQMetricOper, PlaneZeroGivesTriangleCountTimesZSquared) {
  MeshPtr grid = kvxtest::Grid(4);
  // An interior vertex, a border vertex and a corner: whatever their count of
  // triangles, the form is (count) z^2.
  for (int v : {InteriorGridVertex(4), 3, 1}) {
    SCOPED_TRACE(v);
    KVXRawCollint triangles;
    grid->GetTrianglesAroundVertex(v, triangles);
    const Quadric q = MetricOf(*grid, v);
    // Entry 7 is the coefficient of z squared. Each triangle in the plane z = 0 adds exactly 1 to
    // it, so exact comparison holds; at z = 1.5 the form is then 2.25 per triangle.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(q[k], k == 7 ? triangles.Size() : 0.0) << "entry " << k;
    EXPECT_DOUBLE_EQ(KVXPolyQMetricOper::EvaluateQuadraticForm(q.data(), KVXMathPoint(0.3, -2.0, 1.5)),
                     triangles.Size() * 2.25);
  }
}

TEST(KVXPolyQMetricOper, FormIsSumOfSquaredDistancesToTrianglePlanes) {
  MeshPtr sphere = kvxtest::Icosphere(2, 2.0, {1, -1, 0.5});
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  for (int v : {1, 13, 100, sphere->GetMaxVertexIndex()}) {
    SCOPED_TRACE(v);
    const Quadric q = MetricOf(*sphere, v);
    for (int i = 0; i < 20; ++i) {
      const KVXMathPoint p(coordinate(random), coordinate(random), coordinate(random));
      const double expected = DistancesToPlanes(*sphere, v, p);
      // The tolerance is absolute near zero and grows with the value, since rounding error scales
      // with the sum.
      EXPECT_NEAR(KVXPolyQMetricOper::EvaluateQuadraticForm(q.data(), p), expected, 1e-12 * (1.0 + expected));
      const double v3[3] = {p.GetX(), p.GetY(), p.GetZ()};
      EXPECT_EQ(KVXPolyQMetricOper::EvaluateQuadraticForm(q.data(), v3),
                KVXPolyQMetricOper::EvaluateQuadraticForm(q.data(), p));
    }
    KVXMathPoint at;
    sphere->GetVertexPosition(v, at);
    // The vertex lies on the planes of all its own triangles, so only rounding is left.
    EXPECT_NEAR(KVXPolyQMetricOper::EvaluateQuadraticForm(q.data(), at), 0.0, 1e-12);
  }
}

TEST(KVXPolyQMetricOper, VertexWithoutAreaOrTrianglesGivesZeroForm) {
  // The sliver's triangle 2 has no area: the planes of the other triangles
  // (all z = 0) are all that count.
  MeshPtr sliver = kvxtest::ZeroAreaSliver();
  int corners[3];
  ASSERT_EQ(sliver->GetTriangle(2, corners), KVX_S_OK);
  for (int v : corners) {
    SCOPED_TRACE(v);
    KVXRawCollint triangles;
    sliver->GetTrianglesAroundVertex(v, triangles);
    const Quadric q = MetricOf(*sliver, v);
    // Triangle 2 is in the list of each of its corners but contributes no plane, hence one less
    // than the count.
    EXPECT_EQ(q[7], triangles.Size() - 1);
    EXPECT_DOUBLE_EQ(KVXPolyQMetricOper::EvaluateQuadraticForm(q.data(), KVXMathPoint(5, 5, 2)),
                     4.0 * (triangles.Size() - 1));
  }

  MeshPtr lone = kvxtest::Tetrahedron();
  int isolated = 0;
  ASSERT_EQ(lone->AddVertex({3, 4, 5}, isolated), KVX_S_OK);
  // Neither an isolated vertex nor an index past the last vertex is an error: Run succeeds and
  // overwrites the array with zeros.
  for (int v : {isolated, 999}) {
    const Quadric q = MetricOf(*lone, v);
    for (double e : q) EXPECT_EQ(e, 0.0);
  }
}

TEST(KVXPolyQMetricOper, BarPlanePenalisesMovingAlongTheBar) {
  MeshPtr grid = kvxtest::Grid(4);
  const int v = InteriorGridVertex(4);
  KVXMathPoint p;
  grid->GetVertexPosition(v, p);
  int u = 0;
  // The new vertex belongs to no triangle, so the planes around v stay as they were. The bar from
  // v to u runs along x with length 2.
  ASSERT_EQ(grid->AddVertex(p + KVXMathVector(2, 0, 0), u), KVX_S_OK);

  const Quadric base = MetricOf(*grid, v);
  Quadric withBar;
  // The odd last entry is ignored.
  EXPECT_EQ(KVXPolyQMetricOper(grid.get(), v).Run(KVXRawCollint{v, u, u}, withBar.data()), KVX_S_OK);
  for (const KVXMathPoint& x : {KVXMathPoint(0.1, 0.2, 0.3), KVXMathPoint(2, -1, 0), p}) {
    // The bar adds the plane through v perpendicular to it. Its normal has unit length, so dx =
    // 0.5 adds 0.25 whatever the bar's length, and at p itself nothing is added.
    const double dx = x.GetX() - p.GetX();
    EXPECT_NEAR(KVXPolyQMetricOper::EvaluateQuadraticForm(withBar.data(), x),
                KVXPolyQMetricOper::EvaluateQuadraticForm(base.data(), x) + dx * dx, 1e-12);
  }
}

TEST(KVXPolyQMetricOper, SumsOfFormsAreNeverNegative) {
  MeshPtr torus = kvxtest::Torus(12, 8);
  Quadric sum{};
  std::mt19937 random(3);
  std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
  for (int v = 1; v <= torus->GetMaxVertexIndex(); v += 5) {
    const Quadric q = MetricOf(*torus, v);
    for (int k = 0; k < 10; ++k) sum[k] += q[k];
    for (int i = 0; i < 5; ++i) {
      const KVXMathPoint x(coordinate(random), coordinate(random), coordinate(random));
      // The running sum is tested after each vertex is added. A sum of squares can dip below zero
      // only by rounding, which the small negative bound allows.
      EXPECT_GE(KVXPolyQMetricOper::EvaluateQuadraticForm(sum.data(), x), -1e-12);
    }
  }
}

TEST(KVXPolyQMetricOper, MissingMeshOrArray) {
  MeshPtr grid = kvxtest::Grid(2);
  Quadric q;
  q.fill(3.0);
  EXPECT_EQ(KVXPolyQMetricOper(nullptr, 1).Run(q.data()), KVX_E_FAIL);
  EXPECT_EQ(KVXPolyQMetricOper(nullptr, 1).Run(KVXRawCollint{1, 2}, q.data()), KVX_E_FAIL);
  // A failed run without a mesh leaves the caller's array as it was.
  for (double e : q) EXPECT_EQ(e, 3.0);
  EXPECT_EQ(KVXPolyQMetricOper(grid.get(), 1).Run(nullptr), KVX_E_FAIL);
  EXPECT_EQ(KVXPolyQMetricOper(grid.get(), 1).Run(KVXRawCollint{1, 2}, nullptr), KVX_E_FAIL);

  // Must exist before the two calls below, as each is expected to raise one assertion and return
  // 0.
  kvxtest::CountFatalErrors errors;
  const double v[3] = {1, 2, 3};
  EXPECT_EQ(KVXPolyQMetricOper::EvaluateQuadraticForm(nullptr, v), 0.0);
  EXPECT_EQ(KVXPolyQMetricOper::EvaluateQuadraticForm(q.data(), static_cast<const double*>(nullptr)), 0.0);
  EXPECT_EQ(errors.Count(), 2);
  EXPECT_EQ(errors.Last(), "AssertionFailed:QCoef && v");
}

}  // namespace
