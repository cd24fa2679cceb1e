/*
 * Exercises the triangle tree without a mesh attached, from the polygons it clips while building
 * up to whole queries. The tests turn corner lists into numbered polygons, give them with a root
 * box to Build, which works once per tree, and then add, remove or move triangles by passing their
 * number and corners. Queries gather the content of the leaves near a bar or triangle, so they
 * yield candidates, not exact hits. Small hand-made clusters pin down cuts and leaf contents, and
 * larger meshes are checked by brute force with different tolerances and worker counts.
 */
#include "KVXPolyTriangleKDTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "KVXKDTreeTestUtils.h"
#include "KVXTestMeshes.h"

namespace {

using Polygon = PolyTriangleKDTree::TrianglePolygon;
using Tree = KVXPolyTriangleKDTree<int>;
using Corners = std::array<KVXMathPoint, 3>;

// Low corner first, high corner second. The order is not checked, so callers must pass them that
// way round.
Tree::Box MakeBox(const KVXMathPoint& lo, const KVXMathPoint& hi) {
  Tree::Box b;
  lo.GetCoord(b.corner[0]);
  hi.GetCoord(b.corner[1]);
  return b;
}

kdtest::Box ToBox(const Tree::Box& b) {
  return {{{b.corner[0][0], b.corner[0][1], b.corner[0][2]}, {b.corner[1][0], b.corner[1][1], b.corner[1][2]}}};
}

// A small triangle with its lowest corner at (x, y, z).
Corners SmallTriangle(double x, double y, double z, double size) {
  return {KVXMathPoint(x, y, z), KVXMathPoint(x + size, y, z), KVXMathPoint(x, y + size, z + size)};
}

// Numbers the triangles from 1, so triangle t is found at position t - 1 of the list. Tests that
// look corners up again depend on this shift.
std::vector<Polygon> PolygonsOf(const std::vector<Corners>& iTriangles) {
  std::vector<Polygon> polygons;
  for (std::size_t i = 0; i < iTriangles.size(); ++i) {
    const KVXMathPoint c[3] = {iTriangles[i][0], iTriangles[i][1], iTriangles[i][2]};
    polygons.emplace_back(static_cast<int>(i + 1), c);
  }
  return polygons;
}

// Every index up to the maximum must be a live triangle. A gap would still add an entry and be
// reported, since position and triangle number have to stay in step.
std::vector<Corners> TrianglesOf(const KVXPolyMeshImpl& iMesh) {
  std::vector<Corners> triangles;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    Corners c;
    EXPECT_EQ(iMesh.GetTrianglePositions(t, c.data()), KVX_S_OK);
    triangles.push_back(c);
  }
  return triangles;
}

Tree::Box BoxOf(const std::vector<Corners>& iTriangles) {
  // Starts inside out so that the first point sets both corners. An empty list would return this
  // inverted box.
  KVXMathPoint lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
  for (const Corners& c : iTriangles)
    for (const KVXMathPoint& p : c)
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
  return MakeBox(lo, hi);
}

std::set<int> AsSet(const Tree::TriangleSet& iSet) { return std::set<int>(iSet.begin(), iSet.end()); }

std::set<int> LeafSet(const kdtest::LeafView& iLeaf) {
  return std::set<int>(iLeaf.elements.begin(), iLeaf.elements.end());
}

// Two clusters of 50 small triangles, x in [10.2, 10.8] and [60.2, 60.8],
// inside a root box whose x runs from 0 to 100: the root's cut is x = 11 (the
// boundary after bucket 10), with a leaf of 50 on each side.
std::vector<Corners> TwoClusters() {
  std::vector<Corners> triangles;
  for (int i = 0; i < 100; ++i) {
    // The first cluster starts at x = 10.2 and its last triangle at 10.2 + 0.005 * 49 = 10.445;
    // with i = 50 the second begins at 60.2. Each triangle is 0.1 wide, so none comes near x = 11.
    const double x = (i < 50 ? 10.2 : 60.2) + 0.005 * (i % 50);
    triangles.push_back(SmallTriangle(x, 0.01 * (i % 50), 0.0, 0.1));
  }
  return triangles;
}
const Tree::Box kClusterBox = MakeBox({0, 0, 0}, {100, 1, 1});

// --- Polygons ----------------------------------------------------------------

