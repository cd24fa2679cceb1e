// Point-location utilities (KVXPolyMPointTopoUtil) and the normal at a
// located point (KVXPolyMPointUtil).
//
// Most cases use Grid(2, 2.0), whose vertices and triangles are:
//   7 8 9        T1 (1,2,5)  T2 (1,5,4)  T3 (2,3,6)  T4 (2,6,5)
//   4 5 6        T5 (4,5,8)  T6 (4,8,7)  T7 (5,6,9)  T8 (5,9,8)
//   1 2 3
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "KVXPolyMPointTopoUtil.h"
#include "KVXPolyMPointUtil.h"
#include "KVXTestMeshes.h"
#include "MCrvTestHelpers.h"

namespace {

// Short builders keep the case tables readable. Each returns a location with one kind set: a
// vertex, a bar given by its two ends, or a triangle.
KVXPolyMPointTopo V(int v) {
  KVXPolyMPointTopo l;
  l.SetVertex(v);
  return l;
}
KVXPolyMPointTopo B(int a, int b) {
  KVXPolyMPointTopo l;
  l.SetBar(a, b);
  return l;
}
KVXPolyMPointTopo T(int t) {
  KVXPolyMPointTopo l;
  l.SetTriangle(t);
  return l;
}
// No setter is called on this one, so it serves the tables as the undefined location.
const KVXPolyMPointTopo U;

using mcrvtest::Name;

// Whether triangle t of the mesh holds the location (vertex or bar ends as
// corners, or t itself).
bool Holds(const KVXIPolyMesh& iMesh, int iTriangle, const KVXPolyMPointTopo& iL) {
  // A negative result means the mesh has no such triangle. Returning false here keeps the zeros in
  // c from being compared as corners.
  int c[3] = {0, 0, 0};
  if (iMesh.GetTriangle(iTriangle, c) < 0) return false;
  auto corner = [&](int v) { return v == c[0] || v == c[1] || v == c[2]; };
  int a = 0, b = 0;
  // A getter succeeds when the location is of its kind, so the first success decides. The variable
  // a is reused: vertex number, first bar end, then triangle number.
  if (iL.GetVertex(a) >= 0) return corner(a);
  // Testing both ends as corners is enough, because any two corners of a triangle are joined by
  // one of its bars. The order of the ends does not matter.
  if (iL.GetBar(a, b) >= 0) return corner(a) && corner(b);
  if (iL.GetTriangle(a) >= 0) return a == iTriangle;
  return false;
}

// Sorts a copy, so the expected lists can be written in ascending order whatever order the utility
// returns.
std::vector<int> Sorted(const KVXRawCollint& iList) {
  std::vector<int> v(iList.begin(), iList.end());
  std::sort(v.begin(), v.end());
  return v;
}

// The table says whether a common triangle exists, not which one: V(1) and V(5) lie in both T1 and
// T2, and either is a right answer.
struct PairCase {
  KVXPolyMPointTopo p, q;
  bool found;
};

}  // namespace

TEST(KVXPolyMPointTopoUtil, SameTriangleFindsATriangleHoldingBoth) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  const KVXPolyMPointTopoUtil util(grid.get());
  // Touching is not enough. B(1, 2) and B(2, 3) share vertex 2, but the first belongs to T1 and
  // the second to T3. T(99) fails even against itself, since the triangle must exist in the mesh.
  const PairCase cases[] = {
      {V(1), V(2), true},      {V(1), V(5), true},      {V(1), V(1), true},     {V(1), V(9), false},
      {V(1), V(3), false},     {V(1), B(2, 5), true},   {V(1), B(1, 2), true},  {V(1), B(5, 9), false},
      {V(1), B(3, 6), false},  {V(1), T(1), true},      {V(1), T(3), false},    {B(1, 2), B(2, 5), true},
      {B(1, 2), B(2, 1), true}, {B(1, 2), B(5, 9), false}, {B(1, 2), B(2, 3), false}, {B(1, 5), T(2), true},
      {B(1, 5), T(4), false},  {T(3), T(3), true},      {T(3), T(4), false},    {T(99), T(99), false},
      {V(99), V(1), false},    {U, V(1), false},        {U, U, false},          {U, T(1), false},
  };
  for (const PairCase& k : cases) {
    // Each pair runs in both orders, because the answer must not depend on which location comes
    // first.
    for (int order = 0; order < 2; ++order) {
      const KVXPolyMPointTopo& p = order ? k.q : k.p;
      const KVXPolyMPointTopo& q = order ? k.p : k.q;
      SCOPED_TRACE(Name(p) + " " + Name(q));
      // Starting at -1 proves that a failed call writes 0 instead of leaving the output alone.
      int t = -1;
      const KVXResult r = util.SameTriangle(p, q, t);
      EXPECT_EQ(util.SameTriangle(p, q), r);
      if (k.found) {
        EXPECT_EQ(r, KVX_S_OK);
        EXPECT_TRUE(Holds(*grid, t, p) && Holds(*grid, t, q)) << t;
      } else {
        EXPECT_EQ(r, KVX_E_FAIL);
        EXPECT_EQ(t, 0);
      }
      // The index forms give the same answer as the location forms.
      int t2 = -1, a = 0, b = 0;
      // KVX_S_FALSE marks that no index form was called. With q undefined none of the three
      // getters succeeds, and the comparison below is skipped.
      KVXResult r2 = KVX_S_FALSE;
      if (q.GetVertex(a) >= 0) r2 = util.CheckSameTriangleMeshPointVertex(p, a, t2);
      if (q.GetBar(a, b) >= 0) r2 = util.CheckSameTriangleMeshPointBar(p, a, b, t2);
      if (q.GetTriangle(a) >= 0) r2 = util.CheckSameTriangleMeshPointTriangle(p, a, t2);
      if (r2 != KVX_S_FALSE) {
        EXPECT_EQ(r2, r);
        // The index form must pick the very same triangle, also where two would do.
        EXPECT_EQ(t2, t);
      }
    }
  }
  int t = -1;
  EXPECT_EQ(KVXPolyMPointTopoUtil(nullptr).SameTriangle(V(1), V(2), t), KVX_E_FAIL);
  EXPECT_EQ(t, 0);
}

