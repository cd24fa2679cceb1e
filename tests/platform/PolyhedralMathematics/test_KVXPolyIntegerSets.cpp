/*
 * Checks three integer-keyed containers through their public calls: a partition where an element
 * sits in at most one subset, a cover where it may sit in several, and an undirected graph. Each
 * test builds a small state step by step, and later assertions depend on the earlier mutations, so
 * the order of the statements matters. Return codes separate a change (KVX_S_OK), a request that
 * changes nothing (KVX_S_FALSE) and an invalid id or element (KVX_E_FAIL).
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KVXPolyGraph.h"
#include "KVXPolyIntegerSetCover.h"
#include "KVXPolyIntegerSetPartition.h"

namespace {

// Takes ownership of the iterator, so a call such as Drain(p.GetSubSetIterator(a)) does not leak
// it. Begin has to run before the first End or Get.
std::vector<int> Drain(KVXIPolyIntIterator* iRaw) {
  std::unique_ptr<KVXIPolyIntIterator> it(iRaw);
  std::vector<int> out;
  for (it->Begin(); !it->End(); ++*it) out.push_back(it->Get());
  return out;
}

TEST(KVXPolyIntegerSetPartition, AddingMovesAndOrderIsKept) {
  KVXPolyIntegerSetPartition p;
  int a = 0, b = 0;
  ASSERT_EQ(p.MakeSubSet(a), KVX_S_OK);
  ASSERT_EQ(p.MakeSubSet(b), KVX_S_OK);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  for (int e : {4, 0, 9, 2}) ASSERT_EQ(p.AddElementToSubSet(e, a), KVX_S_OK);
  EXPECT_EQ(p.AddElementToSubSet(9, a), KVX_S_FALSE);
  // Adding 9 to b also takes it out of a, which is why a then drains as 4, 0, 2 with size 3.
  ASSERT_EQ(p.AddElementToSubSet(9, b), KVX_S_OK);
  EXPECT_EQ(p.GetContainingSubSet(9), b);
  EXPECT_EQ(Drain(p.GetSubSetIterator(a)), (std::vector<int>{4, 0, 2}));
  EXPECT_EQ(p.GetSubSetSize(a), 3);
  int first = -1;
  ASSERT_EQ(p.GetFirstElement(a, first), KVX_S_OK);
  EXPECT_EQ(first, 4);
  // 4 belongs to a, so removing it from b changes nothing and a keeps it for the next removal.
  EXPECT_EQ(p.RemoveElementFromSubSet(4, b), KVX_S_FALSE);
  ASSERT_EQ(p.RemoveElementFromSubSet(4, a), KVX_S_OK);
  ASSERT_EQ(p.GetFirstElement(a, first), KVX_S_OK);
  EXPECT_EQ(first, 0);
  ASSERT_EQ(p.EmptySubSet(a), KVX_S_OK);
  // 0 means that no subset contains the element; it cannot clash with a subset because ids start
  // at 1.
  EXPECT_EQ(p.GetContainingSubSet(2), 0);
  EXPECT_EQ(p.GetFirstElement(a, first), KVX_E_FAIL);
  ASSERT_EQ(p.KillSubSet(b), KVX_S_OK);
  EXPECT_EQ(p.GetContainingSubSet(9), 0);
  EXPECT_EQ(p.AddElementToSubSet(1, b), KVX_E_FAIL);
  EXPECT_EQ(p.AddElementToSubSet(-1, a), KVX_E_FAIL);
  EXPECT_EQ(p.AddElementToSubSet(1, 7), KVX_E_FAIL);
  EXPECT_EQ(p.GetContainingSubSet(-5), 0);
  p.Empty();
  // Empty also restarts the numbering, so the next subset gets id 1 again.
  ASSERT_EQ(p.MakeSubSet(a), KVX_S_OK);
  EXPECT_EQ(a, 1);
}

TEST(KVXPolyIntegerSetCover, ElementInSeveralSubSets) {
  KVXPolyIntegerSetCover c;
  int a = 0, b = 0;
  ASSERT_EQ(c.MakeSubSet(a), KVX_S_OK);
  ASSERT_EQ(c.MakeSubSet(b), KVX_S_OK);
  for (int e : {1, 2, 3}) ASSERT_EQ(c.AddElementToSubSet(e, a), KVX_S_OK);
  for (int e : {3, 4}) ASSERT_EQ(c.AddElementToSubSet(e, b), KVX_S_OK);
  EXPECT_EQ(c.AddElementToSubSet(3, b), KVX_S_FALSE);
  EXPECT_EQ(Drain(c.GetElementSubSetsIterator(3)), (std::vector<int>{a, b}));
  ASSERT_EQ(c.RemoveElementFromSubSet(1, a), KVX_S_OK);  // swaps 3 into 1's place
  EXPECT_EQ(c.RemoveElementFromSubSet(1, a), KVX_S_FALSE);
  ASSERT_EQ(c.RemoveElementFromSubSet(3, a), KVX_S_OK);
  EXPECT_EQ(Drain(c.GetSubSetIterator(a)), (std::vector<int>{2}));
  EXPECT_TRUE(c.IsElementInSubSet(3, b));
  ASSERT_EQ(c.KillSubSet(b), KVX_S_OK);
  // 3 had already left a, so killing b drops its last membership.
  EXPECT_EQ(c.GetNbElementSubSets(3), 0);
  EXPECT_EQ(c.GetNbElementSubSets(4), 0);
  EXPECT_EQ(c.AddElementToSubSet(3, b), KVX_E_FAIL);
  EXPECT_TRUE(Drain(c.GetElementSubSetsIterator(12345)).empty());
}

TEST(KVXPolyGraph, EdgesAndNeighbours) {
  KVXPolyGraph g;
  int v[4] = {};
  for (int& x : v) ASSERT_EQ(g.AddVertex(x), KVX_S_OK);
  EXPECT_EQ(v[3], 4);
  ASSERT_EQ(g.AddEdge(1, 2), KVX_S_OK);
  ASSERT_EQ(g.AddEdge(1, 3), KVX_S_OK);
  // Edges have no direction, so 2-1 repeats 1-2.
  EXPECT_EQ(g.AddEdge(2, 1), KVX_S_FALSE);
  EXPECT_EQ(g.AddEdge(1, 1), KVX_E_FAIL);
  EXPECT_EQ(g.AddEdge(1, 9), KVX_E_FAIL);
  KVXRawCollint n;
  ASSERT_EQ(g.GetVertexVertexNeighborhood(1, n), KVX_S_OK);
  EXPECT_EQ(n.Size(), 2);
  ASSERT_EQ(g.GetVertexEdgeNeighborhood(1, n), KVX_S_OK);
  ASSERT_EQ(n.Size(), 2);
  ASSERT_EQ(g.RemoveEdge(n[1]), KVX_S_OK);
  // n is not refreshed by RemoveEdge, so n[1] still names the edge just removed.
  EXPECT_EQ(g.RemoveEdge(n[1]), KVX_E_FAIL);
  // Removing the vertex takes its remaining edge along, so vertex 3 ends without neighbours
  // whichever edge n[1] was.
  ASSERT_EQ(g.RemoveVertex(1), KVX_S_OK);
  ASSERT_EQ(g.GetVertexVertexNeighborhood(3, n), KVX_S_OK);
  EXPECT_EQ(n.Size(), 0);
  EXPECT_EQ(g.GetVertexVertexNeighborhood(1, n), KVX_E_FAIL);
}

}  // namespace