TEST(KVXPolyTriangleKDTree, PolygonStorageMovesToTheHeapAndKeepsItsPoints) {
  const KVXMathPoint c[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  Polygon polygon(7, c);
  EXPECT_EQ(polygon.GetCount(), 3u);
  EXPECT_EQ(polygon.GetCapacity(), 7u);
  // A separate record of every point given to the polygon, compared later to show that moving to
  // the heap and growing there lose or alter none.
  std::vector<std::array<double, 3>> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 8; ++i) {
    const std::array<double, 3> p = {0.1 * i, 0.2 * i, -0.3 * i};
    ASSERT_TRUE(polygon.AddPoint(p.data()));
    points.push_back(p);
    const std::uint32_t n = polygon.GetCount();
    EXPECT_EQ(polygon.IsOnHeap(), n >= 8);
    // Seven points fit inside the object. The eighth moves them to the heap with room for 9, and
    // the tenth makes room for 11, so the capacity grows by two at a time.
    EXPECT_EQ(polygon.GetCapacity(), n <= 7 ? 7u : n <= 9 ? 9u : 11u);
  }
  // The box is that of the first three points: growth keeps it.
  EXPECT_EQ(polygon.GetHigh()[0], 1.0);
  // The added points go down to z = -0.3 * 7 = -2.1, yet the low z stays 0. Code that needs the
  // true extent after AddPoint cannot read it from this box.
  EXPECT_EQ(polygon.GetLow()[2], 0.0);
  for (std::uint32_t i = 0; i < polygon.GetCount(); ++i)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(polygon.GetPoint(i)[a], points[i][a]);

  const Polygon copy(polygon);
  // A copy gets just the room its points need, here 11, and not a spare slot for further growth.
  EXPECT_EQ(copy.GetCapacity(), copy.GetCount());
  EXPECT_EQ(copy.GetTriangle(), 7);
  for (std::uint32_t i = 0; i < copy.GetCount(); ++i) EXPECT_EQ(copy.GetPoint(i)[1], points[i][1]);

  Polygon moved(std::move(polygon));
  EXPECT_EQ(moved.GetCount(), 11u);
  // The moved-from polygon is empty and back on its inline storage with room for 7, so the heap
  // block now has a single owner.
  EXPECT_EQ(polygon.GetCount(), 0u);
  EXPECT_FALSE(polygon.IsOnHeap());
  EXPECT_EQ(polygon.GetCapacity(), 7u);
  EXPECT_EQ(moved.GetPoint(10)[2], points[10][2]);
}

// Makes the comparison independent of the point the polygon starts with. Repeated points collapse
// in the set, which is why the tests also check GetCount.
std::set<std::array<double, 3>> PointSet(const Polygon& p) {
  std::set<std::array<double, 3>> s;
  for (std::uint32_t i = 0; i < p.GetCount(); ++i) s.insert({p.GetPoint(i)[0], p.GetPoint(i)[1], p.GetPoint(i)[2]});
  return s;
}

TEST(KVXPolyTriangleKDTree, ClippingAtAPlane) {
  const KVXMathPoint c[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  const Polygon triangle(1, c);
  const std::set<std::array<double, 3>> lowPart = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 2, 0}};
  Polygon copy;
  // The plane x = 1 crosses the bottom bar at (1, 0) and the slanted one at (1, 1). With false the
  // low side is kept: two corners and two crossings, four points. With true the high side is kept.
  ASSERT_TRUE(triangle.ClipCopy(0, 1.0, false, copy));
  EXPECT_EQ(copy.GetCount(), 4u);
  EXPECT_EQ(PointSet(copy), lowPart);
  // The copying clip computes the box of its result, so the high x drops from 2 to 1.
  EXPECT_EQ(copy.GetHigh()[0], 1.0);
  Polygon inPlace(triangle);
  ASSERT_TRUE(inPlace.ClipInPlace(0, 1.0, false));
  EXPECT_EQ(inPlace.GetCount(), 4u);
  EXPECT_EQ(PointSet(inPlace), lowPart);
  EXPECT_EQ(inPlace.GetHigh()[0], 2.0);  // not recomputed

  // Two points outside: the polygon shrinks to the corner and two crossings.
  ASSERT_TRUE(triangle.ClipCopy(0, 1.0, true, copy));
  EXPECT_EQ(PointSet(copy), (std::set<std::array<double, 3>>{{1, 0, 0}, {2, 0, 0}, {1, 1, 0}}));

  // A corner on the plane survives either clip; the copy does not repeat it.
  ASSERT_TRUE(triangle.ClipCopy(0, 2.0, false, copy));
  EXPECT_EQ(copy.GetCount(), 3u);
  // The plane x = 0 holds two corners, and both remain although the polygon has no area left. A
  // result of two points is therefore possible and is not an error.
  ASSERT_TRUE(triangle.ClipCopy(0, 0.0, false, copy));
  EXPECT_EQ(copy.GetCount(), 2u);
  EXPECT_EQ(PointSet(copy), (std::set<std::array<double, 3>>{{0, 0, 0}, {0, 2, 0}}));
  // With the plane below the whole triangle nothing is kept. The call still succeeds, so callers
  // have to look at the count to notice an empty result.
  ASSERT_TRUE(triangle.ClipCopy(0, -1.0, false, copy));
  EXPECT_EQ(copy.GetCount(), 0u);
}

