/*
 * Checks that an octree files triangles in the leaf voxels they touch, and that its voxel
 * iterators reach the right cells. The first test feeds triangles through a partition iterator
 * into the tree, finalizes it, then gathers the leaves recursively and compares their element
 * lists with an exact triangle-box test. Order matters: elements go in before Finalize, and nodes
 * can be read only after it. The other tests cover a tree finalized with no elements and the voxel
 * counts of a box iterator.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "KVXPolyTriangleBoxIntersector.h"
#include "KVXPolyVoxelOctree.h"

namespace {

struct Triangle {
  KVXMathPoint p[3];
};

// Leaves reached from the root, with the elements filed in each.
void CollectLeaves(const KVXPolyVoxelOctreeNode* iNode, std::vector<const KVXPolyVoxelOctreeNode*>& oLeaves) {
  const KVXPolyVoxelOctreeNode* const* children = nullptr;
  // A negative result marks a leaf, which ends the recursion.
  if (iNode->GetChildren(children) < 0) {
    oLeaves.push_back(iNode);
    return;
  }
  int k = 0;
  // Children are packed from the front: the first null ends the list, and a full node stops at 8.
  for (; k < 8 && children[k]; ++k) {
    // A child lies inside its parent.
    EXPECT_TRUE(iNode->GetBox().IsContaining(children[k]->GetBox()));
    EXPECT_EQ(children[k]->GetLevel(), iNode->GetLevel() + 1);
    CollectLeaves(children[k], oLeaves);
  }
  EXPECT_GE(k, 1);
}

TEST(KVXPolyVoxelOctree, FilesEachTriangleInTheVoxelsItMeets) {
  const std::vector<Triangle> triangles = {
      {{{0.01, 0.01, 0.01}, {0.05, 0.01, 0.01}, {0.01, 0.05, 0.01}}},  // small, one voxel
      {{{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {1.0, 0.0, 0.0}}},  // across the box
      {{{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}},  // a point on voxel corners
      {{{0.9, 0.9, 0.0}, {1.0, 1.0, 0.0}, {0.95, 1.0, 0.0}}}, // flat on the box's face
  };
  KVXMathBox box(KVXMathPoint(0, 0, 0), KVXMathPoint(1, 1, 1));
  for (const int depth : {0, 1, 3}) {
    SCOPED_TRACE(depth);
    KVXPolyVoxelOctree tree(box, depth);
    const KVXPolyVoxelPartition& partition = *tree.GetVoxelPartition();
    EXPECT_EQ(partition.GetResolution(), 1 << depth);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      KVXPolyVoxelPartitionIteratorTriangle it(partition, triangles[i].p[0], triangles[i].p[1], triangles[i].p[2]);
      EXPECT_EQ(tree.AddElement(static_cast<int>(i), it), KVX_S_OK);
    }
    // The root stays null until Finalize, which succeeds once; a second call fails and leaves the
    // root in place for the checks below.
    EXPECT_EQ(tree.GetRoot(), nullptr);
    ASSERT_EQ(tree.Finalize(), KVX_S_OK);
    EXPECT_EQ(tree.Finalize(), KVX_E_FAIL);
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_EQ(tree.GetRoot()->GetLevel(), 0);
    std::vector<const KVXPolyVoxelOctreeNode*> leaves;
    CollectLeaves(tree.GetRoot(), leaves);
    std::map<int, int> filed;
    for (const KVXPolyVoxelOctreeNode* leaf : leaves) {
      EXPECT_EQ(leaf->GetLevel(), depth);
      const int* elements = nullptr;
      int count = 0;
      ASSERT_EQ(leaf->GetElements(elements, count), KVX_S_OK);
      EXPECT_GE(count, 1);
      for (int k = 0; k < count; ++k) {
        ++filed[elements[k]];
        const Triangle& t = triangles[static_cast<std::size_t>(elements[k])];
        EXPECT_TRUE(KVXPolyTriangleBoxIntersector::Intersects(t.p[0], t.p[1], t.p[2], leaf->GetBox(), 0.0));
        // Strictly ascending indices also prove that no leaf lists an element twice.
        if (k > 0) {
          EXPECT_LT(elements[k - 1], elements[k]);
        }
      }
    }
    // Every element is somewhere; the big one in many voxels once depth allows.
    for (std::size_t i = 0; i < triangles.size(); ++i) EXPECT_GE(filed[static_cast<int>(i)], 1) << i;
    // At depth 3 a voxel is 1/8 = 0.125 wide, so triangle 0, reaching 0.05, fits in one. The point
    // at 0.5 = 4 * 0.125 is a corner shared by 8 voxels. Depth 1 has only 8 voxels in total, so
    // more than 8 needs a deeper tree.
    if (depth == 3) {
      EXPECT_EQ(filed[0], 1);
      EXPECT_GT(filed[1], 8);
      EXPECT_EQ(filed[2], 8);
    }
  }
}

TEST(KVXPolyVoxelOctree, EmptyTreeHasALeafRootAndRefusesLateElements) {
  KVXPolyVoxelOctree tree(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(2, 1, 1)), 2);
  ASSERT_EQ(tree.Finalize(), KVX_S_OK);
  ASSERT_NE(tree.GetRoot(), nullptr);
  const int* elements = nullptr;
  // Starts at -1 so that a zero afterwards shows GetElements wrote it.
  int count = -1;
  EXPECT_EQ(tree.GetRoot()->GetElements(elements, count), KVX_S_OK);
  EXPECT_EQ(count, 0);
  KVXPolyVoxelPartitionIteratorBox all(*tree.GetVoxelPartition(), KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(2, 1, 1)));
  EXPECT_EQ(tree.AddElement(0, all), KVX_E_FAIL);
}

TEST(KVXPolyVoxelOctree, BoxIteratorCountsTheVoxelsABoxReaches) {
  // Depth 2 gives 4 voxels per axis, each 1 wide: x from 0.5 to 1.5 crosses one boundary and
  // reaches 2 voxels, while an oversized box is clipped to 4 * 4 * 4 = 64.
  const KVXPolyVoxelPartition partition(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(4, 4, 4)), 2);
  struct Case {
    KVXMathBox box;
    int voxels;
  };
  const Case cases[] = {
      {KVXMathBox(KVXMathPoint(0.1, 0.1, 0.1), KVXMathPoint(0.2, 0.2, 0.2)), 1},
      {KVXMathBox(KVXMathPoint(0.5, 0.5, 0.5), KVXMathPoint(1.5, 0.5, 0.5)), 2},
      {KVXMathBox(KVXMathPoint(1.0, 1.0, 1.0), KVXMathPoint(1.0, 1.0, 1.0)), 8},  // on a corner of 8 voxels
      {KVXMathBox(KVXMathPoint(-5, -5, -5), KVXMathPoint(9, 9, 9)), 64},
      {KVXMathBox(KVXMathPoint(5, 5, 5), KVXMathPoint(9, 9, 9)), 0},
      {KVXMathBox(), 0},
  };
  for (const Case& c : cases) {
    KVXPolyVoxelPartitionIteratorBox it(partition, c.box);
    std::set<int> seen;
    for (it.Begin(); !it.End(); ++it) seen.insert(it.Get());
    EXPECT_EQ(static_cast<int>(seen.size()), c.voxels);
  }
}

}  // namespace