TEST(KVXPolyMPointTopoUtil, SameTriangleOnANonManifoldBarAndWithIndexGaps) {
  // Three pages on the bar (1, 2): any of them holds the bar.
  kvxtest::MeshPtr book = kvxtest::BarSharedByThree();
  const KVXPolyMPointTopoUtil bookUtil(book.get());
  // Each opposite vertex belongs to one page, so a search that stopped at the first triangle on
  // the bar would fail for the other two.
  for (int opposite : {3, 4, 5}) {
    int t = 0;
    ASSERT_EQ(bookUtil.SameTriangle(V(opposite), B(1, 2), t), KVX_S_OK) << opposite;
    EXPECT_TRUE(Holds(*book, t, V(opposite)));
  }
  // Vertex i of the grid is vertex 2i - 1 of the gapped copy, triangle t is 2t - 1.
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  kvxtest::MeshPtr gapped = kvxtest::WithIndexGaps(*grid);
  const KVXPolyMPointTopoUtil util(gapped.get());
  int t = 0;
  // These are V(1) and B(2, 5) of the plain grid: 2 * 2 - 1 = 3 and 2 * 5 - 1 = 9. Their triangle
  // T1 becomes 2 * 1 - 1 = 1. Vertex 17 below is the former vertex 9.
  EXPECT_EQ(util.SameTriangle(V(1), B(3, 9), t), KVX_S_OK);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(util.SameTriangle(V(1), V(17), t), KVX_E_FAIL);
  EXPECT_EQ(util.SameTriangle(T(2), T(2), t), KVX_E_FAIL);  // a gap, not a triangle
}

TEST(KVXPolyMPointTopoUtil, GetTriangleOfALocation) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  // This vertex exists in the mesh but no triangle uses it, so the lookup must fail for it just as
  // for a missing element.
  int isolated = 0;
  ASSERT_EQ(grid->AddVertex(KVXMathPoint(5, 5, 5), isolated), KVX_S_OK);
  const KVXPolyMPointTopoUtil util(grid.get());
  struct Case {
    KVXPolyMPointTopo p;
    bool found;
  };
  const Case cases[] = {{V(5), true},  {V(1), true},  {B(2, 5), true}, {B(1, 9), false}, {T(4), true},
                        {T(99), false}, {T(0), false}, {U, false},      {V(isolated), false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(Name(k.p));
    int t = -1;
    const KVXResult r = util.GetTriangle(k.p, t);
    EXPECT_EQ(r, k.found ? KVX_S_OK : KVX_E_FAIL);
    if (k.found)
      EXPECT_TRUE(Holds(*grid, t, k.p));
    else
      EXPECT_EQ(t, 0);
  }
}

