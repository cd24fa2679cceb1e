// The platform's topology and geometry utilities bound to a mesh, the triangle
// helpers, the projection onto a coordinate plane and the vertex-facet
// neighbourhood.
//
// Grid(2, 2.0): vertices 1..9 row by row (1 2 3 along y = 0), triangles
// T1 (1,2,5), T2 (1,5,4), T3 (2,3,6), T4 (2,6,5), T5 (4,5,8), T6 (4,8,7),
// T7 (5,6,9), T8 (5,9,8).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXPolyComputeTriangleNormal.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyProjectOntoCartesianPlane.h"
#include "KVXPolyTopoUtil.h"
#include "KVXPolyTriangleUtil.h"
#include "KVXTestMeshes.h"

namespace {

// The triangle and vertex lists are compared without relying on their order; sorting keeps
// duplicates, so an index listed twice still makes a comparison fail.
std::vector<int> Sorted(const KVXRawCollint& iList) {
  std::vector<int> v(iList.begin(), iList.end());
  std::sort(v.begin(), v.end());
  return v;
}

// True when every listed vertex is a corner of the triangle, in any order. Repeated entries are
// harmless: {5, 5} only asks for corner 5. An index that GetTriangle rejects gives false, so a
// failed query cannot pass as a match.
bool HasCorners(const KVXIPolyMesh& iMesh, int iTriangle, const std::vector<int>& iVertices) {
  int c[3] = {0, 0, 0};
  if (iMesh.GetTriangle(iTriangle, c) < 0) return false;
  for (int v : iVertices)
    if (v != c[0] && v != c[1] && v != c[2]) return false;
  return true;
}

// Finds a vertex by exact position, so that the cube tests need not know how its vertices are
// numbered. IsVertex skips unused indices below the maximum; 0 means that no vertex is there.
int VertexAt(const KVXIPolyMesh& iMesh, const KVXMathPoint& iPosition) {
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (iMesh.IsVertex(v) && iMesh.GetVertexPosition(v, p) >= 0 && p == iPosition) return v;
  }
  return 0;
}

// Compares each component within 1e-12, which leaves room for the rounding of a square root or a
// division.
void ExpectVector(const KVXMathVector& iActual, const KVXMathVector& iExpected) {
  EXPECT_NEAR(iActual.GetX(), iExpected.GetX(), 1e-12);
  EXPECT_NEAR(iActual.GetY(), iExpected.GetY(), 1e-12);
  EXPECT_NEAR(iActual.GetZ(), iExpected.GetZ(), 1e-12);
}

}  // namespace