TEST(KVXPolyTriangleKDTree, ClippingABar) {
  PolyTriangleKDTree::Segment bar{{{0, 0, 0}, {4, 2, 0}}};
  // The whole bar lies below x = 5, so clipping leaves its end where it was.
  const PolyTriangleKDTree::Segment kept = PolyTriangleKDTree::ClipBarCopy(bar, 0, 5.0, false);
  EXPECT_EQ(kept.p[1][0], 4.0);
  // From (0, 0) to (4, 2) the bar passes x = 2 at its middle, so the new start is (2, 1) and the
  // far end is unchanged.
  const PolyTriangleKDTree::Segment half = PolyTriangleKDTree::ClipBarCopy(bar, 0, 2.0, true);
  EXPECT_EQ(half.p[0][0], 2.0);
  EXPECT_EQ(half.p[0][1], 1.0);
  EXPECT_EQ(half.p[1][0], 4.0);
  PolyTriangleKDTree::ClipBar(bar, 1, 3.0, true);
  EXPECT_TRUE(bar.IsEmpty());
  std::uint64_t bits;
  // An emptied bar carries a marker in its last coordinate. As a double it is a NaN, which never
  // equals itself, so the bits are copied out and compared as an integer.
  std::memcpy(&bits, &bar.p[1][2], sizeof bits);
  EXPECT_EQ(bits, 0x7FF0000000000001ull);
}

// --- Building ------------------------------------------------------------------

TEST(KVXPolyTriangleKDTree, SmallOrInseparableSubtreesAreLeaves) {
  struct Case {
    const char* name;
    std::vector<Corners> triangles;
  };
  std::vector<Case> cases;
  {
    std::vector<Corners> t;
    // One triangle short of the 60, twice the minimum delta, at which a subtree can be split,
    // although these would be easy to separate.
    for (int i = 0; i < 59; ++i) t.push_back(SmallTriangle(i, 0, 0, 0.5));
    cases.push_back({"59 apart", t});
  }
  {
    // Every triangle spans the whole box: no boundary has any wholly on a side.
    std::vector<Corners> t;
    for (int i = 0; i < 500; ++i)
      t.push_back({KVXMathPoint(0, 0, 0.001 * i), KVXMathPoint(100, 1, 1), KVXMathPoint(0, 1, 1 - 0.001 * i)});
    cases.push_back({"500 overlapping", t});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    std::vector<Polygon> polygons = PolygonsOf(c.triangles);
    ASSERT_GE(tree.Build(BoxOf(c.triangles), polygons), 0);
    ASSERT_NE(tree.GetRoot(), nullptr);
    // Even a tree that is not split has a root node, with a leaf on each side. The smallest tree
    // is therefore one node and not a single leaf.
    EXPECT_EQ(kdtest::CountNodes(tree.GetRoot()), 1u);
    EXPECT_TRUE(tree.GetRoot()->IsLeaf(0) && tree.GetRoot()->IsLeaf(1));
  }
}