// Unlike SameTriangle, this call looks for the one triangle a segment crosses. Two vertices give 0
// even when they share a triangle, and so does a segment along a bar. With a bar, the far end
// selects the side: from B(2, 5), vertex 1 gives T1 and vertex 6 gives T4.
TEST(KVXPolyMPointTopoUtil, TriangleOfASegment) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  const KVXPolyMPointTopoUtil util(grid.get());
  struct Case {
    KVXPolyMPointTopo p, q;
    int triangle;
  };
  const Case cases[] = {
      {B(2, 5), V(2), 0},    // along the bar
      {B(2, 5), V(1), 1},    // to the opposite vertex of one of its triangles
      {B(2, 5), V(6), 4},    // of the other one
      {V(6), B(5, 2), 4},
      {T(3), V(1), 3},       // a triangle location decides, even unrelated
      {V(1), T(7), 7},
      {U, T(3), 3},
      {V(1), V(2), 0},
      {V(1), V(5), 0},
      {B(1, 5), B(5, 1), 0},
      {B(1, 2), B(2, 5), 1},
      {B(1, 2), V(9), 0},    // nothing in common
      {U, V(1), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(Name(k.p) + " " + Name(k.q));
    int t = -1;
    // The result is KVX_S_OK even when nothing is found, so a caller has to test the triangle
    // number against 0.
    EXPECT_EQ(util.GetTriangleFromMeshPointSegment(k.p, k.q, t), KVX_S_OK);
    EXPECT_EQ(t, k.triangle);
  }
}

// The list form also answers for segments along a bar, where the single form gives 0: V(1) to V(5)
// runs on the bar between T1 and T2 and yields both.
TEST(KVXPolyMPointTopoUtil, TrianglesOfASegment) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  kvxtest::MeshPtr book = kvxtest::BarSharedByThree();
  struct Case {
    const KVXIPolyMesh* mesh;
    KVXPolyMPointTopo p, q;
    std::vector<int> triangles;
  };
  const Case cases[] = {
      {grid.get(), B(2, 5), B(5, 2), {1, 4}},  // inner manifold bar: both triangles
      {grid.get(), B(1, 2), B(1, 2), {1}},     // boundary bar: its one triangle
      {grid.get(), V(1), V(2), {1}},
      {grid.get(), V(1), V(5), {1, 2}},
      {grid.get(), V(5), B(2, 5), {1, 4}},
      {grid.get(), T(3), V(1), {3}},
      {grid.get(), V(1), B(2, 5), {1}},
      {grid.get(), V(1), V(9), {}},
      {grid.get(), U, V(9), {}},
      {book.get(), V(1), V(2), {1, 2, 3}},     // a bar of three triangles
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(Name(k.p) + " " + Name(k.q));
    // The 77 put in beforehand must be gone afterwards: the call replaces the list's content, also
    // when the answer is empty.
    KVXRawCollint triangles{77};
    EXPECT_EQ(KVXPolyMPointTopoUtil(k.mesh).GetTrianglesFromMeshPointSegment(k.p, k.q, triangles), KVX_S_OK);
    EXPECT_EQ(Sorted(triangles), k.triangles);
  }
}

// The two questions exclude each other in these cases: a segment along a bar reports no triangle.
// The bar's ends come in segment order for two vertices, so V(2), V(1) gives 2, 1. When a bar
// location takes part, its own order counts: V(2), B(5, 2) gives 5, 2.
TEST(KVXPolyMPointTopoUtil, SegmentOnBarOrInsideATriangle) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  const KVXPolyMPointTopoUtil util(grid.get());
  struct Case {
    KVXPolyMPointTopo p, q;
    int barA, barB;  // 0 0: not on a bar
    int triangle;    // 0: not inside a triangle
  };
  const Case cases[] = {
      {V(1), V(1), 0, 0, 0},     {V(1), V(2), 1, 2, 0},     {V(2), V(1), 2, 1, 0},
      {V(1), V(9), 0, 0, 0},     {V(2), B(5, 2), 5, 2, 0},  {B(5, 2), V(2), 5, 2, 0},
      {B(1, 2), B(2, 1), 1, 2, 0}, {V(1), B(2, 5), 0, 0, 1}, {B(2, 5), V(1), 0, 0, 1},
      {B(1, 2), B(2, 5), 0, 0, 1}, {B(1, 2), B(2, 3), 0, 0, 0}, {B(1, 2), B(5, 9), 0, 0, 0},
      {V(1), T(1), 0, 0, 1},     {T(1), V(1), 0, 0, 1},     {V(1), T(3), 0, 0, 0},
      {B(1, 5), T(2), 0, 0, 2},  {B(1, 5), T(4), 0, 0, 0},  {T(3), T(3), 0, 0, 3},
      {T(3), T(4), 0, 0, 0},     {U, V(1), 0, 0, 0},        {U, U, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(Name(k.p) + " " + Name(k.q));
    int a = -1, b = -1, t = -1;
    // The expected result follows from the table, as 0 is never a vertex of a listed bar. The
    // outputs start at -1, so a negative answer must also reset them to 0.
    EXPECT_EQ(util.IsSegmentOnBar(k.p, k.q, a, b), k.barA != 0);
    EXPECT_EQ(a, k.barA);
    EXPECT_EQ(b, k.barB);
    EXPECT_EQ(util.IsSegmentOnTriangle(k.p, k.q, t), k.triangle != 0);
    EXPECT_EQ(t, k.triangle);
  }
  int a = -1, b = -1;
  EXPECT_FALSE(KVXPolyMPointTopoUtil(nullptr).IsSegmentOnBar(V(1), V(2), a, b));
  EXPECT_EQ(a, 0);
}

