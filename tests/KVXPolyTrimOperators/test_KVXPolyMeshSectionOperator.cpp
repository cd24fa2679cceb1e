/*
 * Checks that inserting curves into a triangle mesh turns them into paths of mesh vertices without
 * changing the surface. Point sets go through Convert to become regular curves on a mesh,
 * KVXPolyMeshSectionOperator then splits that mesh in place and rewrites the same curves, and
 * ExpectInserted examines both. Mesh and curves are therefore tied together: each curve is built
 * on the very mesh that is later cut. The remaining tests cover refused input, empty lists and
 * curves that need no insertion. Sliver removal is on by default and makes a run fail, so it is
 * switched off before each run expected to succeed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KVXPolyCurve2MeshCurveOper.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveCleanOper.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyMeshSectionOperator.h"
#include "KVXPolyMeshStatus.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"
#include "KVXTestPolylines.h"

namespace {

// Owns the curves in the list: they are released when the struct leaves scope, also when an ASSERT
// ends the test early.
struct Curves {
  ~Curves() { ReleaseCurves(list); }
  KVXListPtrKVXPolyMCurve list;
};

double Area(const KVXIPolyMesh& iMesh) {
  double area = 0.0;
  // Triangle indices start at 1 and may have gaps, so the loop runs to the largest index and skips
  // the unused ones.
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    area += 0.5 * (p[1] - p[0]).Cross(p[2] - p[0]).Norm();
  }
  return area;
}

// No triangle's normal points against the reference normal field (flat
// slivers, whose normal is rounding noise, are let through: sliver removal is
// not part of the insertion).
void ExpectOriented(const KVXIPolyMesh& iMesh, KVXMathVector (*iOutward)(const KVXMathPoint&)) {
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    // Not normalised: its length is twice the triangle's area, so the tolerance below acts on area
    // as well as direction.
    const KVXMathVector n = (p[1] - p[0]).Cross(p[2] - p[0]);
    // The reference normal is taken at the centroid, so that a field varying over a curved surface
    // can be used too.
    const KVXMathPoint g = p[0] + ((p[1] - p[0]) + (p[2] - p[0])) * (1.0 / 3.0);
    EXPECT_GT(n.Dot(iOutward(g)), -1e-15) << "triangle " << t;
  }
}

KVXMathVector Up(const KVXMathPoint&) { return KVXMathVector(0, 0, 1); }

// The regular curves made from point sets.
void Convert(KVXIPolyMesh* iMesh, std::vector<KVXMathSetOfPoints> iSets, Curves& oCurves) {
  // The point sets are taken by value because SetPointSets wants a non-const pointer; the local
  // copy lives until Run is done.
  KVXPolyCurve2MeshCurveOper op(iMesh);
  op.SetPointSets(iSets.data(), static_cast<int>(iSets.size()));
  ASSERT_TRUE(op.Run(oCurves.list, nullptr));
}

// Gives n + 1 points, both ends included: n = 9 yields 10 points at w = 0, 1/9, ..., 1. n must not
// be 0, as w divides by it.
KVXMathSetOfPoints Line(double x0, double y0, double x1, double y1, int n) {
  KVXMathSetOfPoints set;
  for (int k = 0; k <= n; ++k) {
    const double w = static_cast<double>(k) / n;
    set.AddPoint(KVXMathPoint(x0 + (x1 - x0) * w, y0 + (y1 - y0) * w, 0.0));
  }
  return set;
}

// The area must be the one from before the run: new vertices lie on the existing surface, so
// splitting triangles only redistributes it. A lost, doubled or folded triangle would show up
// here.
void ExpectInserted(KVXIPolyMesh& iMesh, const Curves& iCurves, double iArea) {
  for (int i = 1; i <= iCurves.list.Size(); ++i) EXPECT_TRUE(iCurves.list[i]->IsAVertexPath()) << "curve " << i;
  KVXPolyMeshStatus status;
  // IsManifold reads the result of Compute, so a failed computation has to stop the checks here.
  ASSERT_EQ(status.Compute(&iMesh), 0);
  EXPECT_TRUE(status.IsManifold());
  EXPECT_EQ(kvxtest::CheckMesh(iMesh), "");
  EXPECT_NEAR(Area(iMesh), iArea, 1e-9);
}

TEST(KVXPolyMeshSectionOperator, TwoCrossingCurvesBecomeVertexPaths) {
  kvxtest::MeshPtr grid = kvxtest::Grid(8);
  Curves curves;
  Convert(grid.get(), {Line(0.07, 0.13, 0.91, 0.77, 9), Line(0.11, 0.83, 0.87, 0.09, 7)}, curves);
  // A failing ASSERT inside Convert only leaves Convert, so the number of curves is checked again
  // before they are used.
  ASSERT_EQ(curves.list.Size(), 2);
  KVXPolyMeshSectionOperator op(grid.get(), nullptr);
  op.SetRemoveSlivers(false);
  ASSERT_TRUE(op.Run(curves.list));
  ExpectInserted(*grid, curves, 1.0);
  ExpectOriented(*grid, &Up);
  // The vertices of both curves, first curve first.
  const KVXRawCollint& created = op.GetCreatedVertices();
  const int n1 = curves.list[1]->GetNumPoints(), n2 = curves.list[2]->GetNumPoints();
  // A lower bound only, with a slack of four entries against the sum of both point counts.
  ASSERT_GE(created.Size(), n1 + n2 - 4);
  KVXPolyMPoint first;
  curves.list[1]->GetStartPoint(first);
  int v = 0;
  first.GetVertex(v);
  // The list is 1-based and begins with the start vertex of the first curve, which fixes the order
  // of the listing.
  EXPECT_EQ(created[1], v);
}

// Rings projected onto the top of a torus tube cross each other there at
// shallow angles, some of their points landing on the bars of the crest: the
// triangles on both sides of such a bar are split at the point, so the curves
// inserted later still cross a mesh whose bars border their triangles.
TEST(KVXPolyMeshSectionOperator, CrossingRingsOnATorusBecomeVertexPaths) {
  struct Case {
    int rings, points;
  };
  for (const Case& c : {Case{2, 50}, Case{2, 200}, Case{2, 1000}, Case{3, 200}, Case{3, 1000}, Case{4, 1000}}) {
    SCOPED_TRACE(testing::Message() << c.rings << " rings of " << c.points << " points");
    // Each case needs a fresh torus, since the run changes the mesh it is given.
    kvxtest::MeshPtr torus = kvxtest::Torus(100, 40);
    // Measured on the mesh itself: a faceted torus has less area than the smooth formula gives.
    const double area = Area(*torus);
    Curves curves;
    Convert(torus.get(), kvxtest::CrossingRings(c.rings, c.points), curves);
    ASSERT_EQ(curves.list.Size(), c.rings);
    // The curves are cleaned after conversion and before insertion; the other tests insert theirs
    // without this step.
    KVXPolyMCurveCleanOper clean;
    clean.Run(curves.list);
    KVXPolyMeshSectionOperator op(torus.get(), nullptr);
    op.SetRemoveSlivers(false);
    ASSERT_TRUE(op.Run(curves.list));
    ExpectInserted(*torus, curves, area);
  }
}

TEST(KVXPolyMeshSectionOperator, ClosedCurvesOnATorusAndOnAGrid) {
  kvxtest::MeshPtr torus = kvxtest::Torus(40, 16);
  const double area = Area(*torus);
  std::vector<KVXMathSetOfPoints> sets(1);
  for (int k = 0; k <= 30; ++k) {
    // The modulo makes the 31st point (k = 30) use angle 0 again, so it equals the first one
    // exactly. With the angle 2 pi, rounding in the sine would leave the ring slightly open.
    const double a = 2.0 * M_PI * (k % 30) / 30.0;
    sets[0].AddPoint(KVXMathPoint(std::cos(a), std::sin(a), 0.35));
  }
  Curves curves;
  Convert(torus.get(), sets, curves);
  ASSERT_GE(curves.list.Size(), 1);
  KVXPolyMeshSectionOperator op(torus.get(), nullptr);
  op.SetRemoveSlivers(false);
  ASSERT_TRUE(op.Run(curves.list));
  ExpectInserted(*torus, curves, area);

  // A closed curve starting on a bar: one vertex for both its ends.
  kvxtest::MeshPtr grid = kvxtest::Grid(4);
  KVXPolyMCurve* loop = new KVXPolyMCurve(grid.get());
  // The loop straddles bar (a, b) of triangle 10 and passes through the neighbour n[0], so this
  // relies on n[0] being the triangle across that bar.
  int t = 10, a = 0, b = 0, c = 0, n[3] = {0, 0, 0};
  grid->GetTriangle(t, a, b, c);
  grid->GetTriangleNeighbors(t, n);
  KVXMathPoint pa, pb, pc[3];
  grid->GetVertexPosition(a, pa);
  grid->GetVertexPosition(b, pb);
  KVXPolyMPoint bar;
  bar.SetBar(a, b);
  bar.SetPosition(pa + (pb - pa) * 0.3);
  // Same bar as the first point, at 0.7 of its length instead of 0.3; the loop crosses the bar at
  // these two places.
  KVXPolyMPoint bar2 = bar;
  bar2.SetPosition(pa + (pb - pa) * 0.7);
  KVXPolyMPointClassifierOper classifier;
  KVXPolyMPoint in1, in2;
  grid->GetTrianglePositions(t, pc);
  ASSERT_TRUE(classifier.Classify(grid.get(), t, pc[0] + ((pc[1] - pc[0]) + (pc[2] - pc[0])) * (1.0 / 3.0), in1));
  grid->GetTrianglePositions(n[0], pc);
  ASSERT_TRUE(classifier.Classify(grid.get(), n[0], pc[0] + ((pc[1] - pc[0]) + (pc[2] - pc[0])) * (1.0 / 3.0), in2));
  // The path runs bar, centroid of triangle 10, bar, centroid of the neighbour, and back to the
  // first point: five points, four of them distinct.
  for (const KVXPolyMPoint& p : {bar, in1, bar2, in2, bar}) loop->AppendPoint(p);
  ASSERT_TRUE(loop->IsRegular() && loop->IsClosedLoop());
  Curves one;
  // From here on the list owns the loop and releases it.
  one.list.Append(loop);
  const int before = grid->GetNbVertices();
  KVXPolyMeshSectionOperator op2(grid.get(), nullptr);
  op2.SetRemoveSlivers(false);
  ASSERT_TRUE(op2.Run(one.list));
  ExpectInserted(*grid, one, 1.0);
  // Four distinct points give four new vertices; a fifth would mean the closing point was inserted
  // a second time.
  EXPECT_EQ(grid->GetNbVertices(), before + 4);
  const KVXRawCollint& created = op2.GetCreatedVertices();
  ASSERT_EQ(created.Size(), 5);
  // All five points are listed, so the shared start and end vertex appears twice.
  EXPECT_EQ(created[1], created[5]);
}

TEST(KVXPolyMeshSectionOperator, RefusalsLeaveMeshAndCurvesUntouched) {
  // A non-manifold mesh: refused while the check is on, processed without it.
  for (bool check : {true, false}) {
    SCOPED_TRACE(check);
    kvxtest::MeshPtr pinched = kvxtest::PinchedVertex();
    const int triangles = pinched->GetNbTriangles();
    KVXPolyMPointClassifierOper classifier;
    KVXMathPoint p[3];
    pinched->GetTrianglePositions(1, p);
    KVXPolyMPoint a, b;
    // Weights 0.5, 0.25, 0.25 on the corners; the next point has 0.25, 0.5, 0.25. Both lie
    // strictly inside triangle 1, so the curve has to be inserted and is not yet a vertex path.
    ASSERT_TRUE(classifier.Classify(pinched.get(), 1, p[0] + ((p[1] - p[0]) + (p[2] - p[0])) * 0.25, a));
    ASSERT_TRUE(classifier.Classify(pinched.get(), 1, p[0] + (p[1] - p[0]) * 0.5 + (p[2] - p[0]) * 0.25, b));
    Curves curves;
    curves.list.Append(new KVXPolyMCurve(pinched.get()));
    curves.list[1]->AppendPoint(a);
    curves.list[1]->AppendPoint(b);
    KVXPolyMeshSectionOperator op(pinched.get(), nullptr);
    op.SetRemoveSlivers(false);
    if (!check) op.DisableManifoldCheck();
    EXPECT_EQ(op.Run(curves.list), !check);
    if (check) {
      EXPECT_EQ(pinched->GetNbTriangles(), triangles);
      KVXPolyMPoint s;
      curves.list[1]->GetStartPoint(s);
      // The start is still the original triangle point, so the refusal came before the curve was
      // rewritten.
      EXPECT_TRUE(s == a);
    } else {
      EXPECT_TRUE(curves.list[1]->IsAVertexPath());
    }
  }
  // A curve that is not regular, or a null entry.
  kvxtest::MeshPtr grid = kvxtest::Grid(4);
  const int triangles = grid->GetNbTriangles();
  Curves jump;
  jump.list.Append(new KVXPolyMCurve(grid.get()));
  KVXPolyMPoint far1, far2;
  far1.SetVertex(1);
  // The first and last vertex of the grid share no triangle, so the step between them makes the
  // curve irregular.
  far2.SetVertex(grid->GetMaxVertexIndex());
  jump.list[1]->AppendPoint(far1);
  jump.list[1]->AppendPoint(far2);
  // A copy taken before the run, to compare the whole curve afterwards.
  const KVXPolyMCurve before(*jump.list[1]);
  KVXPolyMeshSectionOperator op(grid.get(), nullptr);
  op.SetRemoveSlivers(false);
  EXPECT_FALSE(op.Run(jump.list));
  EXPECT_TRUE(*jump.list[1] == before);
  EXPECT_EQ(grid->GetNbTriangles(), triangles);
  KVXListPtrKVXPolyMCurve withNull;
  withNull.Append(nullptr);
  EXPECT_FALSE(op.Run(withNull));
  // The operator was refused twice and has created nothing.
  EXPECT_EQ(op.GetCreatedVertices().Size(), 0);
}

TEST(KVXPolyMeshSectionOperator, EmptyListsVertexPathsAndTheSliverFlag) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  KVXListPtrKVXPolyMCurve empty;
  {
    KVXPolyMeshSectionOperator op(grid.get(), nullptr);
    EXPECT_FALSE(op.Run(empty)) << "sliver removal is on by default and not provided";
    op.SetRemoveSlivers(false);
    EXPECT_TRUE(op.Run(empty));
  }
  // A vertex path is left alone and its vertices listed.
  Curves path;
  path.list.Append(new KVXPolyMCurve(grid.get()));
  // Vertices 1, 2, 3 form the first row of the grid, so consecutive points are joined by existing
  // bars.
  for (int v : {1, 2, 3}) {
    KVXPolyMPoint p;
    KVXMathPoint x;
    grid->GetVertexPosition(v, x);
    p.SetVertex(v);
    p.SetPosition(x);
    path.list[1]->AppendPoint(p);
  }
  ASSERT_TRUE(path.list[1]->IsAVertexPath());
  const int triangles = grid->GetNbTriangles();
  KVXPolyMeshSectionOperator op(grid.get(), nullptr);
  op.SetRemoveSlivers(false);
  ASSERT_TRUE(op.Run(path.list));
  EXPECT_EQ(grid->GetNbTriangles(), triangles);
  ASSERT_EQ(op.GetCreatedVertices().Size(), 3);
  // The third entry is vertex 3: the listing follows the curve, even though no vertex was created.
  EXPECT_EQ(op.GetCreatedVertices()[3], 3);
}

}  // namespace
