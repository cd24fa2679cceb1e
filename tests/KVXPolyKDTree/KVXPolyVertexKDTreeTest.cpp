#include "KVXPolyVertexKDTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KVXKDTreeTestUtils.h"
#include "internal/KVXPolySameOrderSort.h"

namespace {

using Tree = KVXPolyVertexKDTree<int>;
using Point = Tree::PointTraverser;

// n points with distinct x = 0, 1, ... (shuffled) and y, z spread far less.
std::vector<Point> AlongX(int n, unsigned seed = 3) {
  std::vector<Point> points;
  for (int i = 0; i < n; ++i) points.push_back({i + 1, {double(i), 0.01 * (i % 3), 0.02 * (i % 2)}});
  std::shuffle(points.begin(), points.end(), std::mt19937(seed));
  return points;
}

std::uint32_t Count(const Tree::Node* n, int side) { return n->child[side].leaf->count; }

// Root and one level below for subtrees of 30 and 31 points.
TEST(KVXPolyVertexKDTree, MedianSplits) {
  struct Case {
    int n;
    double rootCut;
    std::uint32_t low, high;  // points on each side of the root
    int lowSplits;            // -1: the low child is a leaf; else its low count
  };
  const Case cases[] = {
      {30, 16, 16, 14, -1},  // the 17th smallest x, leaves of 16 and 14
      {59, 30, 30, 29, -1},  // a subtree of 30 stays one leaf
      {60, 31, 31, 29, 16},  // a subtree of 31 splits 16 / 15 at its 17th smallest
      {2, 1, 1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Tree tree;
    std::vector<Point> points = AlongX(c.n);
    ASSERT_EQ(tree.Build(points), KVX_S_OK);
    EXPECT_TRUE(points.empty());
    const Tree::Node* root = tree.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->axis, 0);
    EXPECT_EQ(root->cut, c.rootCut);
    ASSERT_TRUE(root->IsLeaf(1));
    EXPECT_EQ(Count(root, 1), c.high);
    if (c.lowSplits < 0) {
      ASSERT_TRUE(root->IsLeaf(0));
      EXPECT_EQ(Count(root, 0), c.low);
    } else {
      ASSERT_FALSE(root->IsLeaf(0));
      const Tree::Node* low = root->child[0].node;
      EXPECT_EQ(low->cut, double(c.lowSplits));
      EXPECT_EQ(Count(low, 0), std::uint32_t(c.lowSplits));
      EXPECT_EQ(Count(low, 1), c.low - std::uint32_t(c.lowSplits));
    }
  }
}

TEST(KVXPolyVertexKDTree, SharedPositionsStayInOneLeaf) {
  for (int n : {31, 500}) {
    SCOPED_TRACE(n);
    std::vector<Point> points;
    for (int i = 0; i < n; ++i) points.push_back({i + 1, {1.5, -2.0, 4.0}});
    Tree tree;
    ASSERT_EQ(tree.Build(points), KVX_S_OK);
    const Tree::Node* root = tree.GetRoot();
    ASSERT_TRUE(root->IsLeaf(0) && root->IsLeaf(1));
    EXPECT_EQ(Count(root, 0), 0u);
    EXPECT_EQ(Count(root, 1), std::uint32_t(n));
  }
  // A run of equal coordinates is never cut: 45 points at x = 0 and 35 apart
  // give a low side of 45, which stays one leaf.
  std::vector<Point> points;
  for (int i = 0; i < 80; ++i) points.push_back({i + 1, {i < 45 ? 0.0 : double(i), 0, 0}});
  Tree tree;
  ASSERT_EQ(tree.Build(points), KVX_S_OK);
  EXPECT_EQ(tree.GetRoot()->cut, 45.0);
  ASSERT_TRUE(tree.GetRoot()->IsLeaf(0));
  EXPECT_EQ(Count(tree.GetRoot(), 0), 45u);
}

TEST(KVXPolyVertexKDTree, EditsFollowTheDescent) {
  Tree tree;
  std::vector<Point> points = AlongX(30);
  ASSERT_EQ(tree.Build(points), KVX_S_OK);
  const Tree::Node* root = tree.GetRoot();
  // On the cut: the high side.
  ASSERT_EQ(tree.AddVertex(100, KVXMathPoint(16, 5, 5)), KVX_S_OK);
  EXPECT_EQ(Count(root, 1), 15u);
  EXPECT_TRUE(root->touched[1]);
  EXPECT_FALSE(root->touched[0]);
  EXPECT_EQ(tree.RemoveVertex(100, KVXMathPoint(15.9, 5, 5)), KVX_E_FAIL);
  EXPECT_EQ(tree.ReplaceVertex(100, 101, KVXMathPoint(16, 0, 0)), KVX_S_OK);
  EXPECT_EQ(tree.RemoveVertex(100, KVXMathPoint(16, 0, 0)), KVX_E_FAIL);
  EXPECT_EQ(tree.RemoveVertex(101, KVXMathPoint(17, 0, 0)), KVX_S_OK);
  EXPECT_EQ(Count(root, 1), 14u);
  Tree empty;
  EXPECT_EQ(empty.AddVertex(1, KVXMathPoint()), KVX_S_FALSE);
  EXPECT_EQ(empty.RemoveVertex(1, KVXMathPoint()), KVX_S_FALSE);
}

TEST(KVXPolyVertexKDTree, EmptyBuildStillFilesLaterVertices) {
  Tree tree;
  std::vector<Point> none;
  ASSERT_EQ(tree.Build(none), KVX_S_OK);
  ASSERT_NE(tree.GetRoot(), nullptr);
  EXPECT_EQ(tree.AddVertex(1, KVXMathPoint(-1, 0, 0)), KVX_S_OK);
  EXPECT_EQ(tree.AddVertex(2, KVXMathPoint(1, 0, 0)), KVX_S_OK);
  EXPECT_EQ(Count(tree.GetRoot(), 0), 1u);
  EXPECT_EQ(Count(tree.GetRoot(), 1), 1u);
  EXPECT_EQ(tree.Build(none), KVX_E_FAIL);
}

// The same tree whatever the number of workers; every point in exactly one
// leaf, and each leaf within the cuts above it.
TEST(KVXPolyVertexKDTreeParallel, DeterministicAcrossWorkers) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<Point> points;
  for (int i = 0; i < 20000; ++i) points.push_back({i + 1, {u(rng), 0.5 * u(rng), std::round(4 * u(rng))}});
  std::string reference;
  for (unsigned int workers : {1u, 2u, 4u, 8u}) {
    SCOPED_TRACE(workers);
    Tree tree;
    tree.SetNumberOfWorkers(workers);
    std::vector<Point> copy = points;
    ASSERT_EQ(tree.Build(copy), KVX_S_OK);
    const std::string description = kdtest::Describe(tree.GetRoot());
    if (workers == 1) reference = description;
    EXPECT_EQ(description, reference);
    std::vector<int> seen;
    const kdtest::Box all = {{{-1e9, -1e9, -1e9}, {1e9, 1e9, 1e9}}};
    for (const kdtest::LeafView& leaf : kdtest::Leaves(tree.GetRoot(), all)) {
      EXPECT_LE(leaf.elements.size(), 30u);
      for (int v : leaf.elements) {
        seen.push_back(v);
        const Point& p = points[static_cast<std::size_t>(v - 1)];
        for (int a = 0; a < 3; ++a) {
          EXPECT_GE(p.position[a], leaf.box[0][a]);
          if (leaf.box[1][a] < 1e9) {
            EXPECT_LT(p.position[a], leaf.box[1][a]);
          }
        }
      }
    }
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), points.size());
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<int>(i + 1));
  }
}