TEST(KVXPolyMPointTopoUtil, HoleLocationsAndLocationsOnABar) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  const KVXPolyMPointTopoUtil util(grid.get());
  struct Case {
    KVXPolyMPointTopo p;
    bool onHole;
  };
  // Vertex 5 is the grid's one inner vertex, and B(2, 5) lies between T1 and T4, so neither is on
  // the border. T(1) does not count although its bar (1, 2) is a border bar. B(1, 9) joins two
  // border vertices but is no bar.
  for (const Case& k : {Case{V(1), true}, Case{V(2), true}, Case{V(5), false}, Case{B(1, 2), true},
                        Case{B(2, 1), true}, Case{B(2, 5), false}, Case{B(1, 9), false}, Case{T(1), false},
                        Case{U, false}}) {
    EXPECT_EQ(util.IsHoleMeshPoint(k.p), k.onHole) << Name(k.p);
    EXPECT_FALSE(KVXPolyMPointTopoUtil(nullptr).IsHoleMeshPoint(k.p));
  }
  // Numbers count only within their kind: T(4) is not on the bar although 4 is one of its ends.
  // B(4, 7) shares one end, which is not enough.
  struct OnBarCase {
    KVXPolyMPointTopo p;
    bool onBar;
  };
  // The bar (4, 6), no mesh needed.
  for (const OnBarCase& k : {OnBarCase{V(4), true}, OnBarCase{V(6), true}, OnBarCase{V(5), false},
                             OnBarCase{B(4, 6), true}, OnBarCase{B(6, 4), true}, OnBarCase{B(4, 7), false},
                             OnBarCase{T(4), false}, OnBarCase{U, false}})
    EXPECT_EQ(KVXPolyMPointTopoUtil::IsMeshPointOnBar(k.p, 4, 6), k.onBar) << Name(k.p);
}

TEST(KVXPolyMPointUtil, NormalAtALocatedPoint) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  kvxtest::MeshPtr cube = kvxtest::Cube();
  const KVXPolyMPointUtil util(grid.get());
  using mcrvtest::AtVertex;
  using mcrvtest::InTriangle;
  using mcrvtest::OnBar;
  for (const KVXPolyMPoint& p : {AtVertex(*grid, 5), AtVertex(*grid, 1), OnBar(*grid, 2, 5), OnBar(*grid, 1, 2),
                                 InTriangle(*grid, 7)}) {
    KVXMathVector n;
    ASSERT_EQ(util.GetMeshPointNormal(p, n), KVX_S_OK);
    // The grid is flat, so vertex, bar and triangle locations, on the border or inside, must all
    // give the same unit normal along +z.
    EXPECT_NEAR(n.GetZ(), 1.0, 1e-12);
    EXPECT_NEAR(n.Norm(), 1.0, 1e-12);
  }
  // A cube corner: the normal points out of the cube along its diagonal.
  KVXMathVector corner;
  ASSERT_EQ(KVXPolyMPointUtil(cube.get()).GetMeshPointNormal(AtVertex(*cube, 1), corner), KVX_S_OK);
  // The vector runs from the cube's centre to the corner. A positive dot product checks the side
  // the normal points to, not its exact direction.
  const KVXMathVector out = mcrvtest::VertexPosition(*cube, 1) - KVXMathPoint(0.5, 0.5, 0.5);
  EXPECT_GT(corner.Dot(out), 0.0);

  KVXPolyMPoint undefined, notABar;
  // Vertices 1 and 9 both exist but no triangle joins them, so this location is defined and still
  // has no normal.
  notABar.SetBar(1, 9);
  KVXMathVector n;
  EXPECT_EQ(util.GetMeshPointNormal(undefined, n), KVX_E_FAIL);
  EXPECT_LT(util.GetMeshPointNormal(notABar, n), 0);
  EXPECT_EQ(KVXPolyMPointUtil(nullptr).GetMeshPointNormal(AtVertex(*grid, 5), n), KVX_E_FAIL);
}