TEST(KVXPolyTopoUtil, SameTriangleQueries) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  const KVXPolyTopoUtil topo(grid.get());
  // The kinds name the argument pairs: V takes one index, B two (its end vertices) and T one.
  enum Kind { VV, VB, VT, BB, BT };
  struct Case {
    Kind kind;
    std::vector<int> args;  // the indices before the output, in call order
    bool found;
  };
  // Shared corners alone are not enough: {VB, {3, 1, 2}} fails because bar 1-2 belongs only to T1
  // (1,2,5), which lacks 3. Bars count in both directions, and a vertex or bar paired with itself
  // succeeds as long as it exists; {BB, {1, 9, 9, 1}} fails since 1-9 is no bar.
  const Case cases[] = {
      {VV, {1, 2}, true},     {VV, {2, 1}, true},        {VV, {1, 5}, true},     {VV, {5, 5}, true},
      {VV, {1, 9}, false},    {VV, {1, 99}, false},      {VV, {0, 0}, false},    {VB, {1, 2, 5}, true},
      {VB, {1, 5, 2}, true},  {VB, {2, 2, 5}, true},     {VB, {1, 5, 9}, false}, {VB, {3, 1, 2}, false},
      {VB, {3, 1, 9}, false}, {VT, {1, 1}, true},        {VT, {5, 8}, true},     {VT, {1, 3}, false},
      {VT, {1, 99}, false},   {BB, {1, 2, 2, 5}, true},  {BB, {1, 2, 5, 2}, true}, {BB, {1, 2, 2, 1}, true},
      {BB, {5, 9, 9, 5}, true}, {BB, {1, 2, 2, 3}, false}, {BB, {1, 2, 5, 9}, false}, {BB, {1, 9, 9, 1}, false},
      {BT, {1, 5, 2}, true},  {BT, {5, 1, 1}, true},     {BT, {1, 5, 4}, false}, {BT, {1, 5, 0}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind << " first " << k.args[0] << " second " << k.args[1]);
    // Starts at -1, a value no case expects, so the 0 checked after a failure must have been
    // written by the call.
    int t = -1;
    const std::vector<int>& a = k.args;
    KVXResult r = KVX_S_FALSE;
    // Collects the vertices that the returned triangle has to contain; the triangle argument of VT
    // and BT is left out, being compared by index further down.
    std::vector<int> held;
    switch (k.kind) {
      case VV: r = topo.CheckSameTriangleVertexVertex(a[0], a[1], t), held = {a[0], a[1]}; break;
      case VB: r = topo.CheckSameTriangleVertexBar(a[0], a[1], a[2], t), held = {a[0], a[1], a[2]}; break;
      case VT: r = topo.CheckSameTriangleVertexTriangle(a[0], a[1], t), held = {a[0]}; break;
      case BB: r = topo.CheckSameTriangleBarBar(a[0], a[1], a[2], a[3], t), held = a; break;
      case BT: r = topo.CheckSameTriangleBarTriangle(a[0], a[1], a[2], t), held = {a[0], a[1]}; break;
    }
    // Several triangles can be right: vertices 1 and 5 share both T1 and T2. The test therefore
    // checks the corners and not a fixed index, except where the caller named the triangle and
    // must get that one back.
    if (k.found) {
      EXPECT_EQ(r, KVX_S_OK);
      EXPECT_TRUE(HasCorners(*grid, t, held)) << t;
      if (k.kind == VT || k.kind == BT) {
        EXPECT_EQ(t, a.back());
      }
    } else {
      EXPECT_EQ(r, KVX_E_FAIL);
      EXPECT_EQ(t, 0);
    }
  }
  int t = -1;
  EXPECT_EQ(KVXPolyTopoUtil(nullptr).CheckSameTriangleVertexVertex(1, 2, t), KVX_E_FAIL);
  EXPECT_EQ(t, 0);
}

TEST(KVXPolyTopoUtil, SameTriangleSeesEveryTriangleOfANonManifoldBar) {
  // Bar 1-2 carries three triangles, with opposite corners 3, 4 and 5. A search that looked at
  // only one or two triangles of the bar would miss at least one of them.
  kvxtest::MeshPtr book = kvxtest::BarSharedByThree();
  const KVXPolyTopoUtil topo(book.get());
  for (int opposite : {3, 4, 5}) {
    int t = 0;
    ASSERT_EQ(topo.CheckSameTriangleVertexBar(opposite, 2, 1, t), KVX_S_OK) << opposite;
    EXPECT_TRUE(HasCorners(*book, t, {1, 2, opposite}));
    // The same triangle asked for as two bars, 1-opposite and 2-1, which meet at vertex 1.
    ASSERT_TRUE(topo.IsTriangleValid(1, opposite, 2, 1, t));
    EXPECT_TRUE(HasCorners(*book, t, {1, 2, opposite}));
  }
}