// The build as it first was, std::sort with the coordinate comparator at every
// node: the tree the build must give.
struct ReferenceBuild {
  unsigned int leafMax;
  static int Axis(const Point* p, std::size_t n) {
    if (n == 0) return 0;
    double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i)
      for (int a = 0; a < 3; ++a) {
        sum[a] += p[i].position[a];
        squares[a] += p[i].position[a] * p[i].position[a];
      }
    double var[3];
    for (int a = 0; a < 3; ++a) var[a] = squares[a] / double(n) - (sum[a] / double(n)) * (sum[a] / double(n));
    if (var[0] > var[1]) return var[0] > var[2] ? 0 : 2;
    return var[1] > var[2] ? 1 : 2;
  }
  static std::size_t Cut(Point* p, std::size_t n, int axis) {
    std::sort(p, p + n, [axis](const Point& a, const Point& b) { return a.position[axis] < b.position[axis]; });
    const std::size_t half = n / 2;
    std::size_t taken = 0;
    while (taken <= half && taken < n) {
      std::size_t end = taken + 1;
      while (end < n && p[end].position[axis] == p[taken].position[axis]) ++end;
      if (end == n) return taken;
      taken = end;
    }
    return taken;
  }
  void Leaf(Tree::Node& parent, int side, const Point* p, std::size_t n) const {
    Tree::Leaf* leaf = Tree::NewLeaf(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) leaf->Slots()[i] = p[i].vertex;
    leaf->count = static_cast<std::uint32_t>(n);
    parent.child[side].leaf = leaf;
    parent.childIsLeaf[side] = 1;
  }
  Tree::Node* Node(Point* p, std::size_t n, std::size_t split, int axis) const {
    auto* node = new Tree::Node(static_cast<std::uint8_t>(axis), split < n ? p[split].position[axis] : 0.0);
    Child(*node, 0, p, split);
    Child(*node, 1, p + split, n - split);
    return node;
  }
  void Child(Tree::Node& parent, int side, Point* p, std::size_t n) const {
    if (n <= leafMax) return Leaf(parent, side, p, n);
    const int axis = Axis(p, n);
    const std::size_t split = Cut(p, n, axis);
    if (split == 0) return Leaf(parent, side, p, n);
    parent.child[side].node = Node(p, n, split, axis);
    parent.childIsLeaf[side] = 0;
  }
  std::string Describe(std::vector<Point> points) const {
    const int axis = Axis(points.data(), points.size());
    const std::size_t split = points.empty() ? 0 : Cut(points.data(), points.size(), axis);
    Tree::Node* root = Node(points.data(), points.size(), split, axis);
    const std::string description = kdtest::Describe(root);
    Tree::FreeSubtree(root);
    return description;
  }
};

