#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "KVXPolyVoxelHybridTree.h"
#include "KVXTestBoxTree.h"
#include "KVXTolerance.h"

namespace {

using kvxtest::BoxTree;
using kvxtest::MakeBoxTree;

using Leaf = std::pair<int, int>;  // first slot, count

// The walk as it was first written, kept here as the reference of the order
// of the leaves: the node test lane by lane on the ray data of PrepareRay,
// children in lane order, the first inner child met walked next and the
// others stacked, leaves listed as they are met.
unsigned ReferenceHitsNode(const KVXPolyVoxelHybridTree::Node& iNode, const KVXPolyVoxelHybridTree::RayPre& iRay) {
  unsigned mask = 0;
  for (int k = 0; k < 4; ++k) {
    auto t = [&](int iRow, float iOff, float iInv) { return (iNode.box[iRow][k] - iOff) * iInv; };
    auto vmax = [](float a, float b) { return a > b ? a : b; };
    auto vmin = [](float a, float b) { return a < b ? a : b; };
    const float tx0 = t(iRay.nearRow[0], iRay.nearOff[0], iRay.inv[0]);
    const float ty0 = t(iRay.nearRow[1], iRay.nearOff[1], iRay.inv[1]);
    const float tz0 = t(iRay.nearRow[2], iRay.nearOff[2], iRay.inv[2]);
    const float tx1 = t(iRay.farRow[0], iRay.farOff[0], iRay.inv[0]);
    const float ty1 = t(iRay.farRow[1], iRay.farOff[1], iRay.inv[1]);
    const float tz1 = t(iRay.farRow[2], iRay.farOff[2], iRay.inv[2]);
    const float tn = vmax(vmax(tx0, ty0), vmax(tz0, iRay.tMin));
    const float tf = vmin(vmin(tx1, ty1), vmin(tz1, iRay.tMax));
    if (tn <= tf) mask |= 1u << k;
  }
  return mask;
}

std::vector<Leaf> ReferenceLeaves(const KVXPolyVoxelHybridTree& iTree, const KVXPolyVoxelHybridTree::Segment& iSegment,
                                  double iTolerance) {
  std::vector<Leaf> leaves;
  KVXPolyVoxelHybridTree::RayPre ray;
  if (iTree.GetNbNodes() == 0 || !iTree.PrepareRay(iSegment, iTolerance, ray)) return leaves;
  const KVXPolyVoxelHybridTree::Node* nodes = iTree.GetNodes();
  std::vector<int> stack;
  int current = 0;
  for (;;) {
    const KVXPolyVoxelHybridTree::Node& n = nodes[current];
    int next = -1;
    for (unsigned mask = ReferenceHitsNode(n, ray); mask; mask &= mask - 1) {
      const int k = std::countr_zero(mask);
      if (n.count[k] > 0) {
        leaves.emplace_back(n.index[k], n.count[k]);
      } else if (n.count[k] == 0) {
        if (next < 0)
          next = n.index[k];
        else
          stack.push_back(n.index[k]);
      }
    }
    if (next >= 0) {
      current = next;
    } else {
      if (stack.empty()) break;
      current = stack.back();
      stack.pop_back();
    }
  }
  return leaves;
}

// Records what the virtual form of the walk is told.
struct Recorder final : KVXPolyVoxelHybridTree::LeafVisitor {
  std::vector<Leaf> visited, prefetched;
  std::size_t stopAfter = static_cast<std::size_t>(-1);
  bool Visit(int iFirst, int iCount) override {
    visited.emplace_back(iFirst, iCount);
    return visited.size() < stopAfter;
  }
  void Prefetch(int iFirst, int iCount) override { prefetched.emplace_back(iFirst, iCount); }
};

std::vector<KVXMathBox> RandomBoxes(int iCount, std::mt19937& ioRng, double iSize, bool iFlat) {
  std::uniform_real_distribution<double> pos(-10, 10), size(0, iSize);
  std::vector<KVXMathBox> boxes;
  for (int i = 0; i < iCount; ++i) {
    const KVXMathPoint lo(pos(ioRng), pos(ioRng), iFlat ? 0.01 * pos(ioRng) : pos(ioRng));
    boxes.emplace_back(lo, lo + KVXMathVector(size(ioRng), size(ioRng), iFlat ? 0.0 : size(ioRng)));
  }
  return boxes;
}

// Segments of every kind over the box [-12, 12]^3: random ones, rays along
// the axes (zero direction components, both signs), from inside boxes, along
// box faces, short ones, and a few that miss everything.
std::vector<std::pair<KVXPolyVoxelHybridTree::Segment, double>> Segments(const std::vector<KVXMathBox>& iBoxes,
                                                                         std::mt19937& ioRng) {
  std::uniform_real_distribution<double> pos(-12, 12), dir(-1, 1);
  std::vector<std::pair<KVXPolyVoxelHybridTree::Segment, double>> out;
  for (int q = 0; q < 600; ++q) {
    KVXMathPoint o(pos(ioRng), pos(ioRng), pos(ioRng));
    KVXMathVector d(dir(ioRng), dir(ioRng), dir(ioRng));
    double length = q % 3 == 0 ? 4.0 : KVXMathInfinite;
    if (q % 5 == 1) d = KVXMathVector(0, 0, q % 2 ? 1 : -1);
    if (q % 5 == 2) d = KVXMathVector(q % 2 ? -1 : 1, 0, 0);
    if (q % 7 == 2) o = iBoxes[static_cast<std::size_t>(q) % iBoxes.size()].GetCenter();
    if (q % 11 == 3) {
      const KVXMathBox& b = iBoxes[static_cast<std::size_t>(q) % iBoxes.size()];
      o = KVXMathPoint(b.GetMin().GetX(), b.GetMin().GetY(), -20);
      d = KVXMathVector(0, 0, 1);
    }
    if (q % 13 == 4) o = KVXMathPoint(40, 40, 40);
    const double tol = q % 2 ? 0.0 : (q % 4 == 0 ? 1e-3 : 0.5);
    out.emplace_back(KVXPolyVoxelHybridTree::Segment(o, d, length), tol);
  }
  return out;
}

// Both forms of the walk visit exactly the leaves of the reference walk, in
// its order, and announce each to the prefetcher before visiting it; a
// visitor that stops the walk sees the first leaves of that order and no more.
TEST(KVXPolyVoxelHybridTreeWalk, LeavesComeInTheReferenceOrder) {
  std::mt19937 rng(5);
  struct Case {
    const char* name;
    std::vector<KVXMathBox> boxes;
  };
  std::vector<Case> cases;
  cases.push_back({"solid", RandomBoxes(4000, rng, 0.8, false)});
  cases.push_back({"flat", RandomBoxes(4000, rng, 0.8, true)});
  cases.push_back({"large", RandomBoxes(300, rng, 9.0, false)});
  cases.push_back({"few", RandomBoxes(3, rng, 1.0, false)});
  {
    std::vector<KVXMathBox> same(50, KVXMathBox(KVXMathPoint(1, 1, 1), KVXMathPoint(2, 2, 2)));
    cases.push_back({"one box repeated", same});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tree = MakeBoxTree(c.boxes);
    ASSERT_TRUE(tree);
    // The depth-first copy: the same nodes, each one's first inner child
    // right after it.
    bool failed = true;
    const KVXPolyVoxelHybridTree::NodeArray depthFirst = tree->MakeDepthFirstNodes(failed);
    ASSERT_FALSE(failed);
    ASSERT_EQ(depthFirst.size(), static_cast<std::size_t>(tree->GetNbNodes()));
    for (std::size_t j = 0; j < depthFirst.size(); ++j) {
      const KVXPolyVoxelHybridTree::Node& n = depthFirst[j];
      for (int k = 0; k < 4; ++k) {
        if (n.count[k] != 0) continue;
        EXPECT_EQ(n.index[k], static_cast<int>(j) + 1) << "node " << j;
        break;
      }
    }
    std::size_t nbLeaves = 0;
    for (const auto& [segment, tol] : Segments(c.boxes, rng)) {
      const std::vector<Leaf> expected = ReferenceLeaves(*tree, segment, tol);
      nbLeaves += expected.size();

      std::vector<Leaf> visited, prefetched;
      EXPECT_TRUE(tree->VisitSegmentLeaves(
          segment, tol,
          [&](int iFirst, int iCount) {
            // Every leaf is announced before it is visited.
            EXPECT_GT(prefetched.size(), visited.size());
            visited.emplace_back(iFirst, iCount);
            return true;
          },
          [&](int iFirst, int iCount) { prefetched.emplace_back(iFirst, iCount); }));
      ASSERT_EQ(visited, expected);
      ASSERT_EQ(prefetched, expected);

      Recorder all;
      EXPECT_TRUE(tree->VisitSegmentLeaves(segment, tol, static_cast<KVXPolyVoxelHybridTree::LeafVisitor&>(all)));
      ASSERT_EQ(all.visited, expected);

      // Over the depth-first copy.
      std::vector<Leaf> copyVisited, copyPrefetched;
      EXPECT_TRUE(tree->VisitSegmentLeaves(
          depthFirst.data(), segment, tol,
          [&](int iFirst, int iCount) {
            copyVisited.emplace_back(iFirst, iCount);
            return true;
          },
          [&](int iFirst, int iCount) { copyPrefetched.emplace_back(iFirst, iCount); }));
      ASSERT_EQ(copyVisited, expected);
      ASSERT_EQ(copyPrefetched, expected);

      // Stopped after one leaf, and after all but the last.
      for (std::size_t stop : {std::size_t{1}, expected.size() > 1 ? expected.size() - 1 : std::size_t{1}}) {
        if (expected.empty()) break;
        Recorder some;
        some.stopAfter = stop;
        EXPECT_FALSE(tree->VisitSegmentLeaves(segment, tol, static_cast<KVXPolyVoxelHybridTree::LeafVisitor&>(some)));
        ASSERT_EQ(some.visited, std::vector<Leaf>(expected.begin(), expected.begin() + static_cast<long>(stop)));
        std::size_t calls = 0;
        EXPECT_FALSE(tree->VisitSegmentLeaves(segment, tol, [&](int, int) { return ++calls < stop; }));
        EXPECT_EQ(calls, stop);
        calls = 0;
        EXPECT_FALSE(tree->VisitSegmentLeaves(
            depthFirst.data(), segment, tol, [&](int, int) { return ++calls < stop; }, [](int, int) {}));
        EXPECT_EQ(calls, stop);
      }
    }
    EXPECT_GT(nbLeaves, 0u);
  }
}

// Rays the walk refuses (zero or non-finite direction, non-finite origin)
// reach no leaf, and an empty tree has none to reach.
TEST(KVXPolyVoxelHybridTreeWalk, InvalidRaysAndEmptyTrees) {
  std::mt19937 rng(9);
  const auto tree = MakeBoxTree(RandomBoxes(500, rng, 1.0, false));
  ASSERT_TRUE(tree);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const KVXPolyVoxelHybridTree::Segment bad[] = {
      {KVXMathPoint(0, 0, 0), KVXMathVector(0, 0, 0), KVXMathInfinite},
      {KVXMathPoint(0, 0, 0), KVXMathVector(nan, 0, 1), KVXMathInfinite},
      {KVXMathPoint(0, 0, 0), KVXMathVector(inf, 0, 1), KVXMathInfinite},
      {KVXMathPoint(nan, 0, 0), KVXMathVector(0, 0, 1), KVXMathInfinite},
      {KVXMathPoint(0, -inf, 0), KVXMathVector(0, 1, 0), KVXMathInfinite},
  };
  for (const auto& s : bad) {
    int calls = 0;
    EXPECT_TRUE(tree->VisitSegmentLeaves(s, 0.0, [&](int, int) { return ++calls, true; }));
    EXPECT_EQ(calls, 0);
  }
  const auto empty = MakeBoxTree({});
  ASSERT_TRUE(empty);
  int calls = 0;
  EXPECT_TRUE(empty->VisitSegmentLeaves({KVXMathPoint(0, 0, 0), KVXMathVector(1, 0, 0), 1.0}, 0.0,
                                        [&](int, int) { return ++calls, true; }));
  EXPECT_EQ(calls, 0);
  bool failed = true;
  EXPECT_TRUE(empty->MakeDepthFirstNodes(failed).empty());
  EXPECT_FALSE(failed);
  EXPECT_TRUE(empty->VisitSegmentLeaves(
      nullptr, {KVXMathPoint(0, 0, 0), KVXMathVector(1, 0, 0), 1.0}, 0.0, [&](int, int) { return ++calls, true; },
      [](int, int) {}));
  EXPECT_EQ(calls, 0);
}

}  // namespace