TEST(KVXPolyTopoUtil, TrianglesMadeOfVerticesOrBars) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  const KVXPolyTopoUtil topo(grid.get());
  struct Case {
    std::vector<int> args;  // three vertices or two bars
    int triangle;
  };
  // A result of 0 means no triangle. Two bars must share one vertex and span three distinct ones:
  // {2, 1, 5, 2} gives T1, while the same bar twice, in either direction, or a bar from 1 to 1
  // gives 0. Vertices 1, 2 and 3 lie in one row and form no triangle.
  const Case cases[] = {
      {{1, 2, 5}, 1}, {{5, 1, 2}, 1}, {{2, 6, 5}, 4}, {{1, 2, 3}, 0}, {{1, 1, 2}, 0}, {{1, 2, 9}, 0},
      {{1, 2, 2, 5}, 1}, {{2, 1, 5, 2}, 1}, {{5, 1, 1, 2}, 1}, {{1, 2, 2, 1}, 0}, {{1, 2, 1, 2}, 0},
      {{1, 2, 2, 3}, 0}, {{1, 2, 5, 9}, 0}, {{1, 1, 1, 2}, 0},
  };
  for (const Case& k : cases) {
    const std::vector<int>& a = k.args;
    int t = -1;
    // The number of arguments selects the overload: three vertices, or four ends of two bars.
    const bool valid = a.size() == 3 ? topo.IsTriangleValid(a[0], a[1], a[2], t)
                                     : topo.IsTriangleValid(a[0], a[1], a[2], a[3], t);
    EXPECT_EQ(valid, k.triangle != 0) << a[0] << " " << a[1] << " " << a[2];
    EXPECT_EQ(t, k.triangle);
  }
}

TEST(KVXPolyGeoUtil, TriangleAndBarNormals) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  const KVXPolyGeoUtil geo(grid.get());
  KVXMathVector n;
  double area = 0.0;
  // T4 (2,6,5) has corners (1,0), (2,1) and (1,1), half of a unit square, hence the area 0.5.
  ASSERT_EQ(geo.GetTriangleNormal(4, n, &area), KVX_S_OK);
  ExpectVector(n, {0, 0, 1});
  EXPECT_DOUBLE_EQ(area, 0.5);
  ASSERT_EQ(geo.GetBarNormal(2, 5, n), KVX_S_OK);
  ExpectVector(n, {0, 0, 1});
  ASSERT_EQ(geo.GetBarNormal(1, 2, n), KVX_S_OK);  // a boundary bar: its one triangle
  ExpectVector(n, {0, 0, 1});
  // There is no bar 1-9, and the normal left by the previous call must be cleared to zero.
  EXPECT_EQ(geo.GetBarNormal(1, 9, n), KVX_E_FAIL);
  ExpectVector(n, {0, 0, 0});
  EXPECT_EQ(geo.GetTriangleNormal(99, n), KVX_E_FAIL);

  // A cube edge: the two faces' normals averaged.
  kvxtest::MeshPtr cube = kvxtest::Cube();
  const KVXPolyGeoUtil cubeGeo(cube.get());
  const int o = VertexAt(*cube, {0, 0, 0}), x = VertexAt(*cube, {1, 0, 0});
  ASSERT_EQ(cubeGeo.GetBarNormal(o, x, n), KVX_S_OK);
  // The edge along x at the origin joins the faces y = 0 and z = 0, with outward normals (0,-1,0)
  // and (0,0,-1). Their sum has length sqrt(2), so the division makes it a unit vector.
  ExpectVector(n, KVXMathVector(0, -1, -1) / std::sqrt(2.0));

  // A triangle without area has no normal.
  kvxtest::MeshPtr sliver = kvxtest::ZeroAreaSliver();
  // The area still holds 0.5 from T4 here, so the next check shows that a failure resets it too.
  EXPECT_EQ(KVXPolyGeoUtil(sliver.get()).GetTriangleNormal(2, n, &area), KVX_E_FAIL);
  EXPECT_EQ(area, 0.0);
  EXPECT_EQ(KVXPolyGeoUtil(nullptr).GetBarNormal(1, 2, n), KVX_E_FAIL);
}

