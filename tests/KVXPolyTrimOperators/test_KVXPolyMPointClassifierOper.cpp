/*
 * Turns positions into located mesh points and checks that they snap to a vertex first, then to a
 * bar, and otherwise stay in the triangle. Tables of cases go through the triangle form and the
 * bar form of Classify, and ExpectPoint compares the type, indices and position that come back.
 * The coordinate functions and the helpers for common triangles, borders and bars are then called
 * directly on small meshes whose numbering is known.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXTestMeshes.h"

namespace {

// One triangle (0,0,0), (s,0,0), (0,s,0), vertices 1, 2, 3.
kvxtest::MeshPtr RightTriangle(double iSide) {
  return kvxtest::MakeMesh({{0, 0, 0}, {iSide, 0, 0}, {0, iSide, 0}}, {{1, 2, 3}});
}

// A vertex or triangle result puts its index in first and leaves second at 0; a bar uses both.
// When ok is false, the type, indices and position of the case are not read.
struct TriangleCase {
  const char* name;
  double tolerance;  // 0: no tolerance
  double side;
  KVXMathPoint p;
  bool ok;
  KVXPoly::MeshPointType type;
  int first, second;
  KVXMathPoint position;
};

// The type is asserted first because it decides which getter is called. The bar's ends are
// compared in order, so (2, 1) does not pass for (1, 2).
void ExpectPoint(const KVXPolyMPoint& iPoint, KVXPoly::MeshPointType iType, int iFirst, int iSecond,
                 const KVXMathPoint& iPosition) {
  ASSERT_EQ(iPoint.GetType(), iType);
  int a = 0, b = 0;
  if (iType == KVXPoly::eVertex) iPoint.GetVertex(a);
  if (iType == KVXPoly::eBar) iPoint.GetBar(a, b);
  if (iType == KVXPoly::eTriangle) iPoint.GetTriangle(a);
  EXPECT_EQ(a, iFirst);
  EXPECT_EQ(b, iSecond);
  EXPECT_NEAR(iPoint.GetPosition().GetX(), iPosition.GetX(), 1e-12);
  EXPECT_NEAR(iPoint.GetPosition().GetY(), iPosition.GetY(), 1e-12);
  EXPECT_NEAR(iPoint.GetPosition().GetZ(), iPosition.GetZ(), 1e-12);
}

TEST(KVXPolyMPointClassifierOper, PointsOnATriangle) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Without a tolerance the snapping distance is 0.001: 5e-4 from a bar snaps, 0.005 does not. The
  // side 100 case lies 0.05 from vertex 2, too far by distance, but 0.05 / 100 = 5e-4 in bar
  // coordinates, so it still becomes the vertex. Snapped points take the position on the vertex or
  // bar, while a triangle point keeps its own, even 0.3 above the plane.
  const std::vector<TriangleCase> cases = {
      {"exactly on a corner", 0, 1, {0, 0, 0}, true, KVXPoly::eVertex, 1, 0, {0, 0, 0}},
      {"near a corner takes the corner's position", 0, 1, {1 - 2e-4, 1e-4, 0}, true, KVXPoly::eVertex, 2, 0,
       {1, 0, 0}},
      {"inside near a bar", 0, 1, {0.5, 5e-4, 0}, true, KVXPoly::eBar, 1, 2, {0.5, 0, 0}},
      {"near the hypotenuse", 0, 1, {0.5 - 2e-4, 0.5 - 2e-4, 0}, true, KVXPoly::eBar, 2, 3, {0.5, 0.5, 0}},
      {"near a bar end in bar coordinates", 0.001, 100, {99.95, 5e-4, 0}, true, KVXPoly::eVertex, 2, 0,
       {100, 0, 0}},
      {"strictly inside", 0, 1, {0.25, 0.25, 0}, true, KVXPoly::eTriangle, 1, 0, {0.25, 0.25, 0}},
      {"inside, 0.005 from a bar, default distance", 0, 1, {0.3, 0.005, 0}, true, KVXPoly::eTriangle, 1, 0,
       {0.3, 0.005, 0}},
      {"inside, 0.005 from a bar, tolerance 0.01", 0.01, 1, {0.3, 0.005, 0}, true, KVXPoly::eBar, 1, 2,
       {0.3, 0, 0}},
      {"above the plane inside", 0, 1, {0.25, 0.25, 0.3}, true, KVXPoly::eTriangle, 1, 0, {0.25, 0.25, 0.3}},
      {"outside, away from the corners", 0, 1, {2, 2, 0}, false, KVXPoly::eUndefined, 0, 0, {}},
      {"not a number", 0, 1, {nan, 0.2, 0}, false, KVXPoly::eUndefined, 0, 0, {}},
      {"infinite", 0.001, 1, {std::numeric_limits<double>::infinity(), 0.2, 0}, false, KVXPoly::eUndefined, 0, 0,
       {}},
  };
  for (const TriangleCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr mesh = RightTriangle(c.side);
    ASSERT_TRUE(mesh);
    // The 1e-3 is only a filler to construct the object: a case with tolerance 0 passes a null
    // pointer instead.
    KVXTolerance tolerance(c.tolerance > 0 ? c.tolerance : 1e-3);
    KVXPolyMPointClassifierOper classifier(c.tolerance > 0 ? &tolerance : nullptr);
    KVXPolyMPoint point;
    // A recognisable old value: when Classify answers false, the point must still be triangle 77,
    // so a partial write would show.
    point.SetTriangle(77);
    ASSERT_EQ(classifier.Classify(mesh.get(), 1, c.p, point), c.ok);
    if (c.ok) {
      ExpectPoint(point, c.type, c.first, c.second, c.position);
    } else {
      ExpectPoint(point, KVXPoly::eTriangle, 77, 0, {0, 0, 0});
    }
  }
}

TEST(KVXPolyMPointClassifierOper, DegenerateTriangleAndBadInputAnswerFalse) {
  kvxtest::MeshPtr sliver = kvxtest::ZeroAreaSliver();
  kvxtest::MeshPtr mesh = RightTriangle(1);
  ASSERT_TRUE(sliver && mesh);
  KVXPolyMPointClassifierOper classifier;
  KVXPolyMPoint point;
  KVXMathPoint c[3];
  sliver->GetTrianglePositions(2, c);
  // The point lies on the first side of the triangle, so the refusal comes from the triangle's
  // missing area and not from the distance.
  EXPECT_FALSE(classifier.Classify(sliver.get(), 2, c[0] + (c[1] - c[0]) * 0.3, point));
  EXPECT_FALSE(classifier.Classify(nullptr, 1, {0.2, 0.2, 0}, point));
  // Indices start at 1 and this mesh has one triangle and three vertices, so 0 and 9 are out of
  // range on either side, for triangles as well as for bar ends.
  EXPECT_FALSE(classifier.Classify(mesh.get(), 0, {0.2, 0.2, 0}, point));
  EXPECT_FALSE(classifier.Classify(mesh.get(), 9, {0.2, 0.2, 0}, point));
  EXPECT_FALSE(classifier.Classify(mesh.get(), 1, 0, {0.2, 0, 0}, point));
  EXPECT_FALSE(classifier.Classify(mesh.get(), 1, 9, {0.2, 0, 0}, point));
  // The same point went through all the calls above, so this shows that none of them wrote to it.
  EXPECT_EQ(point.GetType(), KVXPoly::eUndefined);
}

struct BarCase {
  const char* name;
  KVXMathPoint p;
  bool ok;
  KVXPoly::MeshPointType type;
  int first, second;
  KVXMathPoint position;
};

TEST(KVXPolyMPointClassifierOper, PointsOnABar) {
  // Bar (1, 2) of length 0.0015, longer than the distance T = 0.001: a point
  // between its ends is near both.
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {0.0015, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  kvxtest::MeshPtr shortBar = kvxtest::MakeMesh({{0, 0, 0}, {0.0005, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  ASSERT_TRUE(mesh && shortBar);
  // At 0.00075 both ends are equally far, and the first one given wins. At 0.001 the second end is
  // nearer, 0.0005 against 0.001. The last point lies 0.5 before the first end, so it is neither
  // on the bar nor near an end.
  const std::vector<BarCase> cases = {
      {"both ends near, tie goes to the first", {0.00075, 0, 0}, true, KVXPoly::eVertex, 1, 0, {0, 0, 0}},
      {"both ends near, the nearer wins", {0.001, 0, 0}, true, KVXPoly::eVertex, 2, 0, {0.0015, 0, 0}},
      {"beyond an end", {-0.5, 0, 0}, false, KVXPoly::eUndefined, 0, 0, {}},
  };
  KVXPolyMPointClassifierOper classifier;
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyMPoint point;
    ASSERT_EQ(classifier.Classify(mesh.get(), 1, 2, c.p, point), c.ok);
    if (c.ok) ExpectPoint(point, c.type, c.first, c.second, c.position);
  }
  // A long bar: the projection of a point beside it.
  kvxtest::MeshPtr unit = RightTriangle(1);
  KVXPolyMPoint point;
  // The foot on the line x + y = 1 takes 0.05 off both x and y and drops z, giving (0.25, 0.75,
  // 0). The point is about 0.12 from the bar, far more than T: the bar form does not limit the
  // distance to the side.
  ASSERT_TRUE(classifier.Classify(unit.get(), 2, 3, {0.3, 0.8, 0.1}, point));
  ExpectPoint(point, KVXPoly::eBar, 2, 3, {0.25, 0.75, 0});
  // A bar shorter than T, with the point away from both ends.
  KVXTolerance fine(1e-3);
  KVXPolyMPointClassifierOper tolerant(&fine);
  // The point still holds the bar found above; without the reset, the check for an undefined type
  // would fail.
  point = KVXPolyMPoint();
  EXPECT_FALSE(tolerant.Classify(shortBar.get(), 1, 2, {0.00025, 0.01, 0}, point));
  EXPECT_EQ(point.GetType(), KVXPoly::eUndefined);
}

// The weights sum to 1, and a negative one tells which side or end the point has passed. For (-1,
// 1) in the triangle with legs of 2, wB = -1 / 2 and wC = 1 / 2, which leaves wA = 1. On the bar
// from 0 to 4, x = 5 gives sB = 5 / 4 and sA = -0.25. A triangle without area or a bar shorter
// than the last argument answers false.
TEST(KVXPolyMPointClassifierOper, CoordinatesCarryTheirSide) {
  double wA, wB, wC, area;
  ASSERT_TRUE(ComputeBarycentricCoordinates({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {-1, 1, 0}, wA, wB, wC, area, 1e-9));
  EXPECT_DOUBLE_EQ(area, 2.0);
  EXPECT_DOUBLE_EQ(wA, 1.0);
  EXPECT_DOUBLE_EQ(wB, -0.5);
  EXPECT_DOUBLE_EQ(wC, 0.5);
  EXPECT_FALSE(ComputeBarycentricCoordinates({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, wA, wB, wC, area, 1e-9));
  double sA, sB, length;
  ASSERT_TRUE(ComputeBarCoordinates({0, 0, 0}, {4, 0, 0}, {5, 0, 0}, sA, sB, length, 1e-3));
  EXPECT_DOUBLE_EQ(length, 4.0);
  EXPECT_DOUBLE_EQ(sA, -0.25);
  EXPECT_DOUBLE_EQ(sB, 1.25);
  ASSERT_TRUE(ComputeBarCoordinates({0, 0, 0}, {4, 0, 0}, {-1, 0, 0}, sA, sB, length, 1e-3));
  EXPECT_DOUBLE_EQ(sA, 1.25);
  EXPECT_DOUBLE_EQ(sB, -0.25);
  EXPECT_FALSE(ComputeBarCoordinates({0, 0, 0}, {1e-4, 0, 0}, {0, 0, 0}, sA, sB, length, 1e-3));
}

// These three builders set the location only and leave the position alone, as the helpers below
// are asked about the mesh's connectivity.
KVXPolyMPoint Vertex(int v) {
  KVXPolyMPoint p;
  p.SetVertex(v);
  return p;
}
KVXPolyMPoint Bar(int a, int b) {
  KVXPolyMPoint p;
  p.SetBar(a, b);
  return p;
}
KVXPolyMPoint Triangle(int t) {
  KVXPolyMPoint p;
  p.SetTriangle(t);
  return p;
}

TEST(KVXPolyMPointHelpers, CommonTrianglesOnAGrid) {
  // Grid(2): vertices 1..9 row by row; the quad (1, 2, 5, 4) holds two
  // triangles.
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  ASSERT_TRUE(grid);
  KVXPolyTopoUtil topo(grid.get());
  // Bar (1, 2) is on the border and has a single triangle, so t is fully determined.
  const int t = GetMeshPointTriangle(grid.get(), &topo, Bar(1, 2));
  ASSERT_GT(t, 0);
  int v[3];
  grid->GetTriangle(t, v);
  EXPECT_TRUE((v[0] == 1 || v[1] == 1 || v[2] == 1) && (v[0] == 2 || v[1] == 2 || v[2] == 2));
  EXPECT_EQ(GetMeshPointTriangle(grid.get(), &topo, Triangle(3)), 3);
  EXPECT_GT(GetMeshPointTriangle(grid.get(), &topo, Vertex(5)), 0);
  EXPECT_EQ(GetMeshPointTriangle(grid.get(), &topo, KVXPolyMPoint()), 0);
  EXPECT_EQ(GetMeshPointTriangle(nullptr, &topo, Triangle(3)), 0);

  // Vertex v[0] may belong to several triangles, but a triangle point has only its own, so the
  // answer must be t. For the same reason two different triangles have nothing in common, even as
  // neighbours.
  EXPECT_EQ(GetCommonTriangle(grid.get(), &topo, Vertex(v[0]), Triangle(t)), t);
  EXPECT_EQ(GetCommonTriangle(grid.get(), &topo, Triangle(t), Triangle(t)), t);
  EXPECT_EQ(GetCommonTriangle(grid.get(), &topo, Triangle(t), Triangle(t == 1 ? 2 : 1)), 0);
  EXPECT_EQ(GetCommonTriangle(grid.get(), &topo, Vertex(1), Vertex(9)), 0);
  EXPECT_GT(GetCommonTriangle(grid.get(), &topo, Bar(1, 2), Vertex(1)), 0);
  EXPECT_EQ(GetCommonTriangle(grid.get(), &topo, Bar(1, 2), Bar(8, 9)), 0);
  EXPECT_EQ(GetCommonTriangle(grid.get(), nullptr, Vertex(1), Vertex(2)), 0);
  EXPECT_EQ(GetCommonTriangleWithBar(grid.get(), &topo, Triangle(t), v[0], v[1]), t);
  EXPECT_EQ(GetCommonTriangleWithBar(grid.get(), &topo, Vertex(9), 1, 2), 0);
}

TEST(KVXPolyMPointHelpers, BordersAndBars) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  ASSERT_TRUE(grid);
  KVXPolyTopoUtil topo(grid.get());
  EXPECT_TRUE(IsMeshPointOnBorder(grid.get(), Vertex(1)));
  EXPECT_FALSE(IsMeshPointOnBorder(grid.get(), Vertex(5)));
  EXPECT_TRUE(IsMeshPointOnBorder(grid.get(), Bar(1, 2)));
  EXPECT_FALSE(IsMeshPointOnBorder(grid.get(), Bar(2, 5)));
  EXPECT_FALSE(IsMeshPointOnBorder(grid.get(), Triangle(1)));
  EXPECT_FALSE(IsMeshPointOnBorder(nullptr, Vertex(1)));
  // Vertex 2 is in the middle of a border side, so either neighbour is accepted; the direction of
  // the walk is not fixed here. An inner or unknown vertex gives 0.
  const int next = GetNextBorderVertex(grid.get(), 2);
  EXPECT_TRUE(next == 1 || next == 3);
  EXPECT_EQ(GetNextBorderVertex(grid.get(), 5), 0);
  EXPECT_EQ(GetNextBorderVertex(grid.get(), 99), 0);
  EXPECT_TRUE(IsOnBarOf(&topo, Bar(1, 2), Bar(2, 1)));
  EXPECT_TRUE(IsOnBarOf(&topo, Bar(1, 2), Vertex(2)));
  EXPECT_FALSE(IsOnBarOf(&topo, Bar(1, 2), Vertex(3)));
  // The first argument has to be a bar: a vertex there answers false even against itself.
  EXPECT_FALSE(IsOnBarOf(&topo, Vertex(1), Vertex(1)));
  EXPECT_FALSE(IsOnBarOf(&topo, Bar(1, 2), Triangle(1)));
  KVXPolyGeoUtil geo(grid.get());
  KVXMathVector n;
  // Bar (2, 5) lies between two triangles of the flat grid, so their common normal is +z.
  ASSERT_TRUE(ComputeMeshPointNormal(grid.get(), &geo, &topo, Bar(2, 5), n));
  EXPECT_NEAR(n.GetZ(), 1.0, 1e-12);
  EXPECT_FALSE(ComputeMeshPointNormal(grid.get(), &geo, &topo, KVXPolyMPoint(), n));
}

TEST(KVXPolyMPointHelpers, ReleaseCurvesEmptiesTheList) {
  kvxtest::MeshPtr grid = kvxtest::Grid(1);
  KVXListPtrKVXPolyMCurve curves;
  curves.Append(new KVXPolyMCurve(grid.get()));
  // A null entry between two curves: the release has to pass over it and still reach the last one.
  curves.Append(nullptr);
  curves.Append(new KVXPolyMCurve(grid.get()));
  ReleaseCurves(curves);
  EXPECT_EQ(curves.Size(), 0);
}

}  // namespace
