#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KVXPolyOctreeTestTools.h"
#include "KVXPolySPOctreeIterator.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;
using octreetest::CollectLeaves;
using P = KVXMathPoint;
using Pair = std::pair<int, int>;

const KVXMathBox kBox(P(-2, -2, -2), P(2, 2, 2));

struct Tree {
  MeshPtr mesh;
  KVXPolySPOctreePartition partition;
  Tree(MeshPtr iMesh, int iMaxDepth, const KVXMathBox& iBox = kBox) : mesh(std::move(iMesh)), partition(iBox) {
    partition.SetMaximumDepth(iMaxDepth);
    partition.SetMesh(mesh.get());
  }
};

// Octree cells nest or are disjoint; the pairs are those of triangles listed
// by two leaves, one of either tree, whose cubes nest.
std::set<Pair> ExpectedPairs(const KVXPolySPOctreePartition& iFirst, const KVXPolySPOctreePartition& iSecond) {
  std::set<Pair> pairs;
  const auto first = CollectLeaves(iFirst), second = CollectLeaves(iSecond);
  for (const auto& a : first)
    for (const auto& b : second) {
      const std::size_t n = std::min(a.path.size(), b.path.size());
      if (a.path.compare(0, n, b.path, 0, n) != 0) continue;
      for (int s : a.triangles)
        for (int t : b.triangles) pairs.insert({s, t});
    }
  return pairs;
}

std::vector<Pair> Walk(KVXPolySPOctreeIterator& ioIterator) {
  std::vector<Pair> pairs;
  int a = -1, b = -1;
  while (ioIterator.NextTrianglePair(a, b)) pairs.push_back({a, b});
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  return pairs;
}

TEST(KVXPolySPOctreeIterator, PairsOfOverlappingCellsEachOnce) {
  struct Case {
    const char* name;
    MeshPtr first, second;
    int firstDepth, secondDepth;
  };
  Case cases[] = {
      {"a mesh with itself", kvxtest::Icosphere(3), kvxtest::Icosphere(3), 6, 6},
      {"shallow against deep", kvxtest::Icosphere(3), kvxtest::Icosphere(3, 1.2), 1, 7},
      {"deep against shallow", kvxtest::Icosphere(3, 1.2), kvxtest::Icosphere(3), 7, 2},
      {"large coplanar triangles", kvxtest::Box(3, 2, 2, P(-1, -1, -1), P(1, 1, 1)),
       kvxtest::Box(2, 3, 1, P(-0.5, -1.5, -0.5), P(1.5, 0.5, 0.5)), 5, 4},
      {"sphere and torus", kvxtest::Icosphere(2), kvxtest::Torus(16, 8), 6, 5},
      {"disjoint", kvxtest::Cube(P(-1.9, -1.9, -1.9), P(-1, -1, -1)), kvxtest::Cube(P(1, 1, 1), P(1.9, 1.9, 1.9)), 7, 7},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Index gaps in the first mesh: triangle numbers are not positions.
    Tree first(kvxtest::WithIndexGaps(*c.first), c.firstDepth), second(std::move(c.second), c.secondDepth);
    ASSERT_GT(first.partition.GetNbTriangles(), 0);
    KVXPolySPOctreeIterator iterator(&first.partition, &second.partition);
    ASSERT_EQ(iterator.Reset(), KVX_S_OK);
    const std::vector<Pair> pairs = Walk(iterator);
    const std::set<Pair> unique(pairs.begin(), pairs.end());
    EXPECT_EQ(unique.size(), pairs.size()) << "a pair came twice";
    EXPECT_EQ(unique, ExpectedPairs(first.partition, second.partition));
    EXPECT_EQ(iterator.GetWalkStatus(), KVX_S_OK);
    // The walk starts again from the same first pair.
    ASSERT_EQ(iterator.Reset(), KVX_S_OK);
    EXPECT_EQ(Walk(iterator), pairs);
  }
}

TEST(KVXPolySPOctreeIterator, SelfPairsComeInBothOrders) {
  Tree tree(kvxtest::Icosphere(2), 6);
  KVXPolySPOctreeIterator iterator(&tree.partition, &tree.partition);
  ASSERT_EQ(iterator.Reset(), KVX_S_OK);
  const std::vector<Pair> pairs = Walk(iterator);
  const std::set<Pair> unique(pairs.begin(), pairs.end());
  EXPECT_EQ(unique.size(), pairs.size());
  for (int t = 1; t <= tree.mesh->GetMaxTriangleIndex(); ++t) EXPECT_TRUE(unique.count({t, t})) << t;
  for (const Pair& p : unique) EXPECT_TRUE(unique.count({p.second, p.first})) << p.first << " " << p.second;
}

// Within a cube the first tree's triangles make the outer loop, ascending.
TEST(KVXPolySPOctreeIterator, OrderWithinACube) {
  MeshPtr mesh = kvxtest::MakeMesh({P(0.1, 0.1, 0.1), P(0.2, 0.1, 0.1), P(0.1, 0.2, 0.1), P(0.15, 0.15, 0.1),
                                    P(1.9, 1.9, 1.9)},
                                   {{1, 2, 3}, {2, 4, 3}, {1, 2, 4}});
  KVXPolySPOctreePartition a(kBox), b(kBox);
  ASSERT_EQ(a.SetMesh(mesh.get()), KVX_S_OK);
  ASSERT_EQ(b.SetMesh(mesh.get()), KVX_S_OK);
  KVXPolySPOctreeIterator iterator(&a, &b);
  ASSERT_EQ(iterator.Reset(), KVX_S_OK);
  const std::vector<Pair> expected = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}};
  EXPECT_EQ(Walk(iterator), expected);
}