TEST(KVXPolyTriangleKDTree, BucketBoundaryBecomesTheCut) {
  Tree tree;
  std::vector<Polygon> polygons = PolygonsOf(TwoClusters());
  ASSERT_EQ(tree.Build(kClusterBox, polygons), KVX_S_OK);
  const Tree::Node* root = tree.GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->axis, 0);
  EXPECT_DOUBLE_EQ(root->cut, 11.0);
  ASSERT_TRUE(root->IsLeaf(0) && root->IsLeaf(1));
  EXPECT_EQ(root->child[0].leaf->count, 50u);
  EXPECT_EQ(root->child[1].leaf->count, 50u);
  // Slot order is the order of the polygons.
  for (std::uint32_t i = 0; i < 50; ++i) EXPECT_EQ(root->child[0].leaf->Slots()[i], static_cast<int>(i + 1));

  // A bar inside the low leaf gathers exactly that leaf.
  const KVXMathPoint bar[2] = {{2, 0.5, 0.5}, {5, 0.6, 0.5}};
  Tree::TriangleSet found;
  // The bar ends at x = 5 and the nearest triangle starts at 10.2, yet all 50 are returned with
  // distance 0: a query yields the whole content of the leaves it reaches.
  EXPECT_EQ(tree.GetTrianglesAroundBar(bar, 0.0, found), KVX_S_OK);
  std::set<int> low;
  for (int i = 1; i <= 50; ++i) low.insert(i);
  EXPECT_EQ(AsSet(found), low);
  // Widened past the cut, it reaches the other leaf too.
  Tree::TriangleSet wide;
  // The bar ends at 10.5, and the distance 0.6 carries it to 11.1, just past the cut at 11.
  const KVXMathPoint longBar[2] = {{2, 0.5, 0.5}, {10.5, 0.6, 0.5}};
  EXPECT_EQ(tree.GetTrianglesAroundBar(longBar, 0.6, wide), KVX_S_OK);
  EXPECT_EQ(wide.Size(), 100u);
}

TEST(KVXPolyTriangleKDTree, TrianglesOnOrAcrossTheCutAreFiledOnBothSides) {
  struct Case {
    const char* name;
    // Widens the triangle when it is compared with the cut. One ending at 10.9 reaches 11.1 with a
    // tolerance of 0.2 and goes to both sides; one starting at 11.3 reaches down only to 11.1 and
    // stays on the high side.
    double tolerance;
    Corners triangle;
    bool low, high;
  };
  const Case cases[] = {
      {"crossing", 0.0, {KVXMathPoint(10.5, 0, 0), KVXMathPoint(11.5, 0, 0), KVXMathPoint(10.5, 1, 0)}, true, true},
      {"highest point on the cut", 0.0, {KVXMathPoint(10, 0, 0), KVXMathPoint(11, 0, 0), KVXMathPoint(10, 1, 0)}, true, true},
      {"lowest point on the cut", 0.0, {KVXMathPoint(11, 0, 0), KVXMathPoint(12, 0, 0), KVXMathPoint(11, 1, 0)}, true, true},
      {"below", 0.0, {KVXMathPoint(10, 0, 0), KVXMathPoint(10.9, 0, 0), KVXMathPoint(10, 1, 0)}, true, false},
      {"below within tolerance", 0.2, {KVXMathPoint(10, 0, 0), KVXMathPoint(10.9, 0, 0), KVXMathPoint(10, 1, 0)}, true, true},
      {"above beyond tolerance", 0.2, {KVXMathPoint(11.3, 0, 0), KVXMathPoint(12, 0, 0), KVXMathPoint(11.3, 1, 0)}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    tree.SetTolerance(c.tolerance);
    std::vector<Polygon> polygons = PolygonsOf(TwoClusters());
    ASSERT_EQ(tree.Build(kClusterBox, polygons), KVX_S_OK);
    ASSERT_DOUBLE_EQ(tree.GetRoot()->cut, 11.0);
    const KVXMathPoint corners[3] = {c.triangle[0], c.triangle[1], c.triangle[2]};
    // The number 500 is free, as the clusters use 1 to 100, so finding it in a leaf can only be
    // due to this call.
    ASSERT_EQ(tree.AddTriangle(500, corners), KVX_S_OK);
    const Tree::Node* root = tree.GetRoot();
    for (int side = 0; side < 2; ++side) {
      const Tree::Leaf* leaf = root->child[side].leaf;
      const bool there = std::find(leaf->Slots(), leaf->Slots() + leaf->count, 500) != leaf->Slots() + leaf->count;
      EXPECT_EQ(there, side == 0 ? c.low : c.high) << side;
      // Only a leaf that received the triangle is marked. The flags are clear after Build, so a
      // set one comes from the addition.
      EXPECT_EQ(root->touched[side] != 0, there) << side;
    }
    EXPECT_EQ(tree.RemoveTriangle(500, corners), KVX_S_OK);
    // The first removal took the triangle out of every leaf it was filed in, so the second finds
    // none and fails.
    EXPECT_EQ(tree.RemoveTriangle(500, corners), KVX_E_FAIL);
  }
}

TEST(KVXPolyTriangleKDTree, ZeroExtentOffersNoCut) {
  // Triangles in the plane x = 5: no node may cut along x.
  std::vector<Corners> triangles;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 10; ++j)
      triangles.push_back({KVXMathPoint(5, i, j), KVXMathPoint(5, i + 1, j), KVXMathPoint(5, i, j + 1)});
  Tree tree;
  std::vector<Polygon> polygons = PolygonsOf(triangles);
  ASSERT_GE(tree.Build(BoxOf(triangles), polygons), 0);
  // Makes sure that the 400 triangles really are split several times, otherwise the axis check
  // below would prove little.
  EXPECT_GT(kdtest::CountNodes(tree.GetRoot()), 3u);
  std::vector<const Tree::Node*> stack = {tree.GetRoot()};
  while (!stack.empty()) {
    const Tree::Node* n = stack.back();
    stack.pop_back();
    EXPECT_NE(n->axis, 0);
    // Only a side that is not a leaf holds a node pointer, so IsLeaf must be asked before
    // child[s].node is read.
    for (int s = 0; s < 2; ++s)
      if (!n->IsLeaf(s)) stack.push_back(n->child[s].node);
  }
}