TEST(KVXPolyGeoUtil, VertexNormalsAreAngleWeighted) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  KVXMathVector n;
  // Covers corner, border and inner vertices; on a flat grid the weights cannot change the
  // direction.
  for (int v = 1; v <= 9; ++v) {
    ASSERT_EQ(KVXPolyGeoUtil(grid.get()).GetVertexNormal(v, n, 0), KVX_S_OK) << v;
    ExpectVector(n, {0, 0, 1});
  }
  // At a cube corner each face meets the corner with a right angle whatever
  // its triangulation: the angle-weighted normal is the diagonal.
  kvxtest::MeshPtr cube = kvxtest::Cube();
  const KVXPolyGeoUtil cubeGeo(cube.get());
  for (const KVXMathPoint& corner : {KVXMathPoint(0, 0, 0), KVXMathPoint(1, 0, 0), KVXMathPoint(1, 1, 1)}) {
    ASSERT_EQ(cubeGeo.GetVertexNormal(VertexAt(*cube, corner), n), KVX_S_OK);
    // From the cube's centre to a corner is (±0.5, ±0.5, ±0.5), of length 0.5 sqrt(3); dividing by
    // it gives the outward unit diagonal.
    ExpectVector(n, (corner - KVXMathPoint(0.5, 0.5, 0.5)) / (0.5 * std::sqrt(3.0)));
  }
  // A vertex without triangles, a missing vertex.
  int isolated = 0;
  // The new vertex exists but no triangle uses it, so there is nothing to average.
  ASSERT_EQ(grid->AddVertex(KVXMathPoint(3, 3, 3), isolated), KVX_S_OK);
  EXPECT_EQ(KVXPolyGeoUtil(grid.get()).GetVertexNormal(isolated, n), KVX_E_FAIL);
  EXPECT_EQ(KVXPolyGeoUtil(grid.get()).GetVertexNormal(99, n), KVX_E_FAIL);

  // Source 1 reads the normal layer (normalised) when there is one.
  EXPECT_EQ(KVXPolyGeoUtil(grid.get()).GetVertexNormal(5, n, 1), KVX_S_OK);  // no layer yet: computed
  ExpectVector(n, {0, 0, 1});
  ASSERT_EQ(grid->CreateVertexNormalLayer(), KVX_S_OK);
  KVXIPolySurfaceVertexNormalLayer* layer = grid->GetVertexNormalLayer();
  ASSERT_NE(layer, nullptr);
  // The stored vector has length 5, so reading it back normalised gives (0.6, 0, 0.8).
  layer->Set(5, 3.0, 0.0, 4.0);
  // Gives back the reference obtained from GetVertexNormalLayer; the values set remain readable
  // through the mesh, as the next call shows.
  layer->Release();
  ASSERT_EQ(KVXPolyGeoUtil(grid.get()).GetVertexNormal(5, n, 1), KVX_S_OK);
  ExpectVector(n, {0.6, 0, 0.8});
  EXPECT_EQ(KVXPolyGeoUtil(grid.get()).GetVertexNormal(4, n, 1), KVX_E_FAIL);  // a zero vector stored
  // Source 0 ignores the layer and computes from the triangles, so the stored vector does not
  // show.
  ASSERT_EQ(KVXPolyGeoUtil(grid.get()).GetVertexNormal(5, n, 0), KVX_S_OK);
  ExpectVector(n, {0, 0, 1});
}

