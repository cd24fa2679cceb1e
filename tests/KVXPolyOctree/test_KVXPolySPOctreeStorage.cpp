/*
 * Tests the parts an octree is built from, without a mesh: bit masks, a memory manager, leaves,
 * nodes, the merging of triangle lists, child cubes and printing. The manager hands out nodes,
 * leaves and triangle arrays from blocks and reuses what is given back, which the tests follow by
 * comparing addresses. Leaves hold ascending triangle lists, and a node's mask tells which of its
 * eight children are nodes. Randomised checks compare the search and the merge with the standard
 * library, and out-of-range child numbers must leave everything unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXPolySPOctreeDefine.h"
#include "KVXPolySPOctreeElement.h"
#include "KVXPolySPOctreeMemoryManager.h"
#include "KVXPolySPOctreeMergeLists.h"
#include "KVXPolySPOctreeNode.h"
#include "KVXPolySPOctreePath.h"
#include "KVXTestDiagnostics.h"

namespace {

using Manager = KVXPolySPOctreeMemoryManager;

TEST(KVXPolySPOctreeStorage, ExportedConstants) {
  EXPECT_EQ(Manager::_BlockSizeNodes, 1024);
  EXPECT_EQ(Manager::_BlockSizeLeaves, 8192);
  EXPECT_EQ(Manager::_BlockSizeTriangleBuffers, 1024);
  EXPECT_EQ(Manager::_NbSubBlockSizes, 10);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(KVXPolySPOctreeDefine::_BitMask[i], 1u << i);
}

TEST(KVXPolySPOctreeStorage, BitHelpers) {
  unsigned int mask = 0;
  KVXPolySPOctreeDefine::SetBit(3, mask);
  KVXPolySPOctreeDefine::SetBit(7, mask);
  // Bits count from 0, so bits 3 and 7 give 8 + 128. The byte overload below works alike: bits 0
  // and 6 give 1 + 64 = 65.
  EXPECT_EQ(mask, 8u + 128u);
  EXPECT_NE(KVXPolySPOctreeDefine::IsBitSet(3, mask), 0u);
  EXPECT_EQ(KVXPolySPOctreeDefine::IsBitSet(4, mask), 0u);
  KVXPolySPOctreeDefine::ResetBit(3, mask);
  EXPECT_EQ(mask, 128u);
  unsigned char byte = 0;
  KVXPolySPOctreeDefine::SetBit(0, byte);
  KVXPolySPOctreeDefine::SetBit(6, byte);
  EXPECT_EQ(byte, 65);
}

TEST(KVXPolySPOctreeStorage, BufferSizeTable) {
  // Sizes round up to a power of two from 2 to 1024, which makes the ten classes. Above 1024 the
  // count is kept as it is, so 1025 stays 1025, and zero or negative counts pass through
  // unchanged.
  const int cases[][2] = {{0, 0},       {1, 2},       {2, 2},       {3, 4},      {4, 4},     {5, 8},
                          {9, 16},      {513, 1024},  {1000, 1024}, {1024, 1024}, {1025, 1025}, {5000, 5000},
                          {-3, -3},     {-1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c[0]));
    EXPECT_EQ(Manager::GetTriangleBufferSize(c[0]), c[1]);
  }
}

TEST(KVXPolySPOctreeStorage, TriangleBuffersAreCutFromBlocksAndRecycledByClass) {
  Manager m;
  EXPECT_EQ(m.NewTriangleBuffer(0), nullptr);
  EXPECT_EQ(m.NewTriangleBuffer(-5), nullptr);
  int* first = m.NewTriangleBuffer(3);
  int* second = m.NewTriangleBuffer(3);
  ASSERT_NE(first, nullptr);
  // A request for 3 takes an array of 4, so the next array starts four ints further on.
  EXPECT_EQ(second - first, 4);
  // The manager is told the count again on return, and that count selects the class the array is
  // recycled in. It must fall in the same class as the count used to obtain it.
  m.DeleteTriangleBuffer(first, 3);
  // A count of another class does not take it...
  int* other = m.NewTriangleBuffer(2);
  EXPECT_NE(other, first);
  // ...any count of its class does.
  EXPECT_EQ(m.NewTriangleBuffer(4), first);

  // 256 arrays of 4 fill one block; the next one starts another block.
  Manager fresh;
  std::vector<int*> arrays;
  for (int i = 0; i < 257; ++i) arrays.push_back(fresh.NewTriangleBuffer(4));
  for (int i = 1; i < 256; ++i) EXPECT_EQ(arrays[i] - arrays[0], 4 * i);
  // A block holds 1024 ints, or 256 arrays of 4, so the array with index 256 must lie outside the
  // first block.
  EXPECT_FALSE(arrays[256] >= arrays[0] && arrays[256] < arrays[0] + 1024);
  // Every int of a handed-out array is usable (the sanitizer build checks it).
  for (int* a : arrays) std::fill(a, a + 4, 7);
  int* whole = fresh.NewTriangleBuffer(1000);
  // The request was for 1000, but the whole class size of 1024 may be written.
  std::fill(whole, whole + 1024, 1);
}

TEST(KVXPolySPOctreeStorage, LargeArraysAreFreedOnTheirOwn) {
  Manager m;
  // Sizes are compared with this starting value, so the test does not depend on what a new manager
  // already counts.
  const unsigned long long before = m.GetAllocatedBytes();
  int* big = m.NewTriangleBuffer(5000);
  ASSERT_NE(big, nullptr);
  std::fill(big, big + 5000, 3);
  // Above 1024 there is no rounding and no shared block: 5000 ints add exactly 5000 * sizeof(int),
  // and deleting the array takes the same amount off again.
  EXPECT_EQ(m.GetAllocatedBytes(), before + 5000 * sizeof(int));
  int* big2 = m.NewTriangleBuffer(2000);
  m.DeleteTriangleBuffer(big, 5000);
  EXPECT_EQ(m.GetAllocatedBytes(), before + 2000 * sizeof(int));
  // An array the manager did not hand out is left alone.
  int foreign[2000];
  // The array lives on the stack, so freeing it would be an error. The manager has to recognise
  // that it is not one of its own.
  m.DeleteTriangleBuffer(foreign, 2000);
  m.DeleteTriangleBuffer(nullptr, 2000);
  EXPECT_EQ(m.GetAllocatedBytes(), before + 2000 * sizeof(int));
  m.DeleteTriangleBuffer(big2, 2000);
  EXPECT_EQ(m.GetAllocatedBytes(), before);
}

TEST(KVXPolySPOctreeStorage, NodesComeFromBlocksOf1024AndAreReused) {
  Manager m;
  std::vector<KVXPolySPOctreeNode*> nodes;
  // One node more than a block holds, so the last is the first of a second block.
  for (int i = 0; i < 1025; ++i) nodes.push_back(m.NewNode());
  for (int i = 1; i < 1024; ++i) EXPECT_EQ(nodes[i] - nodes[0], i);
  const std::ptrdiff_t offset = nodes[1024] - nodes[0];
  EXPECT_FALSE(offset >= 0 && offset < 1024);

  // The node is given a count and a child before it is returned, so that the checks below can tell
  // whether it comes back cleared.
  nodes[10]->SetNbTriangles(5);
  nodes[10]->SetChildNode(2, nodes[11]);
  m.DeleteNode(nodes[10]);
  // Deleting null must not put an entry on the free list, or the last NewNode of this test would
  // return it instead of the next node in the block.
  m.DeleteNode(nullptr);
  KVXPolySPOctreeNode* again = m.NewNode();
  EXPECT_EQ(again, nodes[10]);
  EXPECT_EQ(again->GetNbTriangles(), 0);
  EXPECT_EQ(again->GetChildNodeMask(), 0u);
  EXPECT_EQ(again->GetChildNode(2), nullptr);
  // With the free list empty, the current block goes on.
  EXPECT_EQ(m.NewNode(), nodes[1024] + 1);
}

TEST(KVXPolySPOctreeStorage, LeavesComeFromBlocksOf8192AndAreReused) {
  Manager m;
  int* list = m.NewTriangleBuffer(2);
  KVXPolySPOctreeLeaf* first = m.NewLeaf(list, 2);
  ASSERT_NE(first, nullptr);
  // The leaf points to the very array it was given and makes no copy.
  EXPECT_EQ(first->GetTriangles(), list);
  EXPECT_EQ(first->GetNbTriangles(), 2);
  std::vector<KVXPolySPOctreeLeaf*> leaves{first};
  for (int i = 1; i < 8193; ++i) leaves.push_back(m.NewLeaf(nullptr, 0));
  EXPECT_EQ(leaves[8191] - leaves[0], 8191);
  const std::ptrdiff_t offset = leaves[8192] - leaves[0];
  EXPECT_FALSE(offset >= 0 && offset < 8192);
  m.DeleteLeaf(first);
  // A deleted leaf stays in the manager's block, so it can still be read here. Its list and count
  // are reset on deletion, not only when it is used again.
  EXPECT_EQ(first->GetTriangles(), nullptr);
  EXPECT_EQ(first->GetNbTriangles(), 0);
  EXPECT_EQ(m.NewLeaf(nullptr, 0), first);
}

TEST(KVXPolySPOctreeStorage, InsertionIndex) {
  int a[] = {3, 7, 9};
  const KVXPolySPOctreeLeaf leaf(a, 3);
  // The result is the position of the first entry not less than t: 5 goes before 7 at index 1, a
  // value already present gives its own index, and 12 gives 3, one past the end. An empty leaf
  // gives -1, so callers must handle that before using it as an index.
  const int cases[][2] = {{1, 0}, {3, 0}, {5, 1}, {7, 1}, {8, 2}, {9, 2}, {12, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("t = " + std::to_string(c[0]));
    EXPECT_EQ(leaf.GetInsertionIndex(c[0]), c[1]);
  }
  EXPECT_EQ(KVXPolySPOctreeLeaf().GetInsertionIndex(4), -1);

  // Against the standard lower bound, over lengths that exercise every
  // branch of the halving.
  std::mt19937 rng(5);
  for (int n = 1; n <= 40; ++n) {
    // The set makes the values sorted and distinct, as a leaf's list is. They run from 1 to 200,
    // so t from 0 to 202 also covers both ends.
    std::set<int> values;
    while (static_cast<int>(values.size()) < n) values.insert(static_cast<int>(rng() % 200) + 1);
    std::vector<int> v(values.begin(), values.end());
    const KVXPolySPOctreeLeaf l(v.data(), n);
    for (int t = 0; t <= 202; ++t) {
      const int expected = static_cast<int>(std::lower_bound(v.begin(), v.end(), t) - v.begin());
      ASSERT_EQ(l.GetInsertionIndex(t), expected) << "n = " << n << ", t = " << t;
    }
  }
}

TEST(KVXPolySPOctreeStorage, MergeOfEightLists) {
  const int l0[] = {1, 4, 9}, l1[] = {4, 5}, l3[] = {9, 10};
  const int* lists[8] = {l0, l1, nullptr, l3, nullptr, nullptr, nullptr, nullptr};
  const int counts[8] = {3, 2, 0, 2, 0, 0, 0, 0};
  int out[16] = {};
  // Seven entries go in and five come out, because 4 and 9 each occur in two lists. The merge
  // relies on ascending input lists.
  ASSERT_EQ(KVXPolySPOctreeMergeLists(lists, counts, out), 5);
  EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{1, 4, 5, 9, 10}));

  const int* none[8] = {};
  const int zeros[8] = {};
  EXPECT_EQ(KVXPolySPOctreeMergeLists(none, zeros, out), 0);
  // A list with a count of 0 counts as empty, whatever it points to.
  const int* ignored[8] = {l0, l0, l0, l0, l0, l0, l0, l0};
  EXPECT_EQ(KVXPolySPOctreeMergeLists(ignored, zeros, out), 0);

  // The bounded form refuses a union longer than the room given.
  EXPECT_EQ(KVXPolySPOctreeMergeLists(lists, counts, out, 5), 5);
  // The union has five entries, so room for four gives -1 rather than a shortened list.
  EXPECT_EQ(KVXPolySPOctreeMergeLists(lists, counts, out, 4), -1);
}

TEST(KVXPolySPOctreeStorage, MergeMatchesTheSetUnion) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<int> v[8];
    std::set<int> all;
    const int* lists[8];
    int counts[8];
    for (int i = 0; i < 8; ++i) {
      std::set<int> s;
      const int n = static_cast<int>(rng() % 12);
      while (static_cast<int>(s.size()) < n) s.insert(static_cast<int>(rng() % 60) + 1);
      v[i].assign(s.begin(), s.end());
      all.insert(s.begin(), s.end());
      // An empty list is sometimes passed as null, so both forms of empty are met. The random draw
      // comes first in the condition and thus happens for each list, whatever its length.
      lists[i] = rng() % 5 == 0 && v[i].empty() ? nullptr : v[i].data();
      counts[i] = n;
    }
    // Eight lists of at most 11 entries give at most 88, so 100 places are enough for the form
    // that has no limit.
    std::vector<int> out(100);
    const int written = KVXPolySPOctreeMergeLists(lists, counts, out.data());
    out.resize(static_cast<std::size_t>(written));
    ASSERT_EQ(out, std::vector<int>(all.begin(), all.end())) << "round " << round;
  }
}

TEST(KVXPolySPOctreeStorage, ChildCubes) {
  const double box[3][2] = {{0, 2}, {0, 2}, {0, 2}};
  double child[3][2];
  // Bit 4 of the child number selects the upper half in x, bit 2 in y and bit 1 in z. Child 5 is 4
  // + 1: upper x, lower y, upper z.
  KVXPolySPOctreeElement::GetOctoCube(box, 5, child);
  EXPECT_EQ(child[0][0], 1);
  EXPECT_EQ(child[0][1], 2);
  EXPECT_EQ(child[1][0], 0);
  EXPECT_EQ(child[1][1], 1);
  EXPECT_EQ(child[2][0], 1);
  EXPECT_EQ(child[2][1], 2);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE("child " + std::to_string(i));
    double inPlace[3][2] = {{-4, 4}, {10, 12}, {1, 3}};
    double copy[3][2];
    // The copy has to be made first, because the other form overwrites the box with the child's
    // cube.
    KVXPolySPOctreeElement::GetOctoCube(inPlace, i, copy);
    KVXPolySPOctreeElement::GetOctoCube(inPlace, i);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(inPlace[k][0], copy[k][0]);
      EXPECT_EQ(inPlace[k][1], copy[k][1]);
    }
    EXPECT_EQ(copy[0][0], (i & 4) ? 0.0 : -4.0);
    EXPECT_EQ(copy[1][0], (i & 2) ? 11.0 : 10.0);
    EXPECT_EQ(copy[2][0], (i & 1) ? 2.0 : 1.0);
  }
}

TEST(KVXPolySPOctreeStorage, ChildSlotsFollowTheMask) {
  KVXPolySPOctreeNode node, sub;
  KVXPolySPOctreeLeaf leaf, other;
  EXPECT_EQ(node.SetChildNode(1, nullptr), KVX_E_FAIL);
  EXPECT_EQ(node.SetChildLeaf(1, nullptr), KVX_E_FAIL);
  ASSERT_EQ(node.SetChildNode(1, &sub), KVX_S_OK);
  // A slot that holds a node refuses another one, even the same. It has to be cleared before it
  // can be filled again, whereas a leaf may be replaced directly.
  EXPECT_EQ(node.SetChildNode(1, &sub), KVX_E_FAIL);
  EXPECT_TRUE(node.IsChildANode(1));
  EXPECT_EQ(node.GetChildNode(1), &sub);
  // The getters go by the mask: asking for a leaf where a node sits gives null, and so does the
  // reverse, so one kind is never returned as the other.
  EXPECT_EQ(node.GetChildLeaf(1), nullptr);
  // A leaf may not replace a node child: nothing changes.
  EXPECT_EQ(node.SetChildLeaf(1, &leaf), KVX_E_FAIL);
  EXPECT_EQ(node.GetChildNode(1), &sub);
  EXPECT_EQ(node.GetChildNodeMask(), 2u);

  ASSERT_EQ(node.SetChildLeaf(4, &leaf), KVX_S_OK);
  EXPECT_EQ(node.SetChildLeaf(4, &other), KVX_S_OK);
  EXPECT_EQ(node.GetChildLeaf(4), &other);
  EXPECT_EQ(node.GetChildNode(4), nullptr);
  EXPECT_FALSE(node.IsChildANode(4));

  node.ClearChild(1);
  // Clearing the slot resets its mask bit along with the pointer. A bit left set would make an
  // empty slot count as a node.
  EXPECT_EQ(node.GetChildNodeMask(), 0u);
  EXPECT_EQ(node.GetChildLeaf(1), nullptr);
  node.AddTriangle();
  node.AddTriangle();
  node.RemoveTriangle();
  EXPECT_EQ(node.GetNbTriangles(), 1);
  node.Clear();
  EXPECT_EQ(node.GetNbTriangles(), 0);
  EXPECT_EQ(node.GetChildLeaf(4), nullptr);
}

// A child number outside 0 to 7 asserts and touches nothing (the sanitizer
// build sees any read or write past the eight slots).
TEST(KVXPolySPOctreeStorage, ChildNumbersOutOfRangeAreRefused) {
  KVXPolySPOctreeNode node, sub;
  KVXPolySPOctreeLeaf leaf;
  // With a node in the last slot the mask is 128, so a stray write from a bad child number would
  // show in the mask or in the slot.
  ASSERT_EQ(node.SetChildNode(7, &sub), KVX_S_OK);
  const KVXPolySPOctreePath path;
  for (int i : {-1, 8, 9, 1000, -1000}) {
    SCOPED_TRACE(i);
    // Counts the assertions raised by the calls below, so that the test can go on and look at what
    // they return.
    kvxtest::CountFatalErrors errors;
    EXPECT_EQ(KVXPolySPOctreeDefine::GetBitMask(i), 0u);
    EXPECT_EQ(KVXPolySPOctreeDefine::IsBitSet(i, 0xffu), 0u);
    unsigned int mask = 0x5u;
    unsigned char byte = 0x5u;
    KVXPolySPOctreeDefine::SetBit(i, mask);
    KVXPolySPOctreeDefine::SetBit(i, byte);
    KVXPolySPOctreeDefine::ResetBit(i, mask);
    EXPECT_EQ(mask, 0x5u);
    EXPECT_EQ(byte, 0x5u);
    EXPECT_EQ(node.SetChildNode(i, &sub), KVX_E_FAIL);
    EXPECT_EQ(node.SetChildLeaf(i, &leaf), KVX_E_FAIL);
    node.ClearChild(i);
    EXPECT_EQ(node.GetChildNode(i), nullptr);
    EXPECT_EQ(node.GetChildLeaf(i), nullptr);
    EXPECT_FALSE(node.IsChildANode(i));
    // An out-of-range child reads as empty and as no node, so code that asks before descending
    // will not follow it.
    EXPECT_TRUE(node.IsChildEmpty(i));
    EXPECT_EQ(node.GetChildNodeMask(), 128u);
    EXPECT_EQ(node.GetChildNode(7), &sub);
    EXPECT_GT(errors.Count(), 0);
  }
  // Levels of a path stop at 14. A bad level gives null or -1, and the two calls raise one
  // assertion each.
  for (int k : {-1, 15, 16}) {
    SCOPED_TRACE(k);
    kvxtest::CountFatalErrors errors;
    EXPECT_EQ(path.GetNode(k), nullptr);
    EXPECT_EQ(path.GetChildNumber(k), -1);
    EXPECT_EQ(errors.Count(), 2);
  }
}

// Addresses vary from run to run: they are replaced by "@".
std::string WithoutAddresses(const std::string& iText) {
  std::string out;
  for (std::size_t i = 0; i < iText.size(); ++i) {
    // The two leading spaces and the trailing one keep a line such as "    Number of triangles"
    // from matching.
    const bool node = iText.compare(i, 7, "  Node ") == 0, leaf = iText.compare(i, 7, "  Leaf ") == 0;
    if (!node && !leaf) {
      out += iText[i];
      continue;
    }
    out += iText.substr(i, 7) + "@";
    // Skips the marker and then the address up to the line's end. The newline is written by hand,
    // and the loop's own step passes the one in the input, so "  Node 0x12" becomes "  Node @" on
    // a line of its own.
    i += 7;
    while (i < iText.size() && iText[i] != '\n') ++i;
    out += '\n';
  }
  return out;
}

TEST(KVXPolySPOctreeStorage, PrintOfNodesAndLeaves) {
  std::vector<int> many;
  for (int t = 1; t <= 17; ++t) many.push_back(10 * t);
  int few[] = {4, 8};
  KVXPolySPOctreeLeaf big(many.data(), 17), small(few, 2);
  KVXPolySPOctreeNode root, sub;
  // Attaching children does not update the counts, so they are set by hand: 19 is the 17 of the
  // big leaf plus the 2 of the small one.
  root.SetNbTriangles(19);
  sub.SetNbTriangles(17);
  root.SetChildNode(2, &sub);
  root.SetChildLeaf(5, &small);
  sub.SetChildLeaf(7, &big);

  kvxtest::CaptureOutput capture;
  root.Print(KVXGMQOutput::GetOut(), 0, nullptr);
  const std::string text = WithoutAddresses(capture.Text());
  // An empty child is shown as L, just like a leaf. Only child 2, a node, gives N.
  std::string expected = "  Node @\n    Depth 0 \n    Number of triangles: 19\n    Children: LLNLLLLL\n";
  for (int i = 0; i < 8; ++i) {
    const std::string digit(1, char('0' + i));
    if (i == 2) {
      expected += "  Node @\n    Depth 1 (2)\n    Number of triangles: 17\n    Children: LLLLLLLL\n";
      // The digits in brackets are the child numbers from the root down, so (27) is child 7 of
      // child 2. Empty children print their depth line and nothing more.
      for (int j = 0; j < 7; ++j) expected += "  Leaf @\n    Depth 2 (2" + std::string(1, char('0' + j)) + ")\n";
      expected += "  Leaf @\n    Depth 2 (27)\n    Number of triangles: 17\n    Triangles: ";
      // Sixteen numbers fit on a line. The big leaf has 17 so that the last one, 170, has to go to
      // an indented second line.
      for (int t = 1; t <= 16; ++t) expected += std::to_string(10 * t) + " ";
      expected += "\n               170 \n";
    } else if (i == 5) {
      expected += "  Leaf @\n    Depth 1 (5)\n    Number of triangles: 2\n    Triangles: 4 8 \n";
    } else {
      expected += "  Leaf @\n    Depth 1 (" + digit + ")\n";
    }
  }
  EXPECT_EQ(text, expected);

  capture.Clear();
  // Printing a list needs no leaf. With a null list and a count of 0, the count line appears and
  // the line of triangles is left out.
  KVXPolySPOctreeLeaf::Print(KVXGMQOutput::GetOut(), nullptr, 0);
  EXPECT_EQ(capture.Text(), "    Number of triangles: 0\n");
}

}  // namespace
