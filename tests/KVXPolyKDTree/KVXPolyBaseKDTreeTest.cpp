/*
 * Exercises the shared base of the KD-trees in two parts: edits of a single leaf, and the worker
 * pool that runs queued tasks. TestTree opens the protected members, and the leaf tests use
 * MakeRoot to build a one-node tree by hand instead of running a real build. The pool tests follow
 * the order the pool expects: set the worker count, call BuildWorkers, queue tasks, wait for
 * completion, then stop the threads explicitly or through the destructor.
 */
#include "KVXPolyBaseKDTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Exposes the protected leaf edits and the pool of the base.
class TestTree : public KVXPolyBaseKDTree<int> {
 public:
  using KVXPolyBaseKDTree<int>::BuildWorkers;
  using KVXPolyBaseKDTree<int>::GatherElements;
  using KVXPolyBaseKDTree<int>::InsertInLeaf;
  using KVXPolyBaseKDTree<int>::KillWorkers;
  using KVXPolyBaseKDTree<int>::QueueCall;
  using KVXPolyBaseKDTree<int>::RemoveFromLeaf;
  using KVXPolyBaseKDTree<int>::ReplaceInLeaf;
  using KVXPolyBaseKDTree<int>::WaitForCompletion;
  using KVXPolyBaseKDTree<int>::HasWorkerThreads;

  // A root whose child 0 is a leaf of the given capacity holding iElements.
  Node& MakeRoot(std::uint32_t iCapacity, const std::vector<int>& iElements) {
    // The slots are filled directly, without growth, so iCapacity must be at least the number of
    // elements. Child 1 gets no leaf, which the null-leaf test relies on.
    _root = new Node(0, 0.0);
    Leaf* leaf = NewLeaf(iCapacity);
    for (int e : iElements) leaf->Slots()[leaf->count++] = e;
    _root->child[0].leaf = leaf;
    return *_root;
  }
  // Returns the elements in slot order. The side must hold a leaf, since the pointer is not
  // checked.
  static std::vector<int> Contents(const Node& iNode, int iSide) {
    const Leaf* leaf = iNode.child[iSide].leaf;
    return std::vector<int>(leaf->Slots(), leaf->Slots() + leaf->count);
  }
};

TEST(KVXPolyBaseKDTree, LeafGrowth) {
  struct Case {
    std::uint32_t capacity;
    std::vector<int> elements;
    std::uint32_t grownCapacity;
  };
  // The first three leaves are full and grow by half, but by at least one slot: 0 to 1, 1 to 2, 4
  // to 6. The last has room, so its capacity stays 3.
  for (const Case& c : {Case{0, {}, 1}, Case{1, {4}, 2}, Case{4, {1, 2, 3, 4}, 6}, Case{3, {1}, 3}}) {
    SCOPED_TRACE(c.capacity);
    TestTree tree;
    TestTree::Node& root = tree.MakeRoot(c.capacity, c.elements);
    EXPECT_FALSE(root.touched[0]);
    EXPECT_EQ(tree.InsertInLeaf(root, 0, 42), KVX_S_OK);
    EXPECT_TRUE(root.touched[0]);
    EXPECT_FALSE(root.touched[1]);
    // The leaf is read again through the root, because growing may have put another one in its
    // place.
    EXPECT_EQ(root.child[0].leaf->capacity, c.grownCapacity);
    std::vector<int> expected = c.elements;
    expected.push_back(42);
    EXPECT_EQ(TestTree::Contents(root, 0), expected);
  }
}

TEST(KVXPolyBaseKDTree, NullLeafFailsEveryEdit) {
  TestTree tree;
  TestTree::Node& root = tree.MakeRoot(2, {1});
  Poly::Set<int> set;
  // Side 1 has no leaf at all. That differs from a leaf with no elements, from which gathering
  // succeeds.
  EXPECT_EQ(tree.InsertInLeaf(root, 1, 5), KVX_E_FAIL);
  EXPECT_EQ(tree.RemoveFromLeaf(root, 1, 5), KVX_E_FAIL);
  EXPECT_EQ(tree.ReplaceInLeaf(root, 1, 5, 6), KVX_E_FAIL);
  EXPECT_EQ(tree.GatherElements(root, 1, set), KVX_E_FAIL);
}