// Two distinct meshes: triangle 1 of the first meets triangle 2 of the
// second and triangle 2 of the first meets triangle 1 of the second, each in
// several cells. Recording pairs without their order used to drop the second
// of these once the first was out.
TEST(KVXPolySPOctreeIterator, CrossedPairsOfTwoMeshesBothCome) {
  // Each triangle spans the shared face x = mid of the root's children, so
  // it stands in two leaves.
  const double mid = 0.0;
  MeshPtr one = kvxtest::MakeMesh({P(mid - 0.3, 0.5, 0.5), P(mid + 0.3, 0.5, 0.5), P(mid, 0.7, 0.5),
                                   P(mid - 0.3, -0.5, -0.5), P(mid + 0.3, -0.5, -0.5), P(mid, -0.7, -0.5)},
                                  {{1, 2, 3}, {4, 5, 6}});
  MeshPtr two = kvxtest::MakeMesh({P(mid - 0.3, -0.5, -0.6), P(mid + 0.3, -0.5, -0.6), P(mid, -0.7, -0.6),
                                   P(mid - 0.3, 0.5, 0.6), P(mid + 0.3, 0.5, 0.6), P(mid, 0.7, 0.6)},
                                  {{1, 2, 3}, {4, 5, 6}});
  const KVXMathBox box(P(-1, -1, -1), P(1, 1, 1));
  KVXPolySPOctreePartition a(box), b(box);
  a.SetMaximumDepth(1);
  b.SetMaximumDepth(1);
  ASSERT_EQ(a.SetMesh(one.get()), KVX_S_OK);
  ASSERT_EQ(b.SetMesh(two.get()), KVX_S_OK);
  ASSERT_EQ(CollectLeaves(a).size(), 4u);
  KVXPolySPOctreeIterator iterator(&a, &b);
  ASSERT_EQ(iterator.Reset(), KVX_S_OK);
  const std::vector<Pair> pairs = Walk(iterator);
  const std::set<Pair> unique(pairs.begin(), pairs.end());
  EXPECT_EQ(unique, (std::set<Pair>{{1, 2}, {2, 1}}));
  EXPECT_EQ(pairs.size(), 2u);
}

TEST(KVXPolySPOctreeIterator, RefusalsAndEmptyWalks) {
  Tree tree(kvxtest::Icosphere(1), 5);
  Tree other(kvxtest::Icosphere(1), 5, KVXMathBox(P(-2, -2, -2), P(2, 2, 2.5)));
  {
    KVXPolySPOctreeIterator differentBoxes(&tree.partition, &other.partition);
    EXPECT_EQ(differentBoxes.Reset(), KVX_E_FAIL);
    int a = 5, b = 5;
    EXPECT_FALSE(differentBoxes.NextTrianglePair(a, b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
  }
  {
    KVXPolySPOctreeIterator none;
    EXPECT_EQ(none.Reset(), KVX_E_FAIL);
    KVXPolySPOctreeIterator half(&tree.partition, nullptr);
    EXPECT_EQ(half.Reset(), KVX_E_FAIL);
  }
  {
    // Two partitions without triangles.
    KVXPolySPOctreePartition emptyA(kBox), emptyB(kBox);
    KVXPolySPOctreeIterator empty(&emptyA, &emptyB);
    EXPECT_EQ(empty.Reset(), KVX_E_FAIL);
    // One without a mesh against a full one: no pair.
    KVXPolySPOctreeIterator lopsided(&tree.partition, &emptyB);
    EXPECT_EQ(lopsided.Reset(), KVX_S_OK);
    EXPECT_TRUE(Walk(lopsided).empty());
    // A mesh given after the iterator was made is seen at the next Reset.
    MeshPtr late = kvxtest::Icosphere(1);
    ASSERT_EQ(emptyB.SetMesh(late.get()), KVX_S_OK);
    EXPECT_EQ(lopsided.Reset(), KVX_S_OK);
    EXPECT_EQ(Walk(lopsided).size(), ExpectedPairs(tree.partition, emptyB).size());
  }
}

TEST(KVXPolySPOctreeIterator, GetTrianglesOfANode) {
  Tree tree(kvxtest::Icosphere(3), 7);
  KVXPolySPOctreeMemoryManager manager;
  std::vector<int> all(static_cast<std::size_t>(tree.partition.GetNbTriangles()));
  ASSERT_EQ(KVXPolySPOctreeIterator::GetTriangles(tree.partition.GetRootNode(), &manager, all.data()), KVX_S_OK);
  std::vector<int> expected(all.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i) + 1;
  EXPECT_EQ(all, expected);

  const KVXPolySPOctreeNode* child = nullptr;
  for (int i = 0; i < 8 && !child; ++i) child = tree.partition.GetRootNode()->GetChildNode(i);
  ASSERT_NE(child, nullptr);
  std::vector<int> some(static_cast<std::size_t>(child->GetNbTriangles()));
  ASSERT_EQ(KVXPolySPOctreeIterator::GetTriangles(child, &manager, some.data()), KVX_S_OK);
  EXPECT_TRUE(std::is_sorted(some.begin(), some.end()));
  EXPECT_EQ(std::set<int>(some.begin(), some.end()).size(), some.size());

  EXPECT_EQ(KVXPolySPOctreeIterator::GetTriangles(nullptr, &manager, some.data()), KVX_S_OK);
  EXPECT_EQ(KVXPolySPOctreeIterator::GetTriangles(child, nullptr, some.data()), KVX_S_OK);
  // A node whose count disagrees with what lies below it.
  KVXPolySPOctreeNode liar = *child;
  liar.SetNbTriangles(child->GetNbTriangles() - 1);
  EXPECT_EQ(KVXPolySPOctreeIterator::GetTriangles(&liar, &manager, some.data()), KVX_E_FAIL);
}

}  // namespace