TEST(KVXPolyTriangleUtil, AnglesAndNormals) {
  struct Case {
    KVXMathPoint p[3];
    double angles[3];
    KVXMathVector normal;
  };
  const double pi = std::numbers::pi;
  const double h = std::sqrt(3.0) / 2.0;
  // The second triangle is the first with two corners swapped: same angles, opposite normal. The
  // last has its right angle at the first corner and legs 2 and 1, so the angle at the end of the
  // long leg is atan(1/2) and the other atan(2).
  const Case cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {pi / 2, pi / 4, pi / 4}, {0, 0, 1}},
      {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {pi / 2, pi / 4, pi / 4}, {0, 0, -1}},
      {{{0, 0, 0}, {1, 0, 0}, {0.5, h, 0}}, {pi / 3, pi / 3, pi / 3}, {0, 0, 1}},
      {{{0, 0, 0}, {0, 0, 2}, {0, 1, 0}}, {pi / 2, std::atan(0.5), std::atan(2.0)}, {-1, 0, 0}},
  };
  for (const Case& k : cases) {
    double angles[3];
    EXPECT_EQ(KVXPolyTriangleUtil::GetTriangleAngles(k.p[0], k.p[1], k.p[2], angles), KVX_S_OK);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(angles[c], k.angles[c], 1e-12) << c;
      // The corner-wise function must agree with the one that fills all three angles, with c
      // numbering the corners in argument order.
      EXPECT_NEAR(KVXPolyTriangleUtil::GetTriangleAngle(k.p[0], k.p[1], k.p[2], c), k.angles[c], 1e-12);
    }
    KVXMathVector n;
    ASSERT_EQ(KVXPolyComputeTriangleNormal(k.p[0], k.p[1], k.p[2], n), KVX_S_OK);
    ExpectVector(n, k.normal);
  }
  // The angles of any triangle sum to pi, thin ones included.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 200; ++i) {
    const KVXMathPoint a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
    // Odd rounds use a random corner. Even rounds put it 1e-9 above the middle of a-b, which gives
    // two angles near 0 and one near pi, where an inaccurate angle formula would lose the sum.
    const KVXMathPoint c = i % 2 ? KVXMathPoint(u(rng), u(rng), u(rng)) : a + (b - a) * 0.5 + KVXMathVector(0, 0, 1e-9);
    double angles[3];
    KVXPolyTriangleUtil::GetTriangleAngles(a, b, c, angles);
    EXPECT_NEAR(angles[0] + angles[1] + angles[2], pi, 1e-9) << i;
  }
  // Degenerate triangles: coincident corners have no angle, collinear ones no normal.
  double angles[3] = {-1, -1, -1};
  // The first two corners coincide, so one side at each of them has no direction; both angles are
  // reported as 0 and the call fails.
  EXPECT_EQ(KVXPolyTriangleUtil::GetTriangleAngles({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, angles), KVX_E_FAIL);
  EXPECT_EQ(angles[0], 0.0);
  EXPECT_EQ(angles[1], 0.0);
  // Filled with fives so that the zero vector checked below must come from the failing call.
  KVXMathVector n(5, 5, 5);
  EXPECT_EQ(KVXPolyComputeTriangleNormal({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, n), KVX_E_FAIL);
  ExpectVector(n, {0, 0, 0});
  // Comparisons with NaN are false, so a NaN corner must be refused explicitly and not slip past a
  // test for zero length.
  EXPECT_EQ(KVXPolyComputeTriangleNormal({0, 0, 0}, {1, 0, 0}, {NAN, 0, 0}, n), KVX_E_FAIL);
}

TEST(KVXPolyProjectOntoCartesianPlane, DropsTheAxisKeepingOrientation) {
  const KVXMathPoint p(1, 2, 3);
  struct Case {
    int axis;
    KVXMathPoint2D expected;
  };
  // Axis k keeps coordinates k+1 and k+2, counted cyclically. For axis 1 these are z and x in that
  // order, so (1,2,3) becomes (3,1).
  for (const Case& k : {Case{0, {2, 3}}, Case{1, {3, 1}}, Case{2, {1, 2}}}) {
    KVXMathPoint2D q;
    ASSERT_EQ(KVXPolyProjectOntoCartesianPlane(k.axis, p, q), KVX_S_OK);
    EXPECT_EQ(q, k.expected) << k.axis;
    // A triangle whose normal runs along +axis stays counter-clockwise.
    KVXMathPoint t[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // The corners lie one unit along axis+1 and axis+2, whose cross product points along +axis.
    t[1][(k.axis + 1) % 3] = 1;
    t[2][(k.axis + 2) % 3] = 1;
    KVXMathPoint2D a, b, c;
    KVXPolyProjectOntoCartesianPlane(k.axis, t[0], a);
    KVXPolyProjectOntoCartesianPlane(k.axis, t[1], b);
    KVXPolyProjectOntoCartesianPlane(k.axis, t[2], c);
    // Twice the signed area of the projected triangle, positive when it runs counter-clockwise.
    const double orientation =
        (b.GetX() - a.GetX()) * (c.GetY() - a.GetY()) - (b.GetY() - a.GetY()) * (c.GetX() - a.GetX());
    EXPECT_GT(orientation, 0.0) << k.axis;
  }
  // Codes 3 to 5 swap the kept coordinates: a -axis normal comes out counter-clockwise.
  for (const Case& k : {Case{3, {3, 2}}, Case{4, {1, 3}}, Case{5, {2, 1}}}) {
    KVXMathPoint2D q;
    ASSERT_EQ(KVXPolyProjectOntoCartesianPlane(k.axis, p, q), KVX_S_OK);
    EXPECT_EQ(q, k.expected) << k.axis;
    const int axis = k.axis - 3;
    KVXMathPoint t[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // Compared with the loop above the two unit corners change places, which turns the normal to
    // -axis.
    t[1][(axis + 2) % 3] = 1;
    t[2][(axis + 1) % 3] = 1;
    KVXMathPoint2D a, b, c;
    KVXPolyProjectOntoCartesianPlane(k.axis, t[0], a);
    KVXPolyProjectOntoCartesianPlane(k.axis, t[1], b);
    KVXPolyProjectOntoCartesianPlane(k.axis, t[2], c);
    const double orientation =
        (b.GetX() - a.GetX()) * (c.GetY() - a.GetY()) - (b.GetY() - a.GetY()) * (c.GetX() - a.GetX());
    EXPECT_GT(orientation, 0.0) << k.axis;
  }
  // A rejected code must leave the output point as it was, unlike the functions above that clear
  // theirs on failure.
  KVXMathPoint2D untouched(9, 9);
  EXPECT_EQ(KVXPolyProjectOntoCartesianPlane(6, p, untouched), KVX_E_INVALIDARG);
  EXPECT_EQ(KVXPolyProjectOntoCartesianPlane(-1, p, untouched), KVX_E_INVALIDARG);
  EXPECT_EQ(untouched, KVXMathPoint2D(9, 9));

  // The largest component by absolute value decides: -3 beats 2, giving axis 1. Equal components
  // give the lowest axis, but the zero vector gives 2.
  EXPECT_EQ(KVXPolyGetMainAxis({0.1, -3, 2}), 1);
  EXPECT_EQ(KVXPolyGetMainAxis({-5, 3, 2}), 0);
  EXPECT_EQ(KVXPolyGetMainAxis({1, 1, 1}), 0);
  EXPECT_EQ(KVXPolyGetMainAxis({0, 0, 0}), 2);
}

TEST(KVXIPolySurfaceVertexFacetNeighborhood, AnswersFromTheMeshAsItStands) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  KVXIPolySurfaceVertexFacetNeighborhood* n = grid->GetVertexFacetNeighborhood();
  ASSERT_NE(n, nullptr);
  // The 42 must be gone afterwards: a query replaces the contents of the list and does not append
  // to it.
  KVXRawCollint list{42};
  ASSERT_EQ(n->GetFacetNeighborsOfVertex(5, list), KVX_S_OK);
  // Vertex 5 is the centre of the grid and a corner of every triangle except T3 and T6.
  EXPECT_EQ(Sorted(list), (std::vector<int>{1, 2, 4, 5, 7, 8}));
  ASSERT_EQ(n->GetFacetsAroundVertex(3, list), KVX_S_OK);
  EXPECT_EQ(Sorted(list), (std::vector<int>{3}));
  ASSERT_EQ(n->GetFacetNeighborsOfFacet(1, list), KVX_S_OK);  // sides (1,2), (2,5), (5,1)
  // Compared unsorted, since position i belongs to side i. Side (1,2) is on the border and gives
  // 0, side (2,5) leads to T4 and side (5,1) to T2.
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{0, 4, 2}));
  ASSERT_EQ(n->GetVertexNeighborsOfVertex(5, list), KVX_S_OK);
  EXPECT_EQ(Sorted(list), (std::vector<int>{1, 2, 4, 6, 8, 9}));
  EXPECT_TRUE(n->IsBar(2, 5));
  EXPECT_FALSE(n->IsBar(1, 9));
  EXPECT_FALSE(n->IsBoundaryBar(2, 5));
  EXPECT_TRUE(n->IsBoundaryBar(1, 2));
  EXPECT_TRUE(n->IsManifoldBar(2, 5));
  EXPECT_FALSE(n->IsBoundaryVertex(5));
  EXPECT_TRUE(n->IsManifoldVertex(5));
  EXPECT_LT(n->GetFacetNeighborsOfVertex(99, list), 0);
  EXPECT_LT(n->GetFacetNeighborsOfFacet(99, list), 0);

  // Edits made after the neighbourhood was taken are seen.
  ASSERT_EQ(grid->RemoveTriangle(4), KVX_S_OK);
  ASSERT_EQ(n->GetFacetNeighborsOfFacet(1, list), KVX_S_OK);
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{0, 0, 2}));
  EXPECT_TRUE(n->IsBoundaryBar(2, 5));
  EXPECT_TRUE(n->IsBoundaryVertex(5));

  // The neighbourhood keeps the mesh alive after the last other holder lets go.
  KVXPolyMeshImpl* mesh = grid.release();
  mesh->Release();
  ASSERT_EQ(n->GetFacetsAroundVertex(5, list), KVX_S_OK);
  // Vertex 5 had six triangles before T4 was removed.
  EXPECT_EQ(list.Size(), 5);
  n->Release();  // the mesh goes with it (the sanitizers see a leak otherwise)
}

