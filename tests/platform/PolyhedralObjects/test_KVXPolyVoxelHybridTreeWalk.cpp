#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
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

      // The leaves still waiting at the end handed over two at a time: the
      // same leaves in the same order (every walk of two leaves or more ends
      // with two waiting), and a two-leaf call that answers false stops it.
      std::vector<Leaf> paired;
      std::size_t twoLeafCalls = 0;
      auto one = [&](int iFirst, int iCount) {
        paired.emplace_back(iFirst, iCount);
        return true;
      };
      auto two = [&](int iFirst, int iCount, int iNext, int iNextCount) {
        ++twoLeafCalls;
        paired.emplace_back(iFirst, iCount);
        paired.emplace_back(iNext, iNextCount);
        return true;
      };
      EXPECT_TRUE(tree->VisitSegmentLeaves(
          depthFirst.data(), segment, tol, one, [](int, int) {}, two));
      ASSERT_EQ(paired, expected);
      EXPECT_EQ(twoLeafCalls > 0, expected.size() >= 2);
      EXPECT_EQ(tree->VisitSegmentLeaves(
                    depthFirst.data(), segment, tol, one, [](int, int) {}, [](int, int, int, int) { return false; }),
                expected.size() < 2);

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


// The ray set-up as it was first written, one axis after the other, for a
// tree whose boxes reach no coordinate (an empty tree: no largest one to add
// to the margin).
KVXPolyVoxelHybridTree::RayPre ReferenceRay(const KVXPolyVoxelHybridTree::Segment& iSegment, double iTolerance) {
  KVXPolyVoxelHybridTree::RayPre ray{};
  const double* o = iSegment.GetOriginCoords();
  const double* d = iSegment.GetDirectionCoords();
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double oMax = std::max(std::fabs(o[0]), std::max(std::fabs(o[1]), std::fabs(o[2])));
  ray.valid = dd > 0.0 && dd < DBL_MAX && oMax < DBL_MAX;
  if (!ray.valid) return ray;
  const double margin = std::max(iTolerance, 0.0) + (oMax + 0.0) * 0x1p-19;
  const double len = std::sqrt(dd);
  for (int a = 0; a < 3; ++a) {
    const int back = std::signbit(d[a]) ? 1 : 0;
    const double huge[2] = {1e30, -1e30};
    const double inv = std::fabs(d[a]) < 1e-30 * len ? huge[back] : len / d[a];
    ray.inv[a] = static_cast<float>(inv);
    ray.nearRow[a] = 2 * a + back;
    ray.farRow[a] = 2 * a + 1 - back;
    const float shifted[2] = {static_cast<float>(o[a] + margin), static_cast<float>(o[a] - margin)};
    ray.nearOff[a] = shifted[back];
    ray.farOff[a] = shifted[1 - back];
  }
  ray.tMin = static_cast<float>(-margin);
  const double tMax = (iSegment.GetLength() * len + margin) * (1.0 + 0x1p-20);
  ray.tMax = tMax >= FLT_MAX ? std::numeric_limits<float>::infinity() : static_cast<float>(tMax);
  return ray;
}

// PrepareRay works out every axis at once: the same bits as the axis-by-axis
// set-up for directions of both signs on each axis, zero (of either sign),
// tiny, subnormal and huge components, far origins, tolerances zero,
// negative and not a number, and lengths whose end passes the float range.
TEST(KVXPolyVoxelHybridTreeWalk, RayDataMatchesTheAxisByAxisSetUp) {
  const auto empty = MakeBoxTree({});
  ASSERT_TRUE(empty);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double sub = std::numeric_limits<double>::denorm_min();
  struct Case {
    KVXMathPoint o;
    KVXMathVector d;
    double length, tolerance;
  };
  std::vector<Case> cases = {
      {KVXMathPoint(0, 0, 0), KVXMathVector(1, 0, 0), 1.0, 0.0},
      {KVXMathPoint(0, 0, 0), KVXMathVector(-1, -0.0, 0.0), 1.0, 0.5},
      {KVXMathPoint(-0.0, 3, -7), KVXMathVector(-0.0, -0.0, -2), KVXMathInfinite, 1e-3},
      {KVXMathPoint(1, 2, 3), KVXMathVector(1e-31, -1e-31, 1), 4.0, 0.0},
      {KVXMathPoint(1, 2, 3), KVXMathVector(1e-29, -1e-29, -1), 4.0, 0.0},
      {KVXMathPoint(1, 2, 3), KVXMathVector(sub, -sub, 1e-300), 1.0, 0.0},
      {KVXMathPoint(1, 2, 3), KVXMathVector(1e150, -1e150, 3), 1.0, 0.0},
      {KVXMathPoint(1e30, -1e35, 5), KVXMathVector(0.3, 0.4, -0.5), KVXMathInfinite, 0.0},
      {KVXMathPoint(0.1, 0.2, 0.3), KVXMathVector(0.3, -0.4, 0.5), 1e300, 0.25},
      {KVXMathPoint(0.1, 0.2, 0.3), KVXMathVector(0.3, -0.4, 0.5), 1.0, -2.0},
      {KVXMathPoint(0.1, 0.2, 0.3), KVXMathVector(-0.3, 0.4, -0.5), 1.0, nan},
      {KVXMathPoint(0, 0, 0), KVXMathVector(0, 0, 0), 1.0, 0.0},
      {KVXMathPoint(0, 0, 0), KVXMathVector(nan, 0, 1), 1.0, 0.0},
      {KVXMathPoint(0, inf, 0), KVXMathVector(0, 1, 0), 1.0, 0.0},
      {KVXMathPoint(0, 0, 0), KVXMathVector(1e200, 1e200, 0), 1.0, 0.0},
  };
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> pos(-50, 50), dir(-1, 1);
  for (int q = 0; q < 200; ++q) {
    const double x = pos(rng), y = pos(rng), z = pos(rng);
    const double dx = dir(rng), dy = dir(rng), dz = dir(rng);
    cases.push_back({KVXMathPoint(x, y, z), KVXMathVector(dx, dy, dz), q % 2 ? 10.0 : KVXMathInfinite,
                     q % 3 ? 0.0 : 0.01});
  }
  auto bits = [](const auto& iValue) {
    std::vector<unsigned char> out(sizeof(iValue));
    std::memcpy(out.data(), &iValue, sizeof(iValue));
    return out;
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    const KVXPolyVoxelHybridTree::Segment segment(cases[c].o, cases[c].d, cases[c].length);
    const KVXPolyVoxelHybridTree::RayPre expected = ReferenceRay(segment, cases[c].tolerance);
    KVXPolyVoxelHybridTree::RayPre got{};
    EXPECT_EQ(empty->PrepareRay(segment, cases[c].tolerance, got), expected.valid);
    ASSERT_EQ(got.valid, expected.valid);
    if (!expected.valid) continue;
    EXPECT_EQ(bits(got.nearOff), bits(expected.nearOff));
    EXPECT_EQ(bits(got.farOff), bits(expected.farOff));
    EXPECT_EQ(bits(got.inv), bits(expected.inv));
    EXPECT_EQ(bits(got.nearRow), bits(expected.nearRow));
    EXPECT_EQ(bits(got.farRow), bits(expected.farRow));
    EXPECT_EQ(bits(got.tMin), bits(expected.tMin));
    EXPECT_EQ(bits(got.tMax), bits(expected.tMax));
  }
}

}  // namespace
