#include "KVXPolyVertexKDTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "KVXKDTreeTestUtils.h"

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

}  // namespace