TEST(KVXPolyBaseKDTree, RemoveAndReplace) {
  TestTree tree;
  TestTree::Node& root = tree.MakeRoot(4, {7, 8, 9});
  EXPECT_EQ(tree.RemoveFromLeaf(root, 0, 5), KVX_E_FAIL);
  EXPECT_EQ(TestTree::Contents(root, 0), (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(tree.RemoveFromLeaf(root, 0, 7), KVX_S_OK);
  // Removal moves the last element into the freed slot, so {7, 8, 9} becomes {9, 8}: slot order is
  // not kept. Unlike insertion, it does not mark the side as touched.
  EXPECT_EQ(TestTree::Contents(root, 0), (std::vector<int>{9, 8}));
  EXPECT_FALSE(root.touched[0]);
  EXPECT_EQ(tree.ReplaceInLeaf(root, 0, 7, 1), KVX_E_FAIL);
  EXPECT_EQ(tree.ReplaceInLeaf(root, 0, 8, 1), KVX_S_OK);
  // Replacing writes into the slot that held 8, so the order stays as it was.
  EXPECT_EQ(TestTree::Contents(root, 0), (std::vector<int>{9, 1}));
}

TEST(KVXPolyBaseKDTree, GatherElements) {
  TestTree tree;
  TestTree::Node& root = tree.MakeRoot(4, {3, 4});
  root.child[1].leaf = TestTree::NewLeaf(0);
  Poly::Set<int> set;
  EXPECT_EQ(tree.GatherElements(root, 1, set), KVX_S_OK);  // empty leaf
  EXPECT_EQ(tree.GatherElements(root, 0, set), KVX_S_OK);  // last one added
  EXPECT_EQ(set.Size(), 2u);
  EXPECT_EQ(tree.GatherElements(root, 0, set), KVX_S_FALSE);  // already there
}

TEST(KVXPolyBaseKDTree, OneWorkerStartsNoThread) {
  TestTree tree;
  EXPECT_EQ(tree.BuildWorkers(), KVX_S_FALSE);
  EXPECT_FALSE(tree.HasWorkerThreads());
  tree.KillWorkers();
  // Stopping and waiting must also work when no thread was ever started.
  EXPECT_EQ(tree.WaitForCompletion(), KVX_S_OK);
}

// Tasks queue further tasks (as subtree builds do); all of them run, and a
// failing one is reported by the next wait only.
TEST(KVXPolyKDTreePoolParallel, PoolRunsNestedTasksAndReportsFailureOnce) {
  for (unsigned int workers : {2u, 4u, 8u}) {
    SCOPED_TRACE(workers);
    TestTree tree;
    tree.SetNumberOfWorkers(workers);
    ASSERT_EQ(tree.BuildWorkers(), KVX_S_OK);
    std::atomic<int> ran{0};
    // A binary fan-out of depth 8: 511 tasks.
    std::function<KVXResult(int)> spawn = [&](int depth) -> KVXResult {
      ++ran;
      if (depth == 0) return KVX_S_OK;
      for (int k = 0; k < 2; ++k)
        if (tree.QueueCall([&spawn, depth] { return spawn(depth - 1); }) < 0) return KVX_E_FAIL;
      return KVX_S_OK;
    };
    ASSERT_EQ(tree.QueueCall([&] { return spawn(8); }), KVX_S_OK);
    EXPECT_EQ(tree.WaitForCompletion(), KVX_S_OK);
    // 1 + 2 + 4 + ... + 256 = 2^9 - 1 = 511. The wait must therefore cover tasks queued by other
    // tasks, not just the first one.
    EXPECT_EQ(ran.load(), 511);

    ASSERT_EQ(tree.QueueCall([] { return KVX_E_OUTOFMEMORY; }), KVX_S_OK);
    ASSERT_EQ(tree.QueueCall([]() -> KVXResult { throw std::bad_alloc(); }), KVX_S_OK);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(tree.QueueCall([] { return KVX_S_FALSE; }), KVX_S_OK);
    // An error code and a thrown exception both end up as KVX_E_FAIL, while KVX_S_FALSE does not
    // count as a failure. This wait clears the failure, so the next one succeeds.
    EXPECT_EQ(tree.WaitForCompletion(), KVX_E_FAIL);
    EXPECT_EQ(tree.WaitForCompletion(), KVX_S_OK);
  }
}

// The pool stops the threads it started: a worker count changed once they
// run, or once the tree is built, is ignored.
TEST(KVXPolyBaseKDTreeParallel, AWorkerCountChangedAfterTheStartIsIgnored) {
  struct Case {
    unsigned int before;
    unsigned int after;
    // True starts the threads before the count is changed; false gives the tree a root instead,
    // which blocks the change just as well.
    bool started;
  };
  const Case cases[] = {{2, 8, true}, {4, 1, true}, {8, 2, true}, {1, 4, false}, {3, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before << " then " << c.after);
    TestTree tree;
    tree.SetNumberOfWorkers(c.before);
    if (c.started) {
      ASSERT_EQ(tree.BuildWorkers(), KVX_S_OK);
    } else {
      tree.MakeRoot(4, {1, 2});
    }
    tree.SetNumberOfWorkers(c.after);
    EXPECT_EQ(tree.GetNumberOfWorkers(), c.before);
    EXPECT_EQ(tree.HasWorkerThreads(), c.started);
    if (c.started) {
      std::atomic<int> ran{0};
      for (int i = 0; i < 50; ++i)
        ASSERT_EQ(tree.QueueCall([&ran] {
          ++ran;
          return KVX_S_OK;
        }),
                  KVX_S_OK);
      EXPECT_EQ(tree.WaitForCompletion(), KVX_S_OK);
      // The original threads must still take work after the ignored change.
      EXPECT_EQ(ran.load(), 50);
      tree.KillWorkers();
      EXPECT_FALSE(tree.HasWorkerThreads());
    }
  }
}

// Idle workers are stopped and joined by the destructor (the test would hang
// or crash otherwise); stopping twice is harmless.
TEST(KVXPolyKDTreePoolParallel, DestroyingIdleWorkersJoinsThem) {
  for (int round = 0; round < 20; ++round) {
    TestTree tree;
    tree.SetNumberOfWorkers(4);
    ASSERT_EQ(tree.BuildWorkers(), KVX_S_OK);
    // Odd rounds stop the workers first, so the destructor meets an already stopped pool; even
    // rounds leave the whole job to it.
    if (round % 2) tree.KillWorkers();
  }
}

}  // namespace
