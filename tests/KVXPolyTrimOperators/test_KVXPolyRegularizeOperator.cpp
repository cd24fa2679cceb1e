/*
 * Checks that a curve whose consecutive points may lie far apart is turned into a regular one
 * running over the mesh. The holes of the mesh are extracted first and handed to
 * KVXPolyRegularizeOperator together with the mesh; Run then appends its result to an output list.
 * The cases go from points sharing a triangle, through joins across a surface and along a border,
 * to points that cannot be joined. Input points must survive as points of the result, in their
 * given order.
 */
#include <gtest/gtest.h>

#include "KVXPolyHolesExtractOperator.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyRegularizeOperator.h"
#include "KVXTestMeshes.h"

namespace {

KVXPolyMPoint Vertex(const KVXIPolyMesh& iMesh, int v) {
  KVXPolyMPoint p;
  KVXMathPoint x;
  iMesh.GetVertexPosition(v, x);
  p.SetVertex(v);
  p.SetPosition(x);
  return p;
}

// The centroid of triangle t as a triangle point.
KVXPolyMPoint Centroid(KVXIPolyMesh* iMesh, int t) {
  KVXMathPoint a, b, c;
  int va = 0, vb = 0, vc = 0;
  iMesh->GetTriangle(t, va, vb, vc);
  iMesh->GetVertexPosition(va, a);
  iMesh->GetVertexPosition(vb, b);
  iMesh->GetVertexPosition(vc, c);
  // The three corners weigh 1/3 each, so the point is well inside and is classified as a triangle
  // point, not as a bar or vertex.
  const KVXMathPoint g = a + ((b - a) + (c - a)) * (1.0 / 3.0);
  KVXPolyMPoint p;
  KVXPolyMPointClassifierOper classifier;
  EXPECT_TRUE(classifier.Classify(iMesh, t, g, p));
  return p;
}

// Extracts the hole curves on construction and owns them. Declared ahead of the operator in each
// test, it is destroyed after it.
struct Holes {
  explicit Holes(KVXIPolyMesh* iMesh) {
    KVXPolyHolesExtractOperator op(iMesh);
    op.Run(curves);
  }
  ~Holes() { ReleaseCurves(curves); }
  KVXListPtrKVXPolyMCurve curves;
};

// Releases the curves appended by a run.
struct Output {
  ~Output() { ReleaseCurves(curves); }
  KVXListPtrKVXPolyMCurve curves;
};

// Expects one single curve, however many points were joined, and it must run from iP to iQ, not
// the other way.
void ExpectJoins(const KVXListPtrKVXPolyMCurve& iCurves, const KVXPolyMPoint& iP, const KVXPolyMPoint& iQ) {
  ASSERT_EQ(iCurves.Size(), 1);
  const KVXPolyMCurve& c = *iCurves[1];
  EXPECT_TRUE(c.IsRegular());
  KVXPolyMPoint s, e;
  ASSERT_TRUE(c.GetStartPoint(s));
  ASSERT_TRUE(c.GetEndPoint(e));
  EXPECT_TRUE(s == iP);
  EXPECT_TRUE(e == iQ);
}

TEST(KVXPolyRegularizeOperator, PointsOfOneTriangleAreJoinedDirectly) {
  kvxtest::MeshPtr grid = kvxtest::Grid(4);
  Holes holes(grid.get());
  KVXPolyRegularizeOperator op(grid.get(), holes.curves);
  int a = 0, b = 0, c = 0;
  grid->GetTriangle(1, a, b, c);
  KVXPolyMCurve curve(grid.get());
  // A corner, the centroid and a second corner of triangle 1: every step stays inside one
  // triangle, so there is nothing to insert.
  curve.AppendPoint(Vertex(*grid, a));
  curve.AppendPoint(Centroid(grid.get(), 1));
  curve.AppendPoint(Vertex(*grid, b));
  Output out;
  ASSERT_TRUE(op.Run(&curve, out.curves));
  ASSERT_EQ(out.curves.Size(), 1);
  // The result equals the input point for point.
  EXPECT_TRUE(*out.curves[1] == curve);
}

TEST(KVXPolyRegularizeOperator, DistantPointsAreJoinedAlongTheSurface) {
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(3);
  Holes holes(sphere.get());
  KVXPolyRegularizeOperator op(sphere.get(), holes.curves);
  // Three triangle points far apart on the sphere, joined in turn.
  const int n = sphere->GetMaxTriangleIndex();
  // Triangles from the start, middle and end of the numbering, used as they are, so the mesh must
  // have no gaps at these indices.
  const KVXPolyMPoint p = Centroid(sphere.get(), 1), q = Centroid(sphere.get(), n / 2),
                      r = Centroid(sphere.get(), n - 3);
  KVXPolyMCurve curve(sphere.get());
  curve.AppendPoint(p);
  curve.AppendPoint(q);
  curve.AppendPoint(r);
  Output out;
  ASSERT_TRUE(op.Run(&curve, out.curves));
  ExpectJoins(out.curves, p, r);
  // The middle point is still on the curve: the second join continues from where the first one
  // ended.
  EXPECT_GE(out.curves[1]->FindPoint(q), 1);
  // More than the three given points, so points were added between them.
  EXPECT_GT(out.curves[1]->GetNumPoints(), 3);
}

TEST(KVXPolyRegularizeOperator, BorderPointsAreJoinedAlongTheBorder) {
  // Grid(4): vertices 1..25 row by row; 1 and 5 are corners of the first row.
  kvxtest::MeshPtr grid = kvxtest::Grid(4);
  Holes holes(grid.get());
  KVXPolyRegularizeOperator op(grid.get(), holes.curves);
  const KVXPolyMPoint p = Vertex(*grid, 1), q = Vertex(*grid, 5);
  KVXPolyMCurve curve(grid.get());
  curve.AppendPoint(p);
  curve.AppendPoint(q);
  Output out;
  ASSERT_TRUE(op.Run(&curve, out.curves));
  ExpectJoins(out.curves, p, q);
  const KVXPolyMCurve& c = *out.curves[1];
  EXPECT_TRUE(c.IsAVertexPath());
  for (int i = 1; i <= c.GetNumPoints(); ++i) {
    KVXPolyMPoint m;
    c.GetMeshPoint(i, m);
    EXPECT_TRUE(IsMeshPointOnBorder(grid.get(), m)) << "point " << i;
  }
  // The first row 1 2 3 4 5. The other way round the 16 border vertices would take 13 points, so
  // this also proves that the shorter side was chosen.
  EXPECT_EQ(c.GetNumPoints(), 5);
}

TEST(KVXPolyRegularizeOperator, PointsOnTwoComponentsFail) {
  kvxtest::MeshPtr cubes = kvxtest::TwoDisjointCubes();
  Holes holes(cubes.get());
  KVXPolyRegularizeOperator op(cubes.get(), holes.curves);
  const int n = cubes->GetMaxTriangleIndex();
  KVXPolyMCurve curve(cubes.get());
  // The first and the last triangle index, which lie on different cubes.
  curve.AppendPoint(Centroid(cubes.get(), 1));
  curve.AppendPoint(Centroid(cubes.get(), n));
  Output out;
  EXPECT_FALSE(op.Run(&curve, out.curves));
  // Nothing is left in the output after a failed join.
  EXPECT_EQ(out.curves.Size(), 0);
}

// Two vertices facing each other across the hole of a torus: the plane
// through them and their normals cuts the tube in two loops, one through each
// point, so only the second (nearly horizontal) plane joins them, along the
// ring of the tube at their height. Each table row is one height on the tube.
TEST(KVXPolyRegularizeOperator, SecondPlaneJoinsPointsOnSeparateLoopsOfTheFirst) {
  const int major = 16, minor = 8;
  kvxtest::MeshPtr torus = kvxtest::Torus(major, minor, 1.0, 0.3);
  Holes holes(torus.get());
  // A torus is closed and has no hole curves, so no join can follow a border here.
  ASSERT_EQ(holes.curves.Size(), 0);
  for (int ring : {1, 2, 7}) {
    SCOPED_TRACE(ring);
    const KVXPolyMPoint p = Vertex(*torus, ring + 1);
    // Each ring of the tube has minor = 8 vertices, and skipping major / 2 = 8 of them leads half
    // way round: for ring 1 the points are vertices 2 and 8 * 8 + 2 = 66, at the same height.
    const KVXPolyMPoint q = Vertex(*torus, (major / 2) * minor + ring + 1);
    KVXPolyRegularizeOperator op(torus.get(), holes.curves);
    KVXPolyMCurve curve(torus.get());
    curve.AppendPoint(p);
    curve.AppendPoint(q);
    Output out;
    ASSERT_TRUE(op.Run(&curve, out.curves));
    ExpectJoins(out.curves, p, q);
    const KVXPolyMCurve& path = *out.curves[1];
    // More than the two ends, so the path really follows the surface.
    EXPECT_GT(path.GetNumPoints(), 2);
    for (int i = 1; i <= path.GetNumPoints(); ++i) {
      KVXMathPoint x;
      path.GetPoint(i, x);
      // The whole path keeps the height of its start, which a path over or under the tube would
      // not do.
      EXPECT_NEAR(x.GetZ(), p.GetPosition().GetZ(), 1e-3) << i;
    }
  }
}

TEST(KVXPolyRegularizeOperator, NullOrShortCurves) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  Holes holes(grid.get());
  KVXPolyRegularizeOperator op(grid.get(), holes.curves);
  Output out;
  EXPECT_FALSE(op.Run(nullptr, out.curves));
  KVXPolyMCurve twice(grid.get());
  // The same vertex twice: there is no distance to join, so the run succeeds and appends no curve.
  twice.AppendPoint(Vertex(*grid, 5));
  twice.AppendPoint(Vertex(*grid, 5));
  EXPECT_TRUE(op.Run(&twice, out.curves));
  EXPECT_EQ(out.curves.Size(), 0);
  // The same input without a mesh is refused, although it would need no joining.
  KVXPolyRegularizeOperator noMesh(nullptr, holes.curves);
  EXPECT_FALSE(noMesh.Run(&twice, out.curves));
}

}  // namespace
