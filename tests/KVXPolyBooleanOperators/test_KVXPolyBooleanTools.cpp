/*
 * Checks how intersection records between two triangle meshes, or between a mesh and a plane,
 * become locations and grid-aligned positions. A record names, for each operand, a triangle and a
 * vertex, a bar or the interior of it. ConstructIntersectionPoint turns one record into a location
 * per operand and one position, and ConstructBooleanSegments2 does this for a whole list of
 * records before it takes over the segments. Most tests share two small triangles whose
 * coordinates make the snapping predictable, while the last takes its records from a search over
 * two spheres.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KVXPolyAttributeDomains.h"
#include "KVXPolyBars.h"
#include "KVXPolyBooleanSegmentsOper.h"
#include "KVXPolyBooleanTools.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

constexpr int V = KVXPolyIntersectionPoint::OnVertex;
constexpr int B = KVXPolyIntersectionPoint::OnBar;
constexpr int T = KVXPolyIntersectionPoint::InInterior;
// Must match the exponent -10 given to the arithmetic in the tests. As a power of two it keeps the
// small multiples used below exact in a double, so positions can be compared with ==.
constexpr double kStep = 0x1p-10;

// Triangles t0 and t1 count from 1, but local0 and local1 count from 0 within the triangle, so
// local 1 of triangle (1, 2, 3) is printed as vertex 2. Kind 0 is none of V, B and T; the plane
// tests use it for the operand that has no mesh.
KVXPolyIntersectionPoint Record(int kind0, int local0, int kind1, int local1, int t0 = 1, int t1 = 1) {
  KVXPolyIntersectionPoint p;
  p.SetElement(0, t0);
  p.SetElement(1, t1);
  p.SetLocation(0, kind0, local0);
  p.SetLocation(1, kind1, local1);
  return p;
}

// One triangle per operand on the grid of step 2^-10. Triangle 0 has its bar
// 0 along x from the origin to (1, 0, 0); triangle 1 crosses it with its bar
// 0 at x = 1 - 2^-12, which snaps onto the end (1, 0, 0).
struct TwoTriangles {
  // On bar 0 of triangle 1, y runs from -3 to 1 and reaches 0 three quarters of the way along.
  // There x = 1 - 2^-10 + 3/4 * 2^-10 = 1 - 2^-12, a quarter of a step from 1, so rounding to the
  // grid gives exactly 1.
  TwoTriangles()
      : mesh0(kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{1, 2, 3}})),
        mesh1(kvxtest::MakeMesh(std::vector<KVXMathPoint>{{1 - kStep, -3, 0}, {1, 1, 0}, {0.5, -3, 1}}, {{1, 2, 3}})),
        arithmetic(KVXPolyExactArithmetic::GridMode, -10),
        positions0(*mesh0, arithmetic),
        positions1(*mesh1, arithmetic),
        view0(*mesh0, bars, positions0),
        view1(*mesh1, bars, positions1),
        tools(arithmetic, &view0, &view1) {}
  MeshPtr mesh0, mesh1;
  KVXPolyExactArithmetic arithmetic;
  kvxtest::GriddedMeshPositions positions0, positions1;
  // Not in the initializer list, but members are built in the order of declaration, so it exists
  // before the views that receive it. It has to stay declared above them.
  KVXPolyBars bars;
  KVXPolyGriddedMeshAndBarsConst view0, view1;
  KVXPolyBooleanTools tools;
};

// The capture has to exist before Print runs. The text is returned as printed, which is why the
// expected strings end with a blank.
std::string Text(const KVXPolyMPointTopo& iLocation) {
  kvxtest::CaptureOutput capture;
  iLocation.Print(KVXGMQOutput::GetOut());
  return capture.Text();
}

TEST(KVXPolyBooleanTools, LocationsAndPositionsByKind) {
  TwoTriangles f;
  struct Case {
    const char* name;
    KVXPolyIntersectionPoint record;
    const char* on0;
    const char* on1;
    KVXMathPoint position;
  };
  // Where a vertex is involved, its own coordinates are the position and nothing is intersected.
  // With a vertex on both sides operand 0 wins: the first case expects (1, 0, 0), although vertex
  // 3 of mesh 1 is at (0.5, -3, 1).
  const Case cases[] = {
      {"vertex-vertex", Record(V, 1, V, 2), "Vertex 2 ", "Vertex 3 ", {1, 0, 0}},
      {"vertex-bar", Record(V, 0, B, 1), "Vertex 1 ", "Bar (2, 3) ", {0, 0, 0}},
      {"vertex-interior", Record(V, 2, T, 0), "Vertex 3 ", "Triangle 1 ", {0, 0, 1}},
      {"bar-vertex", Record(B, 2, V, 1), "Bar (3, 1) ", "Vertex 2 ", {1, 1, 0}},
      {"interior-vertex", Record(T, 0, V, 0), "Triangle 1 ", "Vertex 1 ", {1 - kStep, -3, 0}},
      // Snapped onto the end of bar 0 of mesh 0; inside bar 0 of mesh 1.
      {"bar-bar snapped onto a bar end", Record(B, 0, B, 0), "Vertex 2 ", "Bar (1, 2) ", {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyMPointTopo on0, on1;
    // A value that no case expects, so a position left unwritten shows up as a mismatch.
    KVXMathPoint position(7, 7, 7);
    EXPECT_GE(f.tools.ConstructIntersectionPoint(c.record, on0, on1, position), 0);
    EXPECT_EQ(Text(on0), c.on0);
    EXPECT_EQ(Text(on1), c.on1);
    EXPECT_EQ(position, c.position);
  }
}

TEST(KVXPolyBooleanTools, BarThroughTriangle) {
  TwoTriangles f;
  // Bar 0 of mesh 1 meets mesh 0's plane y = 0 at x = 1 - 2^-12: snapped
  // onto mesh 0's corner (1, 0, 0), which becomes the location there.
  KVXPolyMPointTopo on0, on1;
  KVXMathPoint position;
  EXPECT_EQ(f.tools.ConstructIntersectionPoint(Record(T, 0, B, 0), on0, on1, position), 0);
  EXPECT_EQ(Text(on0), "Vertex 2 ");
  EXPECT_EQ(Text(on1), "Bar (1, 2) ");
  EXPECT_EQ(position, KVXMathPoint(1, 0, 0));
  // Bar 1 of mesh 1 meets the plane y = 0 inside mesh 0's triangle.
  EXPECT_EQ(f.tools.ConstructIntersectionPoint(Record(T, 0, B, 1), on0, on1, position), 0);
  EXPECT_EQ(Text(on0), "Triangle 1 ");
  EXPECT_EQ(position.GetY(), 0.0);
  // Bar 1 of mesh 1 goes from y = 1 to y = -3 and reaches y = 0 after a quarter, where x = 1 - 0.5
  // / 4 = 0.875. Rounding to a multiple of the step must leave x unchanged.
  EXPECT_EQ(position.GetX(), std::round(position.GetX() / kStep) * kStep);
  // The segment (0, 0, 0)-(1, 0, 0) meets mesh 1's plane snapped on its end.
  EXPECT_EQ(f.tools.ConstructIntersectionPoint(Record(B, 0, T, 0), on0, on1, position), 0);
  EXPECT_EQ(Text(on0), "Vertex 2 ");
}

TEST(KVXPolyBooleanTools, Failures) {
  TwoTriangles f;
  KVXPolyMPointTopo on0, on1;
  KVXMathPoint position;
  {
    // Two interiors give no bar to intersect with a plane. This combination also raises an
    // assertion, which the counter records while it is in scope.
    kvxtest::CountFatalErrors count;
    EXPECT_EQ(f.tools.ConstructIntersectionPoint(Record(T, 0, T, 0), on0, on1, position), KVX_E_FAIL);
    EXPECT_EQ(count.Last(), "AssertionFailed:0");
  }
  EXPECT_EQ(f.tools.ConstructIntersectionPoint(Record(0, 0, V, 0), on0, on1, position), KVX_E_FAIL);
  // Triangle 9 does not exist in a mesh of one triangle.
  EXPECT_EQ(f.tools.ConstructIntersectionPoint(Record(V, 0, V, 0, 9, 1), on0, on1, position), KVX_E_FAIL);
  KVXPolyBooleanTools alone(f.arithmetic, &f.view0, nullptr);
  EXPECT_EQ(alone.ConstructIntersectionPoint(Record(V, 0, V, 0), on0, on1, position), KVX_E_FAIL);
}

TEST(KVXPolyBooleanTools, FailureAtPointKKeepsThePointsBefore) {
  TwoTriangles f;
  KVXPolyBooleanSegments1 source(f.mesh0.get(), f.mesh1.get());
  ASSERT_EQ(source.AddIntersectionPoint(Record(V, 0, B, 1)), 1);
  ASSERT_EQ(source.AddIntersectionPoint(Record(B, 0, B, 0)), 2);
  // The record that cannot be constructed. Point 4 after it is valid but is not reached.
  ASSERT_EQ(source.AddIntersectionPoint(Record(T, 0, T, 0)), 3);
  ASSERT_EQ(source.AddIntersectionPoint(Record(V, 2, T, 0)), 4);
  source.AddSegment(1, 2);
  source.AddSegment(2, 4);
  KVXPolyBooleanSegments2 target(&source);
  kvxtest::CountFatalErrors count;
  EXPECT_EQ(f.tools.ConstructBooleanSegments2(source, target), KVX_E_FAIL);
  EXPECT_EQ(target.GetNbMeshPoints(), 2);
  // Segment 1-2 has both ends constructed and is still absent: no segments are added once a point
  // has failed.
  EXPECT_EQ(target.GetNbSegments(), 0);
  // A target with mesh points already is refused.
  EXPECT_EQ(f.tools.ConstructBooleanSegments2(source, target), KVX_E_FAIL);
  EXPECT_EQ(target.GetNbMeshPoints(), 2);
}

TEST(KVXPolyBooleanTools, MeshAndPlane) {
  TwoTriangles f;
  KVXPolyBooleanTools tools(f.arithmetic, &f.view0, nullptr);
  // The plane x = 0.25. Bar 0 runs along x from 0 to 1 and meets it at (0.25, 0, 0).
  const KVXMathPlane plane(KVXMathPoint(0.25, 0, 0), KVXMathVector(1, 0, 0));
  KVXPolyMPointTopo on0;
  KVXMathPoint position;
  EXPECT_EQ(tools.ConstructIntersectionPoint(Record(B, 0, 0, 0), plane, on0, position), 0);
  EXPECT_EQ(Text(on0), "Bar (1, 2) ");
  EXPECT_EQ(position, KVXMathPoint(0.25, 0, 0));
  // Vertex 3 is at x = 0, off the plane, and is still accepted: the location comes from the record
  // without a distance check.
  EXPECT_EQ(tools.ConstructIntersectionPoint(Record(V, 2, 0, 0), plane, on0, position), 0);
  EXPECT_EQ(Text(on0), "Vertex 3 ");
  EXPECT_EQ(tools.ConstructIntersectionPoint(Record(T, 0, 0, 0), plane, on0, position), KVX_E_FAIL);

  KVXPolyBooleanSegments1 source(f.mesh0.get(), nullptr);
  source.AddIntersectionPoint(Record(B, 0, 0, 0));
  source.AddIntersectionPoint(Record(B, 1, 0, 0));
  source.AddSegment(1, 2);
  KVXPolyBooleanSegments2 target(&source);
  // The mesh passed in must be the one the source was built on. This refusal has to leave the
  // target empty, since the next call fills the same target.
  EXPECT_EQ(tools.ConstructBooleanSegments2(source, *f.mesh1, plane, target), KVX_E_FAIL);
  EXPECT_EQ(tools.ConstructBooleanSegments2(source, *f.mesh0, plane, target), 0);
  EXPECT_EQ(target.GetNbMeshPoints(), 2);
  EXPECT_EQ(target.GetNbSegments(), 1);
  // The plane has no mesh, so the side of operand 1 stays without a location.
  EXPECT_EQ(target.GetMeshPoint(1, 1).GetType(), KVXPoly::eUndefined);
  // Constructed points are indexed from 1, so [2] belongs to bar 1. From (1, 0, 0) to (0, 0, 1) it
  // reaches x = 0.25 at z = 0.75.
  EXPECT_EQ(target.GetConstructedPoints()[2], KVXMathPoint(0.25, 0, 0.75));
  // Parallel to the plane: no point, the construction's failure.
  EXPECT_EQ(tools.ConstructIntersectionPoint(Record(B, 2, 0, 0), plane, on0, position), KVX_E_FAIL);
}

TEST(KVXPolyBooleanTools, Tolerances) {
  TwoTriangles f;
  EXPECT_DOUBLE_EQ(f.tools.GetTolerance(), 3 * kStep);
  EXPECT_TRUE(f.tools.IsDistanceWithinTolerance(2.9 * kStep));
  EXPECT_FALSE(f.tools.IsDistanceWithinTolerance(3 * kStep));
  // The limit holds for each axis, not for the length: this offset is about 4.05 steps long, yet
  // no coordinate reaches 3 steps.
  EXPECT_TRUE(f.tools.ArePointsWithinMergingDistance({0, 0, 0}, {2 * kStep, -2 * kStep, 2.9 * kStep}));
  EXPECT_FALSE(f.tools.ArePointsWithinMergingDistance({0, 0, 0}, {0, 3 * kStep, 0}));
  // The distance is to the infinite line: x = 5 lies far beyond the bar's end at x = 1.
  EXPECT_TRUE(f.tools.IsPointWithinToleranceOfBar({5, 2 * kStep, 0}, {0, 0, 0}, {1, 0, 0}));
  EXPECT_FALSE(f.tools.IsPointWithinToleranceOfBar({5, 3 * kStep, 0}, {0, 0, 0}, {1, 0, 0}));
  // A bar of zero length is accepted as input; the point is 2 steps from its single position.
  EXPECT_TRUE(f.tools.IsPointWithinToleranceOfBar({0, 2 * kStep, 0}, {0, 0, 0}, {0, 0, 0}));
  // The distance is to the plane of the triangle, so (9, 9) may lie outside it. Exactly 3 steps
  // still pass here, unlike in the distance test above.
  EXPECT_TRUE(f.tools.IsPointWithinToleranceOfTriangle({9, 9, 3 * kStep}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  EXPECT_FALSE(f.tools.IsPointWithinToleranceOfTriangle({0, 0, 3.5 * kStep}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  // Collinear corners define no plane, so even a point on a corner is refused.
  EXPECT_FALSE(f.tools.IsPointWithinToleranceOfTriangle({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}));
}

// The constructed points of two crossing spheres lie on both operands'
// triangles, within the snapping of the grid.
TEST(KVXPolyBooleanTools, ConstructedPointsOfCrossingSpheresLieOnBothOperands) {
  MeshPtr mesh0 = kvxtest::Icosphere(2, 1.5);
  MeshPtr mesh1 = kvxtest::Icosphere(2, 1.2, {0.7, 0.3, 0.2});
  const KVXPolyExactArithmetic arithmetic(KVXPolyExactArithmetic::GridMode, -10);
  kvxtest::GriddedMeshPositions positions0(*mesh0, arithmetic), positions1(*mesh1, arithmetic);
  KVXPolyBars bars;
  KVXPolyGriddedMeshAndBarsConst view0(*mesh0, bars, positions0), view1(*mesh1, bars, positions1);
  KVXPolyMeshPartitionOper partition(5, 5, 5);
  partition.SetBox(KVXMathBox(KVXMathPoint(-4, -4, -4), KVXMathPoint(4, 4, 4)));
  ASSERT_EQ(partition.AddMesh(mesh0.get(), &positions0), 0);
  ASSERT_EQ(partition.AddMesh(mesh1.get(), &positions1), 0);
  KVXPolyBooleanSegmentsOper search(view0, view1, partition);
  search.SetBooleanOperation(1);
  ASSERT_EQ(search.Run(), 1);
  const KVXPolyBooleanSegments1& source = *search.GetIntersectionSegments();
  // Keeps the loop below from passing on an empty or nearly empty result.
  ASSERT_GT(source.GetNbSegments(), 10);

  KVXPolyBooleanTools tools(arithmetic, &view0, &view1);
  KVXPolyBooleanSegments2 target(&source);
  ASSERT_EQ(tools.ConstructBooleanSegments2(source, target), 0);
  // One mesh point per record, in the same order, so index k below means the same point in source
  // and target.
  ASSERT_EQ(target.GetNbMeshPoints(), source.GetNbIntersectionPoints());
  EXPECT_EQ(target.GetNbSegments(), source.GetNbSegments());
  for (int k = 1; k <= target.GetNbMeshPoints(); ++k) {
    const KVXPolyIntersectionPoint& record = source.GetIntersectionPoint(k);
    const KVXMathPoint& q = target.GetConstructedPoints()[k];
    // Normalizing a point that is already on the grid must not change it.
    EXPECT_EQ(q, [&] {
      KVXMathPoint s = q;
      arithmetic.Normalize(s);
      return s;
    }()) << k;
    const KVXIPolyMesh* meshes[2] = {mesh0.get(), mesh1.get()};
    const kvxtest::GriddedMeshPositions* positions[2] = {&positions0, &positions1};
    for (int e = 0; e < 2; ++e) {
      int v[3];
      ASSERT_GE(meshes[e]->GetTriangle(record.GetElement(e), v), 0);
      KVXMathPoint p[3];
      // Corners come from the gridded positions that the tools worked with, not from the mesh.
      for (int i = 0; i < 3; ++i) positions[e]->Get(v[i], p[i]);
      EXPECT_TRUE(tools.IsPointWithinToleranceOfTriangle(q, p[0], p[1], p[2])) << k << " on " << e;
      EXPECT_NE(target.GetMeshPoint(e, k).GetType(), KVXPoly::eUndefined);
    }
  }
}

}  // namespace