// The build sorts each node's points its own way where that cannot change
// the order: the same nodes and slot orders as the reference build, on points
// with distinct coordinates, with many equal ones, with -0 beside +0, already
// in order, and with NaN.
TEST(KVXPolyVertexKDTreeParallel, SameTreeAsSortingEveryNode) {
  struct Case {
    const char* name;
    int n;
    // Coordinate a of point i, from a uniform draw in [0, 1).
    double (*coordinate)(int i, int a, double u);
  };
  const Case cases[] = {
      {"distinct", 6000, [](int, int, double u) { return u; }},
      {"few values along x and z", 6000,
       [](int, int a, double u) { return a == 1 ? u : std::floor(8 * u) * (a == 0 ? 1.0 : 0.3); }},
      {"grid in x y, distinct z", 6400,
       [](int i, int a, double u) { return a == 0   ? double(i % 80)
                                           : a == 1 ? double(i / 80)
                                                    : 0.1 * u; }},
      {"half tied, half distinct", 6000, [](int i, int, double u) { return i % 2 ? u : std::floor(16 * u) / 16; }},
      {"signed zeros", 3000,
       [](int i, int a, double u) {
         return a == 0 ? (i % 3 == 0 ? 0.0 : i % 3 == 1 ? -0.0 : u - 0.5) : u;
       }},
      {"in order along x", 5000, [](int i, int a, double u) { return a == 0 ? double(i) : 0.001 * u; }},
      {"with NaN", 3000,
       [](int i, int a, double u) { return a == 1 && i % 97 == 0 ? std::numeric_limits<double>::quiet_NaN() : u; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Point> points;
    for (int i = 0; i < c.n; ++i) {
      Point p{i + 1, {}};
      for (int a = 0; a < 3; ++a) p.position[a] = c.coordinate(i, a, u(rng));
      points.push_back(p);
    }
    std::shuffle(points.begin(), points.end(), rng);
    for (unsigned int leaf : {1u, 4u, 30u}) {
      SCOPED_TRACE(leaf);
      const std::string expected = ReferenceBuild{leaf}.Describe(points);
      for (unsigned int workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        Tree tree;
        tree.SetMaxNumberOfVerticesInLeaf(leaf);
        tree.SetNumberOfWorkers(workers);
        std::vector<Point> copy = points;
        ASSERT_EQ(tree.Build(copy), KVX_S_OK);
        EXPECT_TRUE(kdtest::Describe(tree.GetRoot()) == expected);
      }
    }
  }
}

// The sort of the build's proxies leaves elements where std::sort does, the
// order of equal keys included: few and many distinct keys, runs already in
// order or reversed, sizes about the insertion sort's threshold and the
// partition's blocks.
TEST(KVXPolySameOrderSort, OrderOfStdSort) {
  struct Element {
    int key;
    int id;
  };
  const auto byKey = [](const Element& e) { return e.key; };
  std::mt19937 rng(23);
  for (const int n : {0, 1, 2, 15, 16, 17, 63, 64, 65, 129, 1000, 4097, 70000}) {
    for (const int distinct : {1, 2, 7, 1000, 1 << 30}) {
      for (const int layout : {0, 1, 2, 3}) {  // random, increasing, decreasing, up then down
        SCOPED_TRACE(testing::Message() << n << " elements, " << distinct << " keys, layout " << layout);
        std::vector<Element> elements;
        for (int i = 0; i < n; ++i) elements.push_back({static_cast<int>(rng() % unsigned(distinct)), i});
        if (layout == 1) std::sort(elements.begin(), elements.end(), [](auto& a, auto& b) { return a.key < b.key; });
        if (layout == 2) std::sort(elements.begin(), elements.end(), [](auto& a, auto& b) { return a.key > b.key; });
        if (layout == 3) {
          std::sort(elements.begin(), elements.begin() + n / 2, [](auto& a, auto& b) { return a.key < b.key; });
          std::sort(elements.begin() + n / 2, elements.end(), [](auto& a, auto& b) { return a.key > b.key; });
        }
        std::vector<Element> expected = elements;
        std::sort(expected.begin(), expected.end(), [](const Element& a, const Element& b) { return a.key < b.key; });
        KVXPolySameOrder::SortLikeStdSort(elements.data(), elements.size(), byKey);
        bool same = true;
        for (int i = 0; i < n && same; ++i) same = elements[i].id == expected[i].id;
        EXPECT_TRUE(same);
      }
    }
  }
}

}  // namespace
