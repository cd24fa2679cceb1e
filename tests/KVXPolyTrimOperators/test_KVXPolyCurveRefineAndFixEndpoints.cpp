/*
 * These tests check two operators that split mesh triangles around curves and rewrite the curves
 * to match. The refine operator separates points that share a triangle, and the endpoint operator
 * turns curve ends lying inside triangles into vertices. The fixture supplies a flat grid and
 * helpers that place points inside a triangle or on an edge. Each test builds curves, runs an
 * operator with a refine map, then checks the map, the curves or the mesh itself. Both operators
 * change the mesh and the listed curves in place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyCurveRefineOper.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMeshCurveFixEndpointsOper.h"
#include "KVXPolyRefineMap.h"
#include "KVXTestMeshes.h"

namespace {

// Sums signed areas, where half the z of the cross product is positive for a triangle wound
// counterclockwise. With all parts positive, a total of 1 on the unit square shows that the splits
// kept the covered area.
double Area(const KVXIPolyMesh& iMesh) {
  double area = 0.0;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    const double z = 0.5 * (p[1] - p[0]).Cross(p[2] - p[0]).GetZ();
    EXPECT_GT(z, 0.0) << "triangle " << t << " flipped or flat";
    area += z;
  }
  return area;
}

class CurvesOnGrid : public testing::Test {
 protected:
  // Grid(4): 32 triangles over [0, 1]^2. t is an interior triangle, border
  // one on the outer boundary.
  void SetUp() override {
    for (int k = 1; k <= mesh->GetMaxTriangleIndex(); ++k) {
      int n[3] = {0, 0, 0};
      mesh->GetTriangleNeighbors(k, n);
      // A neighbor of 0 means that side lies on the outer boundary. The first triangle of each
      // sort is kept.
      if (n[0] && n[1] && n[2] && !interior) interior = k;
      if ((!n[0] || !n[1] || !n[2]) && !border) border = k;
    }
    ASSERT_TRUE(interior && border);
  }
  // The weights belong to the second and third corners, and the first gets 1 - wb - wc. The point
  // is strictly inside when both are positive and their sum is below 1: (0.3, 0.3) leaves 0.4 for
  // the first corner.
  KVXPolyMPoint Inside(int iTriangle, double wb, double wc) const {
    KVXMathPoint p[3];
    mesh->GetTrianglePositions(iTriangle, p);
    KVXPolyMPoint m;
    m.SetTriangle(iTriangle);
    m.SetPosition(p[0] + (p[1] - p[0]) * wb + (p[2] - p[0]) * wc);
    return m;
  }
  // The fraction w runs from a to b in the order GetBar returns for this triangle. Points meant
  // for the same edge should be placed through the same triangle, so that their fractions share
  // one direction.
  KVXPolyMPoint BarPoint(int iTriangle, int iSide, double w) const {
    int a = 0, b = 0;
    mesh->GetBar(iTriangle, iSide, a, b);
    KVXMathPoint x, y;
    mesh->GetVertexPosition(a, x);
    mesh->GetVertexPosition(b, y);
    KVXPolyMPoint m;
    m.SetBar(a, b);
    m.SetPosition(x + (y - x) * w);
    return m;
  }
  // Returns 0 when the side lies on the boundary, so tests call it with the interior triangle.
  int Across(int iTriangle, int iSide) const {
    int n[3] = {0, 0, 0};
    mesh->GetTriangleNeighbors(iTriangle, n);
    return n[iSide];
  }

  // The test framework builds a new fixture for each test, so splits made in one test do not reach
  // the next.
  kvxtest::MeshPtr mesh = kvxtest::Grid(4);
  int interior = 0, border = 0;
};

TEST_F(CurvesOnGrid, RefinementSeparatesInteriorPoints) {
  KVXPolyMCurve curve(mesh.get());
  // The curve enters through an edge and then has three points inside the same triangle, which is
  // the case the operator must break up.
  curve.AppendPoint(BarPoint(interior, 0, 0.5));
  curve.AppendPoint(Inside(interior, 0.2, 0.2));
  curve.AppendPoint(Inside(interior, 0.6, 0.3));
  curve.AppendPoint(Inside(interior, 0.2, 0.6));
  ASSERT_TRUE(curve.IsRegular());
  KVXListPtrKVXPolyMCurve list;
  // The list holds the address of the local curve, so the curve checked after Run is the one the
  // operator rewrote.
  list.Append(&curve);
  KVXPolyRefineMap map;
  KVXPolyCurveRefineOper op(nullptr);
  EXPECT_TRUE(op.Run(mesh.get(), list, &map));
  KVXRawCollint refined;
  map.GetRefinedTriangles(refined);
  EXPECT_GT(refined.Size(), 0);
  EXPECT_TRUE(curve.IsRegular());
  // Points are re-located; steps through split triangles gain their crossings.
  EXPECT_GE(curve.GetNumPoints(), 4);
  // No triangle holds two of the interior points any more.
  std::vector<int> triangles;
  for (int j = 1; j <= curve.GetNumPoints(); ++j) {
    KVXPolyMPoint p;
    curve.GetMeshPoint(j, p);
    // Points that ended on an edge or a vertex are skipped, since several of those may touch the
    // same triangle.
    if (p.GetType() != KVXPoly::eTriangle) continue;
    int t = 0;
    p.GetTriangle(t);
    for (int u : triangles) EXPECT_NE(u, t);
    triangles.push_back(t);
  }
  EXPECT_NEAR(Area(*mesh), 1.0, 1e-12);
}

TEST_F(CurvesOnGrid, PointsThatCountAsOneAreNotRefined) {
  struct Case {
    const char* name;
    double gap;
  };
  for (const Case& c : {Case{"closer than the tolerance", 1e-4}}) {
    SCOPED_TRACE(c.name);
    KVXPolyMCurve curve(mesh.get());
    curve.AppendPoint(Inside(interior, 0.3, 0.3));
    KVXPolyMPoint q = Inside(interior, 0.3, 0.3);
    // The shift of 1e-4 is small against the grid's cells of 0.25, so the point stays inside the
    // same triangle. Both points have to count as one, and nothing is split.
    q.SetPosition(q.GetPosition() + KVXMathVector(c.gap, 0, 0));
    curve.AppendPoint(q);
    KVXListPtrKVXPolyMCurve list;
    list.Append(&curve);
    KVXPolyRefineMap map;
    KVXPolyCurveRefineOper op(nullptr);
    EXPECT_TRUE(op.Run(mesh.get(), list, &map));
    KVXRawCollint refined;
    map.GetRefinedTriangles(refined);
    EXPECT_EQ(refined.Size(), 0);
  }
  // A closed curve through one interior point counts it once.
  const int side = 0, other = Across(interior, side);
  KVXPolyMCurve loop(mesh.get());
  loop.AppendPoint(Inside(interior, 0.3, 0.3));
  loop.AppendPoint(BarPoint(interior, side, 0.3));
  loop.AppendPoint(Inside(other, 0.3, 0.3));
  // The loop leaves through the side at 0.3 and returns through it at 0.7. Its first and last
  // points coincide, so each of the two triangles holds one distinct interior point and needs no
  // split.
  loop.AppendPoint(BarPoint(interior, side, 0.7));
  loop.AppendPoint(Inside(interior, 0.3, 0.3));
  ASSERT_TRUE(loop.IsRegular() && loop.IsClosedLoop());
  KVXListPtrKVXPolyMCurve list;
  list.Append(&loop);
  KVXPolyRefineMap map;
  KVXPolyCurveRefineOper op(nullptr);
  EXPECT_TRUE(op.Run(mesh.get(), list, &map));
  KVXRawCollint refined;
  map.GetRefinedTriangles(refined);
  EXPECT_EQ(refined.Size(), 0);
}

TEST_F(CurvesOnGrid, InteriorOnlyLeavesBorderTrianglesAlone) {
  for (bool interiorOnly : {false, true}) {
    SCOPED_TRACE(interiorOnly);
    // The first pass splits triangles, so each pass needs its own grid. The fixture's border index
    // still fits because Grid(4) is built the same way each time.
    kvxtest::MeshPtr grid = kvxtest::Grid(4);
    KVXPolyMCurve curve(grid.get());
    KVXMathPoint p[3];
    grid->GetTrianglePositions(border, p);
    for (double w : {0.2, 0.6}) {
      KVXPolyMPoint m;
      m.SetTriangle(border);
      // Weights (0.2, 0.2) and (0.6, 0.2) give two well separated points in one border triangle,
      // which would normally be split.
      m.SetPosition(p[0] + (p[1] - p[0]) * w + (p[2] - p[0]) * 0.2);
      curve.AppendPoint(m);
    }
    KVXListPtrKVXPolyMCurve list;
    list.Append(&curve);
    KVXPolyRefineMap map;
    KVXPolyCurveRefineOper op(nullptr);
    if (interiorOnly) op.SetInteriorTrianglesOnly();
    EXPECT_TRUE(op.Run(grid.get(), list, &map));
    KVXRawCollint refined;
    map.GetRefinedTriangles(refined);
    // The same input must be refined in the first pass and left alone once the interior-only
    // option is set.
    EXPECT_EQ(refined.Size() > 0, !interiorOnly);
    EXPECT_TRUE(curve.IsRegular());
  }
}

TEST_F(CurvesOnGrid, EndsInsideTrianglesBecomeVertices) {
  const int nbVertices = mesh->GetNbVertices();
  // Open curve with both ends inside different triangles.
  const int other = Across(interior, 0);
  KVXPolyMCurve open(mesh.get());
  open.AppendPoint(Inside(interior, 0.3, 0.3));
  open.AppendPoint(BarPoint(interior, 0, 0.5));
  open.AppendPoint(Inside(other, 0.3, 0.3));
  // A second curve ending in the same triangle as the first one's start.
  KVXPolyMCurve second(mesh.get());
  second.AppendPoint(BarPoint(interior, 1, 0.5));
  // This end shares its triangle with the start of the first curve. Splitting for that start
  // replaces the triangle, so this point must be moved to one of the children before its own
  // split.
  second.AppendPoint(Inside(interior, 0.2, 0.5));
  // A curve of vertex and bar ends changes nothing by itself.
  KVXPolyMCurve plain(mesh.get());
  plain.AppendPoint(BarPoint(border, 0, 0.5));
  plain.AppendPoint(BarPoint(border, 1, 0.5));
  for (const KVXPolyMCurve* c : {&open, &second, &plain}) ASSERT_TRUE(c->IsRegular());
  KVXListPtrKVXPolyMCurve list;
  list.Append(&open);
  list.Append(&second);
  list.Append(&plain);
  KVXPolyRefineMap map;
  KVXPolyMeshCurveFixEndpointsOper op(mesh.get(), nullptr);
  ASSERT_TRUE(op.Run(list, &map));
  // Three splits: both ends of the first curve, then the end of the second,
  // rewritten into one of the first split's triangles.
  EXPECT_EQ(mesh->GetNbVertices(), nbVertices + 3);
  KVXRawCollint created;
  map.GetNewTriangles(created);
  // 3 + 3 children, one of which was split into 3 again (it is replaced by
  // its own children in the map).
  EXPECT_EQ(created.Size(), 8);
  for (const KVXPolyMCurve* c : {&open, &second, &plain}) {
    // Curves that were not the reason for a split must stay regular too, since they may run
    // through the triangles that were replaced.
    EXPECT_TRUE(c->IsRegular());
    KVXPolyMPoint s, e;
    c->GetStartPoint(s);
    c->GetEndPoint(e);
    EXPECT_NE(s.GetType(), KVXPoly::eTriangle);
    EXPECT_NE(e.GetType(), KVXPoly::eTriangle);
  }
  EXPECT_NEAR(Area(*mesh), 1.0, 1e-12);
}

TEST_F(CurvesOnGrid, ClosedCurveIsSplitOnce) {
  const int nbVertices = mesh->GetNbVertices();
  const int other = Across(interior, 0);
  KVXPolyMCurve loop(mesh.get());
  loop.AppendPoint(Inside(interior, 0.3, 0.3));
  loop.AppendPoint(BarPoint(interior, 0, 0.3));
  loop.AppendPoint(Inside(other, 0.3, 0.3));
  loop.AppendPoint(BarPoint(interior, 0, 0.7));
  loop.AppendPoint(Inside(interior, 0.3, 0.3));
  KVXListPtrKVXPolyMCurve list;
  list.Append(&loop);
  KVXPolyRefineMap map;
  KVXPolyMeshCurveFixEndpointsOper op(mesh.get(), nullptr);
  ASSERT_TRUE(op.Run(list, &map));
  // Start and end are the same point, so a single new vertex serves both; splitting for each end
  // would add two. The point inside the neighboring triangle is not an end and causes no split.
  EXPECT_EQ(mesh->GetNbVertices(), nbVertices + 1);
  EXPECT_TRUE(loop.IsRegular());
  // Both ends have to be rewritten to the new vertex, or the loop would come open.
  EXPECT_TRUE(loop.IsClosedLoop());
  KVXPolyMPoint s;
  loop.GetStartPoint(s);
  EXPECT_EQ(s.GetType(), KVXPoly::eVertex);
}

}  // namespace