TEST(KVXPolyTriangleKDTree, EditsWithoutARootAnswerOne) {
  Tree tree;
  const KVXMathPoint c[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  Tree::TriangleSet found;
  // Before Build there is nowhere to file a triangle. The edits and the query answer KVX_S_FALSE,
  // which is not an error, and do nothing.
  EXPECT_EQ(tree.AddTriangle(1, c), KVX_S_FALSE);
  EXPECT_EQ(tree.RemoveTriangle(1, c), KVX_S_FALSE);
  EXPECT_EQ(tree.GetTrianglesAroundTriangle(c, 1.0, found), KVX_S_FALSE);
  // An empty build still gives a root, so that later triangles are filed.
  std::vector<Polygon> none;
  ASSERT_GE(tree.Build(MakeBox({0, 0, 0}, {1, 1, 1}), none), 0);
  ASSERT_NE(tree.GetRoot(), nullptr);
  EXPECT_EQ(tree.AddTriangle(1, c), KVX_S_OK);
  // Filed on both sides of the root's cut x = 0: the second leaf finds it again.
  EXPECT_EQ(tree.GetTrianglesAroundTriangle(c, 0.0, found), KVX_S_FALSE);
  EXPECT_EQ(AsSet(found), std::set<int>{1});
  // The tree already has a root, so building again is refused, even though the first build was
  // empty.
  EXPECT_EQ(tree.Build(MakeBox({0, 0, 0}, {1, 1, 1}), none), KVX_E_FAIL);
}

// --- Updates -------------------------------------------------------------------

struct SphereTree {
  // The original corners are kept because removing or moving a triangle needs the shape it was
  // filed under.
  std::vector<Corners> triangles;
  Tree::Box box;
  Tree tree;
  explicit SphereTree(unsigned int iWorkers = 1, int iLevel = 3) {
    kvxtest::MeshPtr mesh = kvxtest::Icosphere(iLevel);
    triangles = TrianglesOf(*mesh);
    box = BoxOf(triangles);
    tree.SetNumberOfWorkers(iWorkers);
    std::vector<Polygon> polygons = PolygonsOf(triangles);
    // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_GE(tree.Build(box, polygons), 0);
  }
};

// One set for each leaf in the order of the walk. Two such lists can be compared by position only
// if both trees have the same nodes and cuts.
std::vector<std::set<int>> LeafSets(const Tree& iTree, const Tree::Box& iBox) {
  std::vector<std::set<int>> sets;
  for (const kdtest::LeafView& leaf : kdtest::Leaves(iTree.GetRoot(), ToBox(iBox))) sets.push_back(LeafSet(leaf));
  return sets;
}

TEST(KVXPolyTriangleKDTree, UpdateTouchesOnlyTheLeavesThatDiffer) {
  SphereTree s;
  const std::string before = kdtest::Describe(s.tree.GetRoot());
  const int t = 17;
  const KVXMathPoint old[3] = {s.triangles[t - 1][0], s.triangles[t - 1][1], s.triangles[t - 1][2]};
  // Moving a triangle onto its own shape must change neither the slots nor any touched flag.
  ASSERT_EQ(s.tree.UpdateTriangle(t, old, old), KVX_S_OK);
  EXPECT_EQ(kdtest::Describe(s.tree.GetRoot()), before);
  for (const kdtest::LeafView& leaf : kdtest::Leaves(s.tree.GetRoot(), ToBox(s.box)))
    EXPECT_FALSE(leaf.parent->touched[leaf.side]);

  // A move into neighbouring leaves: the leaf sets equal those of a removal
  // followed by an insertion, and only leaves entered are touched.
  KVXMathPoint moved[3];
  for (int k = 0; k < 3; ++k) moved[k] = old[k] + KVXMathVector(0.3, -0.2, 0.1);
  // Built from the same mesh in the same way, so its leaves correspond one to one with those of s.
  // It takes the longer route of removing and adding.
  SphereTree reference;
  ASSERT_EQ(reference.tree.RemoveTriangle(t, old), KVX_S_OK);
  ASSERT_EQ(reference.tree.AddTriangle(t, moved), KVX_S_OK);
  const std::vector<std::set<int>> leavesBefore = LeafSets(s.tree, s.box);
  ASSERT_EQ(s.tree.UpdateTriangle(t, old, moved), KVX_S_OK);
  const std::vector<std::set<int>> leavesAfter = LeafSets(s.tree, s.box);
  EXPECT_EQ(leavesAfter, LeafSets(reference.tree, reference.box));
  const std::vector<kdtest::LeafView> views = kdtest::Leaves(s.tree.GetRoot(), ToBox(s.box));
  int changed = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    // True only for a leaf that did not hold t before and does now. A leaf that t has left counts
    // as changed but must not be marked as touched.
    const bool entered = !leavesBefore[i].count(t) && leavesAfter[i].count(t);
    changed += leavesBefore[i] != leavesAfter[i];
    EXPECT_EQ(views[i].parent->touched[views[i].side] != 0, entered) << i;
  }
  EXPECT_GT(changed, 0);
  // A small move must stay local: fewer than a quarter of the leaves may differ.
  EXPECT_LT(changed, static_cast<int>(views.size()) / 4);
  // The old shape is gone: removing under it now fails.
  EXPECT_EQ(s.tree.RemoveTriangle(t, old), KVX_E_FAIL);
  EXPECT_EQ(s.tree.RemoveTriangle(t, moved), KVX_S_OK);
}