TEST(KVXPolyTriangleUtil, ProjectTriangleTo2DIsCounterClockwise) {
  const KVXPolyExactArithmetic arithmetic;
  // A triangle facing each of the six axis directions, and a tilted one.
  const KVXMathPoint base[3] = {{0, 0, 0}, {1, 0, 0.2}, {0, 1, 0.1}};
  // The base triangle has the normal (-0.2, -0.1, 1) before scaling, so z dominates although it is
  // tilted. Shifting the coordinates cyclically by axis+1 moves that dominant component to axis
  // and keeps the orientation.
  for (int axis = 0; axis < 3; ++axis) {
    for (int flip = 0; flip < 2; ++flip) {
      SCOPED_TRACE(testing::Message() << "axis " << axis << " flip " << flip);
      KVXMathPoint t[3];
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) t[k][(i + axis + 1) % 3] = base[k][i];
      // Swapping two corners reverses the normal, so the expected code rises by 3: axis 1 gives 1
      // unflipped and 4 flipped.
      if (flip) std::swap(t[1], t[2]);
      KVXMathPoint2D q0, q1, q2;
      const int code = KVXPolyTriangleUtil::ProjectTriangleTo2D(t[0], t[1], t[2], q0, q1, q2);
      EXPECT_EQ(code, axis + 3 * flip);
      EXPECT_EQ(arithmetic.Orientation2D(q0, q1, q2), 1);
      KVXMathPoint2D again;
      // The returned code can be passed on to project further points into the same plane; corner 1
      // must land exactly on q1.
      KVXPolyProjectOntoCartesianPlane(code, t[1], again);
      EXPECT_EQ(again, q1);
    }
  }
  KVXMathPoint2D q0, q1, q2;
  // Collinear corners have a zero normal; the code is then 2, the axis that KVXPolyGetMainAxis
  // gives for a zero vector.
  EXPECT_EQ(KVXPolyTriangleUtil::ProjectTriangleTo2D({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, q0, q1, q2), 2);
}

TEST(KVXPolyTriangleUtil, CompareTriangleNormals) {
  const KVXMathPoint first[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  const KVXMathPoint same[3] = {{5, 5, 1}, {6, 5, 1}, {5, 7, 1}};
  const KVXMathPoint opposite[3] = {{5, 5, 1}, {5, 7, 1}, {6, 5, 1}};
  const KVXMathPoint parallel[3] = {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
  const KVXMathPoint degenerate[3] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}};
  // Only triangles in one common plane compare as 1 or -1, wherever they lie in it and whatever
  // their size. The parallel one at z = 2 has the same normal but gives 0, as does a triangle
  // without area on either side.
  EXPECT_EQ(KVXPolyTriangleUtil::CompareTriangleNormals(first, same), 1);
  EXPECT_EQ(KVXPolyTriangleUtil::CompareTriangleNormals(first, opposite), -1);
  EXPECT_EQ(KVXPolyTriangleUtil::CompareTriangleNormals(first, parallel), 0);
  EXPECT_EQ(KVXPolyTriangleUtil::CompareTriangleNormals(first, degenerate), 0);
  EXPECT_EQ(KVXPolyTriangleUtil::CompareTriangleNormals(degenerate, first), 0);
}
