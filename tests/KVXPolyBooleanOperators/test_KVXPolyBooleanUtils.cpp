/*
 * Checks the KVXPolyBooleanUtils predicates that place a point relative to a mesh from a nearby
 * triangle, bar or vertex, then those that put a segment on a bar, compare points and print a
 * record. An Operand bundles a mesh with the arithmetic and gridded positions built from it, and
 * the side queries read them through its view. Those queries answer 1 for inside, 0 for on the
 * surface, -1 for outside and -2 when the bar or vertex cannot decide. Expected values come from
 * small hand-made tables or, for the sphere, from the planes of its triangles.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KVXPolyBars.h"
#include "KVXPolyBooleanUtils.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// A mesh with its gridded positions and an empty bar set.
struct Operand {
  // Members are built in the order they are declared below, whatever order is written here:
  // arithmetic reads mesh, positions reads both, and view takes mesh, bars and positions.
  // Declaring one of them above something it uses would read an object that is not built yet.
  explicit Operand(MeshPtr iMesh)
      : mesh(std::move(iMesh)),
        arithmetic(kvxtest::GridArithmeticFor(*mesh)),
        positions(*mesh, *arithmetic),
        view(*mesh, bars, positions) {}
  MeshPtr mesh;
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic;
  KVXPolyBars bars;
  kvxtest::GriddedMeshPositions positions;
  KVXPolyGriddedMeshAndBarsConst view;
};

// Indices are searched from 1, which leaves 0 free to mean that no vertex was found; callers
// assert a positive result. The comparison is exact, so it suits coordinates such as 0, 0.5 and 1
// that a double holds without rounding.
int VertexAt(const KVXIPolyMesh& iMesh, const KVXMathPoint& iPosition) {
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (iMesh.IsVertex(v) && iMesh.GetVertexPosition(v, p) >= 0 && p == iPosition) return v;
  }
  return 0;
}

// Inside / outside of a convex closed mesh by its face planes: 1 strictly
// inside, -1 outside, 0 on the surface.
int ConvexTruth(const Operand& iOperand, const KVXMathPoint& iPoint) {
  // Keeps the largest orientation sign over the triangles, and the return negates it. With signs
  // -1, 0 and 1 the maximum is 1 and the answer -1: a point in the plane of one face but in front
  // of another is outside, not on the surface. This needs a convex mesh, where being in front of a
  // single face is enough to be outside.
  int worst = -1;
  for (int t = 1; t <= iOperand.mesh->GetMaxTriangleIndex(); ++t) {
    int v[3];
    if (!iOperand.mesh->IsTriangle(t) || iOperand.mesh->GetTriangle(t, v) < 0) continue;
    KVXMathPoint p[3];
    for (int k = 0; k < 3; ++k) iOperand.positions.Get(v[k], p[k]);
    worst = std::max(worst, iOperand.arithmetic->Orientation3D(p[0], p[1], p[2], iPoint));
  }
  return -worst;
}

TEST(KVXPolyBooleanUtils, NearTriangleIsTheSideOfItsPlane) {
  Operand cube(kvxtest::Cube());
  const KVXMathPoint centre(0.5, 0.5, 0.5);
  for (int t = 1; t <= cube.mesh->GetMaxTriangleIndex(); ++t) {
    SCOPED_TRACE(t);
    int v[3];
    ASSERT_GE(cube.mesh->GetTriangle(t, v), 0);
    KVXMathPoint p[3];
    for (int k = 0; k < 3; ++k) cube.positions.Get(v[k], p[k]);
    // A point inside the triangle with weights 1/2, 1/4 and 1/4. Unlike the centroid's thirds,
    // these stay exact for corners at 0 and 1, so the point lies exactly in the plane and the
    // answer 0 can be expected. Corners (0,0,0), (1,0,0), (0,1,0) give (0.25, 0.25, 0).
    const KVXMathPoint c((p[0].GetX() + p[1].GetX() + p[2].GetX()) / 4 + p[0].GetX() / 4,
                         (p[0].GetY() + p[1].GetY() + p[2].GetY()) / 4 + p[0].GetY() / 4,
                         (p[0].GetZ() + p[1].GetZ() + p[2].GetZ()) / 4 + p[0].GetZ() / 4);
    // Half the way to the cube's centre, so adding it stays inside the cube and subtracting it
    // crosses the plane by the same distance.
    const KVXMathVector in = (centre - c) * 0.5;
    EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearTriangle(cube.view, t, c + in), 1);
    EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearTriangle(cube.view, t, c - in), -1);
    EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearTriangle(cube.view, t, c), 0);
  }
}

TEST(KVXPolyBooleanUtils, NearBarOfTheCube) {
  Operand cube(kvxtest::Cube());
  // The chosen bar runs along x, between the bottom side in z = 0 and the front side in y = 0.
  // Near it, the inside is where y and z are both positive.
  const int a = VertexAt(*cube.mesh, {0, 0, 0});
  const int b = VertexAt(*cube.mesh, {1, 0, 0});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  struct Case {
    const char* name;
    KVXMathPoint p;
    int expected;
  };
  // The zero cases lie on the half-planes that start at the bar and contain the two sides. The
  // last case is also in the plane z = 0, but at y = -0.3 it is on the half that carries no side,
  // so it must give -1 and not 0.
  const Case cases[] = {
      {"inside the dihedral angle", {0.5, 0.1, 0.1}, 1},
      {"outside below", {0.5, 0.1, -0.1}, -1},
      {"outside in front", {0.5, -0.1, 0.1}, -1},
      {"outside across the edge", {0.5, -0.1, -0.1}, -1},
      {"on the bottom half-plane", {0.5, 0.3, 0}, 0},
      {"on the front half-plane", {0.5, 0, 0.3}, 0},
      {"on the bar's line", {0.5, 0, 0}, 0},
      {"beyond the bottom plane, other half", {0.5, -0.3, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(cube.view, a, b, c.p), c.expected);
    // The bar's direction does not change the answer.
    EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(cube.view, b, a, c.p), c.expected);
  }
}

TEST(KVXPolyBooleanUtils, UndecidedBars) {
  {
    SCOPED_TRACE("boundary bar of an open grid");
    Operand grid(kvxtest::Grid(2));
    const int a = VertexAt(*grid.mesh, {0, 0, 0});
    const int b = VertexAt(*grid.mesh, {0.5, 0, 0});
    // VertexAt never returns a negative index, so a positive product means that both vertices were
    // found.
    ASSERT_GT(a * b, 0);
    // Only one triangle uses this border bar, so there is no dihedral angle to be inside or
    // outside of.
    EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(grid.view, a, b, {0.25, 0.1, -0.1}), -2);
  }
  {
    SCOPED_TRACE("vertex whose every bar is undecided");
    // Each side of a lone triangle is a border bar, which leaves none of its vertices a bar to
    // decide from.
    Operand single(kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}));
    for (int v = 1; v <= 3; ++v)
      EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearVertex(single.view, v, {0.1, 0.1, -0.1}), -2);
  }
  {
    SCOPED_TRACE("two coincident triangles of opposite orientation");
    // Vertices 3 and 4 share a position but have different indices, so bar 1-2 gets two triangles
    // folded onto each other. The angle between them could be read as empty or as full, hence -2
    // for points on both sides of the bar.
    Operand twin(kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
                                   {{1, 2, 3}, {2, 1, 4}}));
    ASSERT_TRUE(twin.mesh);
    EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(twin.view, 1, 2, {0.5, 0.5, 0.5}), -2);
    EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(twin.view, 1, 2, {0.5, -0.5, 0.5}), -2);
  }
  {
    SCOPED_TRACE("unknown bar");
    Operand cube(kvxtest::Cube());
    // No vertex of the cube has index 999; the queries report this with the undecided value.
    EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(cube.view, 1, 999, {0, 0, 0}), -2);
    EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearVertex(cube.view, 999, {0, 0, 0}), -2);
  }
}

// Near every bar and every vertex of a convex mesh the answers agree with the
// face planes.
TEST(KVXPolyBooleanUtils, NearBarsAndVerticesOfASphereAgreeWithItsPlanes) {
  Operand sphere(kvxtest::Icosphere(1, 8.0));
  // The constant seed makes a failing trial repeatable with the same standard library.
  std::mt19937 random(17);
  std::uniform_real_distribution<double> offset(-0.4, 0.4);
  int inside = 0, outside = 0;
  for (int t = 1; t <= sphere.mesh->GetMaxTriangleIndex(); ++t) {
    int v[3];
    if (!sphere.mesh->IsTriangle(t) || sphere.mesh->GetTriangle(t, v) < 0) continue;
    for (int k = 0; k < 3; ++k) {
      KVXMathPoint pv, pw;
      sphere.positions.Get(v[k], pv);
      sphere.positions.Get(v[(k + 1) % 3], pw);
      for (int trial = 0; trial < 6; ++trial) {
        KVXMathPoint nearVertex(pv.GetX() + offset(random), pv.GetY() + offset(random), pv.GetZ() + offset(random));
        // Normalized before either side is computed, so the expected and the tested answer are
        // about the same coordinates.
        sphere.arithmetic->Normalize(nearVertex);
        const int truthV = ConvexTruth(sphere, nearVertex);
        EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearVertex(sphere.view, v[k], nearVertex), truthV)
            << "vertex " << v[k] << " trial " << trial;
        KVXMathPoint mid = pv + (pw - pv) * 0.5;
        KVXMathPoint nearBar(mid.GetX() + offset(random), mid.GetY() + offset(random), mid.GetZ() + offset(random));
        sphere.arithmetic->Normalize(nearBar);
        const int got = KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(sphere.view, v[k], v[(k + 1) % 3], nearBar);
        // Near a bar only the two planes of its triangles decide.
        int truthB = 1;
        // The expected value is the smallest answer of the bar's triangles: 1 only if the point is
        // inside all of their planes, -1 as soon as it is outside one. That holds because the bars
        // of a convex mesh are convex; at a reentrant bar a point may be outside one plane and
        // still be inside the mesh.
        KVXRawCollint around;
        sphere.mesh->GetTrianglesAroundBar(v[k], v[(k + 1) % 3], around);
        for (int i = 1; i <= around.Size(); ++i)
          truthB = std::min(truthB, KVXPolyBooleanUtils::GetLocalPositionOfPointNearTriangle(sphere.view, around[i],
                                                                                            nearBar));
        EXPECT_EQ(got, truthB) << "bar " << v[k] << "-" << v[(k + 1) % 3] << " trial " << trial;
        (truthV > 0 ? inside : outside)++;
      }
    }
  }
  // Guards the sample itself: if nearly all points fell on one side, a predicate with a constant
  // answer could pass.
  EXPECT_GT(inside, 10);
  EXPECT_GT(outside, 10);
}

TEST(KVXPolyBooleanUtils, NearCubeCorner) {
  Operand cube(kvxtest::Cube());
  const int v = VertexAt(*cube.mesh, {0, 0, 0});
  ASSERT_GT(v, 0);
  struct Case {
    KVXMathPoint p;
    int expected;
  };
  // At this corner the inside is the octant with three positive coordinates, and one negative
  // coordinate is enough to be outside. The zero cases cover a point on the side z = 0 and one on
  // the bar along z.
  for (const Case& c : {Case{{0.1, 0.2, 0.3}, 1}, Case{{-0.1, 0.2, 0.3}, -1}, Case{{-0.1, -0.2, -0.3}, -1},
                        Case{{0.1, -0.2, 0.3}, -1}, Case{{0.1, 0.2, 0}, 0}, Case{{0, 0, 0.5}, 0},
                        Case{{0.3, 0.3, 0.3}, 1}, Case{{-0.3, -0.3, 0.3}, -1}}) {
    SCOPED_TRACE(testing::Message() << c.p.GetX() << " " << c.p.GetY() << " " << c.p.GetZ());
    EXPECT_EQ(KVXPolyBooleanUtils::GetLocalPositionOfPointNearVertex(cube.view, v, c.p), c.expected);
  }
}

// The triangles come last and default to 1, so two records share their triangles unless a test
// says otherwise.
KVXPolyIntersectionPoint Record(int kind0, int local0, int kind1 = 0, int local1 = 0, int t0 = 1, int t1 = 1) {
  KVXPolyIntersectionPoint p;
  p.SetElement(0, t0);
  p.SetElement(1, t1);
  p.SetLocation(0, kind0, local0);
  p.SetLocation(1, kind1, local1);
  return p;
}

TEST(KVXPolyBooleanUtils, IsSegmentOnBar) {
  const int V = KVXPolyIntersectionPoint::OnVertex, B = KVXPolyIntersectionPoint::OnBar,
            T = KVXPolyIntersectionPoint::InInterior;
  struct Case {
    int kindA, localA, kindB, localB;
    bool found;
    int bar, direction;
  };
  // Bar k runs from local vertex k to vertex (k + 1) % 3, so bar 2 goes from 2 to 0: V2 to V0 has
  // direction 1 and V0 to V2 has -1. Two points in the middle of one bar give direction 0, as
  // their order along it is unknown. V0 with B1 fails because bar 1 joins vertices 1 and 2.
  const Case cases[] = {
      {V, 0, V, 1, true, 0, 1},  {V, 1, V, 0, true, 0, -1}, {V, 2, V, 0, true, 2, 1}, {V, 0, V, 2, true, 2, -1},
      {V, 1, B, 1, true, 1, 1},  {V, 2, B, 1, true, 1, -1}, {B, 1, V, 2, true, 1, 1}, {B, 1, V, 1, true, 1, -1},
      {B, 2, B, 2, true, 2, 0},  {B, 1, B, 2, false, -1, 0}, {V, 0, B, 1, false, -1, 0}, {T, 0, V, 1, false, -1, 0},
      {V, 0, V, 0, false, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kindA << c.localA << " " << c.kindB << c.localB);
    // 7 is neither a valid bar nor a direction, so the checks also prove that both outputs are
    // written on failure, as -1 and 0.
    int bar = 7, direction = 7;
    EXPECT_EQ(KVXPolyBooleanUtils::IsSegmentOnBar(0, Record(c.kindA, c.localA), Record(c.kindB, c.localB), bar,
                                                  direction) != 0,
              c.found);
    EXPECT_EQ(bar, c.bar);
    EXPECT_EQ(direction, c.direction);
    // Element 1 is read from its own fields.
    EXPECT_EQ(KVXPolyBooleanUtils::IsSegmentOnBar(1, Record(T, 0, c.kindA, c.localA), Record(T, 0, c.kindB, c.localB),
                                                  bar, direction) != 0,
              c.found);
  }
  int bar = 7, direction = 7;
  // Local vertices 0 and 1 would make bar 0, but they belong to triangles 1 and 2, so the numbers
  // cannot be combined.
  EXPECT_FALSE(KVXPolyBooleanUtils::IsSegmentOnBar(0, Record(V, 0, 0, 0, 1), Record(V, 1, 0, 0, 2), bar, direction));
  EXPECT_EQ(bar, -1);
}

TEST(KVXPolyBooleanUtils, PointComparisons) {
  const KVXPolyExactArithmetic arithmetic;
  EXPECT_TRUE(KVXPolyBooleanUtils::IsInsideBoundingBoxOfBar(KVXMathPoint2D(1, 1), {2, 0}, {0, 2}));
  EXPECT_TRUE(KVXPolyBooleanUtils::IsInsideBoundingBoxOfBar(KVXMathPoint2D(2, 0), {2, 0}, {0, 2}));
  // The box includes its limits, as the corner (2, 0) above shows, and has no tolerance beyond
  // them.
  EXPECT_FALSE(KVXPolyBooleanUtils::IsInsideBoundingBoxOfBar(KVXMathPoint2D(2.0000001, 0), {2, 0}, {0, 2}));
  EXPECT_TRUE(KVXPolyBooleanUtils::IsInsideBoundingBoxOfBar(KVXMathPoint(1, 1, 1), {2, 0, 1}, {0, 2, 1}));
  EXPECT_FALSE(KVXPolyBooleanUtils::IsInsideBoundingBoxOfBar(KVXMathPoint(1, 1, 1.5), {2, 0, 1}, {0, 2, 1}));
  EXPECT_TRUE(KVXPolyBooleanUtils::IsInsideBoundingBoxOfTriangle({1, 1, 1}, {0, 0, 0}, {2, 0, 0}, {0, 2, 2}));
  EXPECT_FALSE(KVXPolyBooleanUtils::IsInsideBoundingBoxOfTriangle({1, 1, -1}, {0, 0, 0}, {2, 0, 0}, {0, 2, 2}));

  // Signs of p - q = (+, 0, -) against the directions.
  const KVXMathPoint p(2, 1, 0), q(1, 1, 1);
  EXPECT_TRUE(KVXPolyBooleanUtils::AreConsistentPoints(arithmetic, p, q, 1, 1, -1));
  // All signs reversed is consistent too, and the zero difference in y accepts any direction. In
  // the next check x agrees while z is opposed, which is neither case.
  EXPECT_TRUE(KVXPolyBooleanUtils::AreConsistentPoints(arithmetic, p, q, -1, 5, 1));
  EXPECT_FALSE(KVXPolyBooleanUtils::AreConsistentPoints(arithmetic, p, q, 1, 0, 1));
  EXPECT_TRUE(KVXPolyBooleanUtils::AreConsistentPoints(arithmetic, p, p, 1, -1, 1));

  struct Case {
    KVXMathPoint q;
    int k;
    bool expected;
  };
  const KVXMathPoint o(1, 2, 3);
  // The points must agree in the two coordinates other than axis |k|, counted from 1. An axis of 0
  // or 4 gives false even for equal points.
  for (const Case& c : {Case{{1, 2, 9}, 3, true}, Case{{1, 2, 9}, -3, true}, Case{{1, 9, 3}, 3, false},
                        Case{{1, 9, 3}, 2, true}, Case{{9, 2, 3}, 2, false}, Case{{9, 2, 3}, 1, true},
                        Case{{9, 9, 3}, 1, false}, Case{{1, 2, 3}, 0, false}, Case{{1, 2, 3}, 4, false}}) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(KVXPolyBooleanUtils::CompareMathPoints(arithmetic, o, c.q, c.k) != 0, c.expected);
  }
}

TEST(KVXPolyBooleanUtils, PrintIntersectionPoint) {
  MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  kvxtest::CaptureOutput capture;
  KVXPolyBooleanUtils::PrintIntersectionPoint(KVXGMQOutput::GetOut(),
                                              Record(KVXPolyIntersectionPoint::OnBar, 1,
                                                     KVXPolyIntersectionPoint::OnVertex, 2),
                                              mesh.get(), mesh.get());
  KVXPolyBooleanUtils::PrintIntersectionPoint(
      KVXGMQOutput::GetOut(), Record(KVXPolyIntersectionPoint::InInterior, 0), mesh.get(), nullptr);
  // Local numbers count from 0 and are followed by mesh vertices: B1 joins vertices 2 and 3, and
  // V2 is vertex 3. A null mesh prints placeholders instead of being read.
  EXPECT_EQ(capture.Text(),
            "1 (1, 2, 3) - 1 (1, 2, 3) - B1 2 3 - V2 3 \n"
            "1 (1, 2, 3) -  No Triangle - T 1 -  *** \n");
}

}  // namespace