// --- Queries against brute force ------------------------------------------------

class TriangleTreeQueriesParallel : public ::testing::TestWithParam<unsigned int> {};

TEST_P(TriangleTreeQueriesParallel, FindEveryTriangleNearTheQuery) {
  const unsigned int workers = GetParam();
  struct Fixture {
    const char* name;
    kvxtest::MeshPtr mesh;
  };
  Fixture fixtures[] = {{"icosphere", kvxtest::Icosphere(4)},
                        {"torus", kvxtest::Torus(60, 24)},
                        {"box", kvxtest::Box(12, 7, 3, {0, 0, 0}, {3, 1, 0.25})},
                        {"grid", kvxtest::Grid(30)}};
  std::mt19937 rng(7);
  for (Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::vector<Corners> triangles = TrianglesOf(*f.mesh);
    const Tree::Box box = BoxOf(triangles);
    for (double tolerance : {0.0, 0.01}) {
      Tree tree, serial;
      tree.SetNumberOfWorkers(workers);
      tree.SetTolerance(tolerance);
      serial.SetTolerance(tolerance);
      // Build takes its list by non-const reference, so each tree gets its own and cannot be
      // affected by what the other build did to it.
      std::vector<Polygon> polygons = PolygonsOf(triangles), copy = PolygonsOf(triangles);
      ASSERT_GE(tree.Build(box, polygons), 0);
      ASSERT_GE(serial.Build(box, copy), 0);
      // Deterministic whatever the number of workers.
      EXPECT_EQ(kdtest::Describe(tree.GetRoot()), kdtest::Describe(serial.GetRoot()));
      EXPECT_GT(kdtest::CountNodes(tree.GetRoot()), 3u);

      // Each leaf holds only triangles whose box reaches it.
      std::set<int> filed;
      for (const kdtest::LeafView& leaf : kdtest::Leaves(tree.GetRoot(), ToBox(box))) {
        for (int t : leaf.elements) {
          filed.insert(t);
          const Corners& c = triangles[static_cast<std::size_t>(t - 1)];
          for (int a = 0; a < 3; ++a) {
            EXPECT_LE(std::min({c[0][a], c[1][a], c[2][a]}), leaf.box[1][a] + tolerance + 1e-12);
            EXPECT_GE(std::max({c[0][a], c[1][a], c[2][a]}), leaf.box[0][a] - tolerance - 1e-12);
          }
        }
      }
      // The leaf check above would also pass if triangles had been lost, so this makes sure that
      // each is filed at least once.
      EXPECT_EQ(filed.size(), triangles.size());

      std::uniform_real_distribution<double> u(0.0, 1.0);
      for (int q = 0; q < 60; ++q) {
        KVXMathPoint corners[3];
        for (KVXMathPoint& p : corners)
          for (int a = 0; a < 3; ++a)
            p[a] = box.corner[0][a] + (box.corner[1][a] - box.corner[0][a]) * (0.3 + 0.4 * u(rng));
        const double distance = q % 3 == 0 ? 0.0 : 0.1 * u(rng);
        Tree::TriangleSet found, foundBar;
        ASSERT_GE(tree.GetTrianglesAroundTriangle(corners, distance, found), 0);
        // Reads just the first two corners, so the bar is the triangle's first side.
        ASSERT_GE(tree.GetTrianglesAroundBar(corners, distance, foundBar), 0);
        // Sample points of the query; a triangle whose box comes within the
        // distance of one of them that lies inside the triangle's box
        // neighbourhood must be a candidate.
        std::vector<std::array<double, 3>> onTriangle, onBar;
        // Steps of one eighth along two sides, with i + j <= 8 to stay inside the triangle, give
        // 45 points. The nine with j = 0 lie on the bar from the first corner to the second.
        for (int i = 0; i <= 8; ++i)
          for (int j = 0; i + j <= 8; ++j) {
            std::array<double, 3> p;
            for (int a = 0; a < 3; ++a)
              p[a] = corners[0][a] + (corners[1][a] - corners[0][a]) * i / 8.0 + (corners[2][a] - corners[0][a]) * j / 8.0;
            onTriangle.push_back(p);
            if (j == 0) onBar.push_back(p);
          }
        const std::set<int> got = AsSet(found), gotBar = AsSet(foundBar);
        for (std::size_t t = 0; t < triangles.size(); ++t) {
          const Corners& c = triangles[t];
          // A corner of the triangle within the distance (L-infinity) of a
          // sample: the triangle reaches every leaf that the sample's box does.
          bool near = false, nearBar = false;
          for (const KVXMathPoint& corner : c) {
            for (const auto& p : onTriangle) {
              double d = 0;
              // The largest difference along any one axis, which matches boxes widened by the
              // distance along each axis.
              for (int a = 0; a < 3; ++a) d = std::max(d, std::abs(corner[a] - p[a]));
              if (d <= distance) near = true;
            }
            for (const auto& p : onBar) {
              double d = 0;
              for (int a = 0; a < 3; ++a) d = std::max(d, std::abs(corner[a] - p[a]));
              if (d <= distance) nearBar = true;
            }
          }
          // The check goes one way. A triangle with a corner this near must be found, but extra
          // candidates are allowed, as leaves are returned whole.
          if (near) {
            EXPECT_TRUE(got.count(static_cast<int>(t + 1))) << "triangle query misses " << t + 1;
          }
          if (nearBar) {
            EXPECT_TRUE(gotBar.count(static_cast<int>(t + 1))) << "bar query misses " << t + 1;
          }
        }
        // Candidates come from the leaves near the query, not from the whole mesh.
        if (distance == 0.0) {
          EXPECT_LT(gotBar.size(), triangles.size());
        }
      }
      // A triangle of the mesh is found from its own corners.
      for (std::size_t t = 0; t < triangles.size(); t += 7) {
        const KVXMathPoint c[3] = {triangles[t][0], triangles[t][1], triangles[t][2]};
        Tree::TriangleSet found;
        ASSERT_GE(tree.GetTrianglesAroundTriangle(c, 0.0, found), 0);
        EXPECT_TRUE(found.Contains(static_cast<int>(t + 1)));
      }
    }
  }
}

// Runs the whole test once for each number of workers, which GetParam returns. Without this line
// the TEST_P body would not run at all.
INSTANTIATE_TEST_SUITE_P(Workers, TriangleTreeQueriesParallel, ::testing::Values(1u, 4u));

}  // namespace
