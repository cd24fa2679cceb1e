#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "KVXPolyVoxelHybridTree.h"
#include "KVXTaskParallel.h"
#include "KVXTestBoxTree.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"

namespace {

using kvxtest::BoxTree;
using kvxtest::MakeBoxTree;

// Exact reference: does the segment come within the tolerance of the box?
// (Slab test on the box grown by the tolerance, in long double.)
bool SegmentMeetsBox(const KVXPolyVoxelHybridTree::Segment& iS, double iTol, const KVXMathBox& iBox) {
  if (iBox.IsEmpty()) return false;
  const double* o = iS.GetOriginCoords();
  const double* d = iS.GetDirectionCoords();
  long double t0 = 0.0L, t1 = iS.GetLength();
  for (int a = 0; a < 3; ++a) {
    const long double lo = static_cast<long double>(iBox.GetMin()[a]) - iTol;
    const long double hi = static_cast<long double>(iBox.GetMax()[a]) + iTol;
    if (d[a] == 0.0) {
      if (o[a] < lo || o[a] > hi) return false;
      continue;
    }
    long double ta = (lo - o[a]) / d[a], tb = (hi - o[a]) / d[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
  }
  return t0 <= t1;
}

std::multiset<int> IteratorElements(const KVXPolyVoxelHybridTree& iTree, const KVXPolyVoxelHybridTree::Segment& iS,
                                    double iTol) {
  std::multiset<int> out;
  std::unique_ptr<KVXPolyVoxelHybridTree::FilteredIterator> it(iTree.GetSegmentFilteredIterator(iS, iTol));
  EXPECT_NE(it, nullptr);
  for (it->Begin(); !it->End(); it->Next()) out.insert(it->GetCurrentElement());
  EXPECT_EQ(it->GetCurrentElement(), 0);
  return out;
}

std::vector<KVXMathBox> RandomBoxes(int iN, std::mt19937& ioRng, double iSize, bool iFlat) {
  std::uniform_real_distribution<double> pos(-10, 10), ext(0, iSize);
  std::vector<KVXMathBox> boxes;
  for (int i = 0; i < iN; ++i) {
    const KVXMathPoint lo(pos(ioRng), pos(ioRng), pos(ioRng));
    KVXMathVector e(ext(ioRng), ext(ioRng), ext(ioRng));
    if (iFlat) e[i % 3] = 0.0;  // boxes of axis-aligned triangles
    boxes.emplace_back(lo, lo + e);
  }
  return boxes;
}

// Every element whose box the segment meets within the tolerance comes out,
// and none twice, for random and awkward segments: axis-parallel, starting
// inside boxes, grazing box faces, short ones.
TEST(KVXPolyVoxelHybridTree, SegmentQueryFindsEveryBoxOnce) {
  std::mt19937 rng(12345);
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "flat boxes" : "solid boxes");
    const std::vector<KVXMathBox> boxes = RandomBoxes(3000, rng, 1.0, flat);
    const auto tree = MakeBoxTree(boxes);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetNbSlots(), 3000);
    EXPECT_LT(tree->GetDepth(), KVXPolyVoxelHybridTree::kMaxStack);
    std::uniform_real_distribution<double> pos(-12, 12), dir(-1, 1);
    for (int q = 0; q < 400; ++q) {
      KVXMathPoint o(pos(rng), pos(rng), pos(rng));
      KVXMathVector d(dir(rng), dir(rng), dir(rng));
      double length = q % 3 == 0 ? 5.0 : KVXMathInfinite;
      if (q % 5 == 1) d = KVXMathVector(0, 0, q % 2 ? 1 : -1);             // axis-parallel
      if (q % 7 == 2) o = boxes[static_cast<std::size_t>(q)].GetCenter();  // inside a box
      if (q % 11 == 3) {                                                   // along a box face
        const KVXMathBox& b = boxes[static_cast<std::size_t>(q)];
        o = KVXMathPoint(b.GetMin().GetX(), b.GetMin().GetY(), -20);
        d = KVXMathVector(0, 0, 1);
      }
      const double tol = q % 2 ? 0.0 : 1e-3;
      const KVXPolyVoxelHybridTree::Segment s(o, d, length);
      const std::multiset<int> found = IteratorElements(*tree, s, tol);
      for (int e : found) EXPECT_EQ(found.count(e), 1u) << e;
      for (int e = 1; e <= 3000; ++e)
        if (SegmentMeetsBox(s, tol, boxes[static_cast<std::size_t>(e - 1)])) {
          ASSERT_EQ(found.count(e), 1u) << "query " << q << " misses element " << e;
        }
      // The visitor walks the same leaves.
      std::multiset<int> visited;
      tree->VisitSegmentLeaves(s, tol, [&](int first, int count) {
        for (int k = first; k < first + count; ++k) visited.insert(tree->GetSlotElement(k));
        return true;
      });
      EXPECT_EQ(visited, found);
    }
  }
}

// Inputs that defeat a plain surface-area split: one point repeated, sizes
// growing geometrically along a line, a single element. The build must end,
// keep its depth within the walk's stack and still find everything.
TEST(KVXPolyVoxelHybridTree, DegenerateDistributions) {
  struct Case {
    const char* name;
    std::vector<KVXMathBox> boxes;
  };
  std::vector<Case> cases;
  cases.push_back({"all at one point", std::vector<KVXMathBox>(5000, KVXMathBox({1, 1, 1}, {1, 1, 1}))});
  {
    std::vector<KVXMathBox> b;
    for (int i = 0; i < 2000; ++i) {
      const double x = std::ldexp(1.0, -(i % 900));
      b.emplace_back(KVXMathPoint(x, 0, 0), KVXMathPoint(2 * x, 1e-300, 0));
    }
    cases.push_back({"geometric sizes", b});
  }
  cases.push_back({"one element", {KVXMathBox({0, 0, 0}, {1, 1, 1})}});
  {
    std::vector<KVXMathBox> b(300, KVXMathBox({0, 0, 0}, {1, 1, 1}));
    b.push_back(KVXMathBox());  // empty: never found
    b.emplace_back(KVXMathPoint(NAN, 0, 0), KVXMathPoint(1, 1, 1));
    cases.push_back({"with empty and non-finite boxes", b});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tree = MakeBoxTree(c.boxes);
    ASSERT_NE(tree, nullptr);
    EXPECT_LT(tree->GetDepth(), KVXPolyVoxelHybridTree::kMaxStack);
    const KVXPolyVoxelHybridTree::Segment s({0.5, 0.5, -5}, {0, 0, 1}, KVXMathInfinite);
    const KVXPolyVoxelHybridTree::Segment sx({-1, 5e-301, 0}, {1, 0, 0}, KVXMathInfinite);
    for (const auto* seg : {&s, &sx}) {
      const std::multiset<int> found = IteratorElements(*tree, *seg, 1e-6);
      for (int e = 1; e <= static_cast<int>(c.boxes.size()); ++e) {
        const KVXMathBox& b = c.boxes[static_cast<std::size_t>(e - 1)];
        if (SegmentMeetsBox(*seg, 1e-6, b)) {
          EXPECT_EQ(found.count(e), 1u) << e;
        }
        if (b.IsEmpty() || std::isnan(b.GetMin().GetX())) {
          EXPECT_EQ(found.count(e), 0u) << e;
        }
      }
    }
  }
}

TEST(KVXPolyVoxelHybridTree, BuildContract) {
  double precision = KVXMathInfinite;
  EXPECT_EQ(KVXPolyVoxelHybridTree::CreateBlankVoxelTree(-1, KVXMathBox({0, 0, 0}, {1, 1, 1}), precision), nullptr);
  EXPECT_EQ(KVXPolyVoxelHybridTree::CreateBlankVoxelTree(3, KVXMathBox({0, 0, 0}, {INFINITY, 1, 1}), precision),
            nullptr);
  std::unique_ptr<KVXPolyVoxelHybridTree> blank(
      KVXPolyVoxelHybridTree::CreateBlankVoxelTree(3, KVXMathBox({-4, 0, 0}, {1, 1, 1}), precision));
  ASSERT_NE(blank, nullptr);
  EXPECT_GT(precision, 0.0);
  EXPECT_LT(precision, 1e-5);
  // The blank tree has no boxes of its own.
  EXPECT_EQ(blank->AddElement(1), KVX_E_NOTIMPL);
  EXPECT_EQ(blank->GetNbElements(), 0);

  // A failing box adds nothing; the others are asked once each.
  BoxTree tree(*blank, precision, {KVXMathBox({0, 0, 0}, {1, 1, 1}), KVXMathBox({2, 0, 0}, {3, 1, 1})});
  EXPECT_EQ(tree.AddElement(1), 0);
  EXPECT_EQ(tree.AddElement(9), KVX_E_INVALIDARG);
  EXPECT_EQ(tree.AddElement(2), 0);
  EXPECT_EQ(tree.calls, 3);
  EXPECT_EQ(tree.GetNbElements(), 2);
  // Before the build nothing is found; after it, both.
  const KVXPolyVoxelHybridTree::Segment s({-1, 0.5, 0.5}, {1, 0, 0}, KVXMathInfinite);
  EXPECT_TRUE(IteratorElements(tree, s, 0).empty());
  ASSERT_EQ(tree.ClassifyVoxelStradlers(), 0);
  EXPECT_EQ(IteratorElements(tree, s, 0), (std::multiset<int>{1, 2}));
  // A segment that stops short, one behind its origin, a zero direction.
  EXPECT_EQ(IteratorElements(tree, KVXPolyVoxelHybridTree::Segment({-1, 0.5, 0.5}, {1, 0, 0}, 0.5), 0).size(), 0u);
  EXPECT_EQ(IteratorElements(tree, KVXPolyVoxelHybridTree::Segment({5, 0.5, 0.5}, {1, 0, 0}, 1e30), 0).size(), 0u);
  EXPECT_EQ(IteratorElements(tree, KVXPolyVoxelHybridTree::Segment({0.5, 0.5, 0.5}, {0, 0, 0}, 1e30), 0).size(), 0u);
  // An empty tree finds nothing.
  BoxTree empty(*blank, precision, {});
  ASSERT_EQ(empty.ClassifyVoxelStradlers(), 0);
  EXPECT_TRUE(IteratorElements(empty, s, 1).empty());
}

}  // namespace

namespace {

// What a tree shows of its shape: node count, depth, the slot order and the
// leaves (first slot, count) that segments reach, in the walk's order.
struct TreeShape {
  int nodes = 0;
  int depth = 0;
  std::vector<int> slots;
  std::vector<std::pair<int, int>> leaves;
  bool operator==(const TreeShape&) const = default;
};

TreeShape ShapeOf(const KVXPolyVoxelHybridTree& iTree, const std::vector<KVXPolyVoxelHybridTree::Segment>& iSegments) {
  TreeShape shape;
  shape.nodes = iTree.GetNbNodes();
  shape.depth = iTree.GetDepth();
  for (int s = 0; s < iTree.GetNbSlots(); ++s) shape.slots.push_back(iTree.GetSlotElement(s));
  for (const auto& segment : iSegments)
    iTree.VisitSegmentLeaves(segment, 1e-9, [&](int iFirst, int iCount) {
      shape.leaves.emplace_back(iFirst, iCount);
      return true;
    });
  return shape;
}

}  // namespace

// A build large enough to split its subtrees on the workers gives the tree of
// a build on one thread, whatever the number of workers.
TEST(KVXPolyVoxelHybridTreeParallel, BuildDoesNotDependOnTheWorkers) {
  std::mt19937 rng(41);
  for (const bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat boxes" : "solid boxes");
    const std::vector<KVXMathBox> boxes = RandomBoxes(160000, rng, flat ? 0.05 : 0.2, flat);
    std::uniform_real_distribution<double> pos(-11, 11), dir(-1, 1);
    std::vector<KVXPolyVoxelHybridTree::Segment> segments;
    for (int i = 0; i < 200; ++i)
      segments.emplace_back(KVXMathPoint(pos(rng), pos(rng), pos(rng)), KVXMathVector(dir(rng), dir(rng), dir(rng)),
                            30.0);
    TreeShape serial;
    {
      KVXTaskParallel::ScopedConcurrency one(1);
      const auto tree = MakeBoxTree(boxes);
      ASSERT_TRUE(tree);
      serial = ShapeOf(*tree, segments);
    }
    ASSERT_EQ(static_cast<int>(serial.slots.size()), 160000);
    ASSERT_FALSE(serial.leaves.empty());
    for (const int workers : {2, 5, 64}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      KVXTaskParallel::ScopedConcurrency limit(workers);
      const auto tree = MakeBoxTree(boxes);
      ASSERT_TRUE(tree);
      EXPECT_TRUE(ShapeOf(*tree, segments) == serial);
    }
  }
}

// Boxes the tree leaves out (a NaN, an infinite or beyond-float coordinate in
// any place, lo above hi on any axis, empty) among usable ones, and the
// largest coordinate (which sets the walk's margin) in each place in turn:
// the one-thread build keeps the elements and finds the leaves that the
// chunked pass on the workers does.
TEST(KVXPolyVoxelHybridTreeParallel, LeftOutBoxesAndTheLargestCoordinateAlikeOnOneThreadAndOnTheWorkers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<KVXMathBox> leftOut = {
      KVXMathBox(KVXMathPoint(nan, 0, 0), KVXMathPoint(1, 1, 1)),
      KVXMathBox(KVXMathPoint(0, nan, 0), KVXMathPoint(1, 1, 1)),
      KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(1, 1, nan)),
      KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(inf, 1, 1)),
      KVXMathBox(KVXMathPoint(0, -inf, 0), KVXMathPoint(1, 1, 1)),
      KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(1, 1, 1e39)),
      KVXMathBox(KVXMathPoint(-1e39, 0, 0), KVXMathPoint(1, 1, 1)),
      KVXMathBox(KVXMathPoint(2, 0, 0), KVXMathPoint(1, 1, 1)),
      KVXMathBox(KVXMathPoint(0, 0, 2), KVXMathPoint(1, 1, 1)),
      KVXMathBox(),
  };
  std::mt19937 rng(43);
  const std::vector<KVXMathBox> usable = RandomBoxes(110000, rng, 0.1, false);
  std::vector<KVXMathBox> boxes = usable;
  for (std::size_t i = 0; i < boxes.size(); i += 89) boxes[i] = leftOut[(i / 89) % leftOut.size()];
  // Sized over the usable boxes and one of the largest: a blank tree needs a
  // finite box.
  std::vector<KVXMathBox> sizing = usable;
  sizing.emplace_back(KVXMathPoint(-900, -900, -900), KVXMathPoint(900, 900, 900));
  auto build = [&]() {
    auto tree = kvxtest::EmptyBoxTree(sizing, boxes);
    if (!tree) return tree;
    for (int e = 1; e <= static_cast<int>(boxes.size()); ++e)
      if (tree->AddElement(e) != 0) return decltype(tree)();
    if (tree->ClassifyVoxelStradlers() != 0) return decltype(tree)();
    return tree;
  };
  std::uniform_real_distribution<double> pos(-11, 11), dir(-1, 1);
  std::vector<KVXPolyVoxelHybridTree::Segment> segments;
  for (int i = 0; i < 100; ++i)
    segments.emplace_back(KVXMathPoint(pos(rng), pos(rng), pos(rng)), KVXMathVector(dir(rng), dir(rng), dir(rng)),
                          30.0);
  for (int place = 0; place < 6; ++place) {
    SCOPED_TRACE(testing::Message() << "largest coordinate in place " << place);
    double lo[3] = {-0.5, -0.5, -0.5}, hi[3] = {0.5, 0.5, 0.5};
    (place < 3 ? lo[place] : hi[place - 3]) = place < 3 ? -900.0 : 900.0;
    boxes[55555] = KVXMathBox(KVXMathPoint(lo[0], lo[1], lo[2]), KVXMathPoint(hi[0], hi[1], hi[2]));
    TreeShape serial;
    {
      KVXTaskParallel::ScopedConcurrency one(1);
      const auto tree = build();
      ASSERT_TRUE(tree);
      serial = ShapeOf(*tree, segments);
    }
    const int nbLeftOut = static_cast<int>((boxes.size() + 88) / 89);
    EXPECT_EQ(static_cast<int>(serial.slots.size()), static_cast<int>(boxes.size()) - nbLeftOut);
    KVXTaskParallel::ScopedConcurrency limit(4);
    const auto tree = build();
    ASSERT_TRUE(tree);
    EXPECT_TRUE(ShapeOf(*tree, segments) == serial);
  }
}

namespace {

// FNV-1a over everything the walk reads of a tree: node count, depth, the node
// array bit for bit and the slots' elements and add positions.
std::uint64_t TreeDigest(const KVXPolyVoxelHybridTree& iTree) {
  std::uint64_t h = 1469598103934665603ull;
  auto add = [&](const void* iData, std::size_t iSize) {
    const unsigned char* bytes = static_cast<const unsigned char*>(iData);
    for (std::size_t i = 0; i < iSize; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  };
  const int nodes = iTree.GetNbNodes(), depth = iTree.GetDepth();
  add(&nodes, sizeof(nodes));
  add(&depth, sizeof(depth));
  if (nodes > 0) add(iTree.GetNodes(), sizeof(KVXPolyVoxelHybridTree::Node) * static_cast<std::size_t>(nodes));
  for (int s = 0; s < iTree.GetNbSlots(); ++s) {
    const int e = iTree.GetSlotElement(s), a = iTree.GetSlotAddIndex(s);
    add(&e, sizeof(e));
    add(&a, sizeof(a));
  }
  return h;
}

// Boxes and the digest of their tree as recorded.
struct PinnedBoxes {
  const char* name;
  std::vector<KVXMathBox> boxes;
  std::uint64_t digest;
};

// Each case's tree built on 1, 4 and 64 workers has the recorded digest.
void ExpectPinnedOnWorkers(const std::vector<PinnedBoxes>& iCases) {
  for (const PinnedBoxes& c : iCases) {
    SCOPED_TRACE(c.name);
    for (const int workers : {1, 4, 64}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      KVXTaskParallel::ScopedConcurrency limit(workers);
      const auto tree = MakeBoxTree(c.boxes);
      ASSERT_NE(tree, nullptr);
      EXPECT_EQ(TreeDigest(*tree), c.digest);
    }
  }
}

}  // namespace

// Trees pinned bit for bit as recorded, on one worker and on several: boxes at
// one point, geometric sizes (median splits below the heuristic's depth),
// empty and non-finite boxes among others, and random boxes enough for the
// build to run on the workers.
TEST(KVXPolyVoxelHybridTreeParallel, TreeDigestsArePinned) {
  // The random boxes' coordinates are drawn in another order by the two
  // compilers' builds (argument evaluation order): one table each.
#if defined(__clang__)
  const std::uint64_t kRandomDigests[] = {0x7592cd6a46a4a3b3ull, 0x4c37b6b02c8a2dc1ull, 0xadb829fc24939f51ull};
#else
  const std::uint64_t kRandomDigests[] = {0xa171835ecbf1a799ull, 0x0e699605b909cadaull, 0x49fa97dcdaaca4f8ull};
#endif
  std::vector<PinnedBoxes> cases;
  cases.push_back(
      {"all at one point", std::vector<KVXMathBox>(5000, KVXMathBox({1, 1, 1}, {1, 1, 1})), 0x40ae9dc0b40f3e5aull});
  {
    std::vector<KVXMathBox> b;
    for (int i = 0; i < 2000; ++i) {
      const double x = std::ldexp(1.0, -(i % 900));
      b.emplace_back(KVXMathPoint(x, 0, 0), KVXMathPoint(2 * x, 1e-300, 0));
    }
    cases.push_back({"geometric sizes", b, 0x5e96c7937382a80cull});
  }
  {
    std::mt19937 rng(5);
    std::vector<KVXMathBox> b = RandomBoxes(3000, rng, 0.5, false);
    for (int i = 0; i < 3000; i += 7) b[static_cast<std::size_t>(i)] = KVXMathBox();
    b[10] = KVXMathBox(KVXMathPoint(NAN, 0, 0), KVXMathPoint(1, 1, 1));
    for (int i = 0; i < 40; ++i) b.push_back(b[static_cast<std::size_t>(100 + i % 3)]);  // shared boxes
    cases.push_back({"with empty, non-finite and shared boxes", b, kRandomDigests[0]});
  }
  for (const bool flat : {true, false}) {
    std::mt19937 rng(flat ? 43 : 44);
    cases.push_back({flat ? "flat 220K" : "solid 220K", RandomBoxes(220000, rng, flat ? 0.05 : 0.2, flat),
                     kRandomDigests[flat ? 1 : 2]});
  }
  ExpectPinnedOnWorkers(cases);
}

namespace {

// Boxes whose corners come from iValues (each corner drawn on its own, the
// two of an axis sorted): repeated coordinates, zeros of both signs.
std::vector<KVXMathBox> BoxesFromValues(int iN, std::mt19937& ioRng, const std::vector<double>& iValues) {
  std::uniform_int_distribution<std::size_t> pick(0, iValues.size() - 1);
  std::vector<KVXMathBox> boxes;
  for (int i = 0; i < iN; ++i) {
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      const double u = iValues[pick(ioRng)];
      const double v = iValues[pick(ioRng)];
      lo[a] = u < v ? u : v;
      hi[a] = u < v ? v : u;
    }
    boxes.emplace_back(KVXMathPoint(lo[0], lo[1], lo[2]), KVXMathPoint(hi[0], hi[1], hi[2]));
  }
  return boxes;
}

// Centre plus or minus half extents, each value drawn in its own statement.
std::vector<KVXMathBox> BoxesAround(int iN, std::mt19937& ioRng, double iSpread, double iSize) {
  std::uniform_real_distribution<double> pos(-iSpread, iSpread), ext(0, iSize);
  std::vector<KVXMathBox> boxes;
  for (int i = 0; i < iN; ++i) {
    double c[3], e[3];
    for (int a = 0; a < 3; ++a) c[a] = pos(ioRng);
    for (int a = 0; a < 3; ++a) e[a] = ext(ioRng);
    boxes.emplace_back(KVXMathPoint(c[0] - e[0], c[1] - e[1], c[2] - e[2]),
                       KVXMathPoint(c[0] + e[0], c[1] + e[1], c[2] + e[2]));
  }
  return boxes;
}

}  // namespace

// Builds whose splits turn on ties and rounding, pinned bit for bit as
// recorded, on one worker and on several: corners from a few values with zeros
// of both signs (ties between bins, axes and costs, the sign of a zero in the
// stored boxes), clusters of equal boxes and of boxes sharing a centre, flat
// boxes on a grid (centroids on bin boundaries), coordinates near the ends of
// the float range (extents that overflow, scales that do not exist) and every
// small count a split can see.
TEST(KVXPolyVoxelHybridTreeParallel, TieAndRoundingBuildsArePinned) {
  std::vector<PinnedBoxes> cases;
  {
    std::mt19937 rng(101);
    cases.push_back({"few values, signed zeros, 130K",
                     BoxesFromValues(130000, rng, {-0.0, 0.0, 0.0, -0.0, 1.0, -1.0, 0.5, 2.0, -3.0, 1e-38}),
                     0x082cf626d9702da4ull});
  }
  {
    std::mt19937 rng(102);
    cases.push_back({"few values, signed zeros, 4K", BoxesFromValues(4000, rng, {-0.0, 0.0, 1.0, -1.0, 0.25}), 0xc3f374acf666ea6dull});
  }
  {
    std::mt19937 rng(103);
    std::uniform_int_distribution<int> group(1, 24);
    std::vector<KVXMathBox> b;
    const std::vector<KVXMathBox> centres = BoxesAround(3000, rng, 10.0, 0.3);
    for (const KVXMathBox& box : centres) {
      const int n = group(rng);
      const KVXMathPoint c = box.GetMin() + 0.5 * (box.GetMax() - box.GetMin());
      for (int k = 0; k < n; ++k) {
        if (k % 2 == 0) {
          b.push_back(box);
        } else {
          const double h = 0.01 * k;
          b.emplace_back(c - KVXMathVector(h, 2 * h, 0.5 * h), c + KVXMathVector(h, 2 * h, 0.5 * h));
        }
      }
    }
    cases.push_back({"clusters of equal boxes and shared centres", b, 0x40406b883e2936ffull});
  }
  {
    std::vector<KVXMathBox> b;
    for (int i = 0; i < 240; ++i)
      for (int j = 0; j < 240; ++j) {
        const double x = i * 0.125, y = j * 0.125;
        b.emplace_back(KVXMathPoint(x, y, 0.0), KVXMathPoint(x + (i + j) % 3 * 0.125, y + 0.125, 0.0));
      }
    cases.push_back({"flat grid", b, 0x4a1f9ab3f57f609full});
  }
  {
    std::mt19937 rng(104);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-126, 127);
    std::vector<KVXMathBox> b;
    for (int i = 0; i < 20000; ++i) {
      double lo[3], hi[3];
      // The draws one by one, exponent first: the order of a call's arguments
      // is the compiler's.
      const auto draw = [&] {
        const int e = exponent(rng);
        return std::ldexp(mantissa(rng), e);
      };
      for (int a = 0; a < 3; ++a) {
        const double u = draw();
        const double v = draw();
        lo[a] = std::min(u, v);
        hi[a] = std::max(u, v);
      }
      b.emplace_back(KVXMathPoint(lo[0], lo[1], lo[2]), KVXMathPoint(hi[0], hi[1], hi[2]));
    }
    for (int i = 0; i < 200; ++i) b.emplace_back(KVXMathPoint(-3e38, -1e-30, i), KVXMathPoint(3e38, 1e-30, i + 1));
    for (int i = 0; i < 200; ++i) b.emplace_back(KVXMathPoint(1e-40 * i, 0, 0), KVXMathPoint(1e-40 * i, 1e-44, 0));
    cases.push_back({"huge and tiny coordinates", b, 0xd3c658ef06b62c6full});
  }
  ExpectPinnedOnWorkers(cases);
  // Every count from 2 to 80 (bin counts from 4 to 16, one or two bin sets),
  // one digest over all of them.
  std::mt19937 rng(105);
  std::uint64_t all = 0;
  for (int n = 2; n <= 80; ++n) {
    std::vector<KVXMathBox> b = BoxesAround(n, rng, 1.0, 0.5);
    for (int k = 0; k + 3 < n; k += 4) b[static_cast<std::size_t>(k + 1)] = b[static_cast<std::size_t>(k)];
    const auto tree = MakeBoxTree(b);
    ASSERT_NE(tree, nullptr);
    all = all * 31 + TreeDigest(*tree);
  }
  EXPECT_EQ(all, 0x73a6a4c03b917911ull);
}

// Builds whose element centroids leave the float range: boxes near either end
// of it on some axes, whose two corners add up past the largest float (an
// infinite centroid there, infinite or undefined extents of the centroids, no
// scale along such an axis), among ordinary boxes and boxes at one centre,
// pinned as recorded on one worker and on several, small and large enough for
// the workers' passes.
TEST(KVXPolyVoxelHybridTreeParallel, CentroidsPastTheFloatRangeArePinned) {
  auto withHugeBoxes = [](int iN, unsigned iSeed) {
    std::mt19937 rng(iSeed);
    std::vector<KVXMathBox> b = BoxesAround(iN, rng, 10.0, 0.5);
    std::uniform_int_distribution<int> kind(0, 5);
    for (std::size_t i = 0; i < b.size(); ++i) {
      const int k = kind(rng);
      const KVXMathPoint lo = b[i].GetMin(), hi = b[i].GetMax();
      if (k == 0) {
        b[i] = KVXMathBox(KVXMathPoint(3.0e38, lo.GetY(), lo.GetZ()), KVXMathPoint(3.4e38, hi.GetY(), hi.GetZ()));
      } else if (k == 1) {
        b[i] = KVXMathBox(KVXMathPoint(lo.GetX(), -3.4e38, lo.GetZ()), KVXMathPoint(hi.GetX(), -3.0e38, hi.GetZ()));
      } else if (k == 2 && i % 3 == 0) {
        b[i] = KVXMathBox(KVXMathPoint(3.0e38, 3.0e38, -3.4e38), KVXMathPoint(3.4e38, 3.4e38, -3.0e38));
      } else if (k == 3 && i % 5 == 0) {
        b[i] = KVXMathBox(KVXMathPoint(1, 2, 3), KVXMathPoint(1, 2, 3));
      }
    }
    return b;
  };
  std::vector<PinnedBoxes> cases;
  cases.push_back({"3K", withHugeBoxes(3000, 201), 0x77198c1175b536aeull});
  cases.push_back({"150K", withHugeBoxes(150000, 202), 0xa72c47dfaecd53ffull});
  ExpectPinnedOnWorkers(cases);
}

// Splits of ranges of 3 to 63 elements, pinned as recorded on one worker and
// on several: element order and the children's centroid boxes after each
// partition. Centroids on a few values with zeros of both signs on some axes
// (the sign kept in a centroid box depends on the order the elements are
// looked at), centroids past the float range, and ordinary random boxes.
TEST(KVXPolyVoxelHybridTreeParallel, SmallRangeSplitsArePinned) {
  std::mt19937 rng(301);
  std::uint64_t digests[3] = {0, 0, 0};
  for (int n = 3; n <= 63; ++n) {
    const std::vector<KVXMathBox> sets[3] = {
        BoxesFromValues(n, rng, {-0.0, 0.0, 1.0, -1.0, 0.5, -0.5}),
        BoxesAround(n, rng, 1.0, 0.4),
        BoxesFromValues(n, rng, {-3.4e38, -3.0e38, 0.0, -0.0, 2.0, 3.0e38, 3.4e38}),
    };
    for (int s = 0; s < 3; ++s) {
      std::uint64_t one = 0;
      for (const int workers : {1, 4}) {
        KVXTaskParallel::ScopedConcurrency limit(workers);
        const auto tree = MakeBoxTree(sets[s]);
        ASSERT_NE(tree, nullptr);
        if (workers == 1)
          one = TreeDigest(*tree);
        else
          EXPECT_EQ(TreeDigest(*tree), one) << n << " elements, set " << s;
      }
      digests[s] = digests[s] * 31 + one;
    }
  }
  EXPECT_EQ(digests[0], 0xe15f4bd7a1dadfb1ull);
  EXPECT_EQ(digests[1], 0xb7918e15e6155b5eull);
  EXPECT_EQ(digests[2], 0x48517255990c3adbull);
}

// Ranges of two elements, which the build finishes as a leaf of two or as two
// leaves of one, pinned as recorded: a unit cube and a point on the x axis at
// distances around the one where the split's cost equals the leaf's (a few
// units in the last place either side) and far past it (two leaves), corners
// from a few values (equal centroids, pairs parted along one axis only, flat
// and point boxes, zeros of both signs, extents and areas that overflow) and
// random pairs of small and large boxes; each pair as a tree of its own, then
// the ordinary ones side by side in one build, on one worker and on several.
TEST(KVXPolyVoxelHybridTreeParallel, PairSplitsArePinned) {
  using P = KVXMathPoint;
  std::vector<std::vector<KVXMathBox>> pairs;
  for (const double x : {1.0, 1.25, 2.0, 10.0}) {
    float f = static_cast<float>(x);
    for (int step = 0; step < 4; ++step) f = std::nextafter(f, 0.0f);
    for (int step = 0; step < 9; ++step, f = std::nextafter(f, FLT_MAX))
      pairs.push_back({KVXMathBox(P(0, 0, 0), P(1, 1, 1)), KVXMathBox(P(f, 0, 0), P(f, 0, 0))});
  }
  std::mt19937 rng(707);
  for (int i = 0; i < 1500; ++i)
    pairs.push_back(BoxesFromValues(2, rng, {-0.0, 0.0, 1.0, -1.0, 0.5, 3.0, 1e-30, 3.4e38, -3.4e38}));
  const std::size_t nbWithHuge = pairs.size();
  for (int i = 0; i < 1500; ++i) pairs.push_back(BoxesAround(2, rng, 1.0, i % 2 == 0 ? 0.02 : 1.0));
  std::uint64_t chained = 0;
  for (const std::vector<KVXMathBox>& pair : pairs) {
    const auto tree = MakeBoxTree(pair);
    ASSERT_NE(tree, nullptr);
    chained = chained * 31 + TreeDigest(*tree);
  }
  EXPECT_EQ(chained, 0xeaa4b463d16d95f4ull);
  std::vector<KVXMathBox> all;
  for (int copy = 0; all.size() < 120000; ++copy)
    for (std::size_t g = 0; g < pairs.size(); ++g) {
      if (g >= 36 && g < nbWithHuge) continue;
      const KVXMathVector shift(100.0 * static_cast<double>(g), 0, 100.0 * copy);
      for (const KVXMathBox& box : pairs[g]) all.emplace_back(box.GetMin() + shift, box.GetMax() + shift);
    }
  ExpectPinnedOnWorkers({{"side by side", all, 0x8d5ee4c73ccaa664ull}});
}

// Builds whose split costs tie across the axes and along them: equal cubes on
// a lattice the same along x, y and z (every axis gives the same costs, the
// first must win), with whole planes of the lattice left out (bins that hold
// nothing between bins that do, candidates of equal cost side by side) and
// lattices too small to fill the bins, pinned as recorded on one worker and on
// several.
TEST(KVXPolyVoxelHybridTreeParallel, CostTiesAcrossAndAlongTheAxesArePinned) {
  auto lattice = [](int iSide, int iGapEvery, double iSize) {
    std::vector<KVXMathBox> b;
    for (int i = 0; i < iSide; ++i)
      for (int j = 0; j < iSide; ++j)
        for (int k = 0; k < iSide; ++k) {
          if (iGapEvery > 0 && (i % iGapEvery == 1 || j % iGapEvery == 1 || k % iGapEvery == 1)) continue;
          b.emplace_back(KVXMathPoint(i, j, k), KVXMathPoint(i + iSize, j + iSize, k + iSize));
        }
    return b;
  };
  std::vector<PinnedBoxes> cases;
  cases.push_back({"full 50^3", lattice(50, 0, 0.5), 0x07d9e366e18431bcull});
  cases.push_back({"planes left out 40^3", lattice(40, 3, 1.0), 0x295a97f1e567257eull});
  cases.push_back({"small lattices", [&] {
                     std::vector<KVXMathBox> b;
                     for (int side = 2; side <= 5; ++side) {
                       const std::vector<KVXMathBox> l = lattice(side, side == 5 ? 2 : 0, 0.25);
                       for (const KVXMathBox& box : l)
                         b.emplace_back(box.GetMin() + KVXMathVector(100.0 * side, 0, 0),
                                        box.GetMax() + KVXMathVector(100.0 * side, 0, 0));
                     }
                     return b;
                   }(),
                   0x2bbe86f577434ba9ull});
  ExpectPinnedOnWorkers(cases);
}

namespace {

// One of the tree's build switches (SetWideBuild, SetSmallRangeShortcut) set
// for a scope, then put back as it was.
class ScopedBuildSetting {
 public:
  ScopedBuildSetting(bool (*iSet)(bool), bool iOn) : _set(iSet), _was(iSet(iOn)) {}
  ScopedBuildSetting(const ScopedBuildSetting&) = delete;
  ScopedBuildSetting& operator=(const ScopedBuildSetting&) = delete;
  ~ScopedBuildSetting() { _set(_was); }

 private:
  bool (*_set)(bool);
  bool _was;
};

// The trees of iBoxes built with the switch iSet off, then on; the setting
// is left as it was.
auto TreesOffThenOn(bool (*iSet)(bool), const std::vector<KVXMathBox>& iBoxes) {
  auto build = [&](bool iOn) {
    const ScopedBuildSetting setting(iSet, iOn);
    return MakeBoxTree(iBoxes);
  };
  auto off = build(false);
  auto on = build(true);
  return std::make_pair(std::move(off), std::move(on));
}

// The trees of iBoxes with the switch iSet off and on are built, hold more
// than one node, and are the same tree node for node and slot for slot.
void ExpectTheSwitchKeepsTheTree(bool (*iSet)(bool), const std::vector<KVXMathBox>& iBoxes) {
  const auto [off, on] = TreesOffThenOn(iSet, iBoxes);
  ASSERT_NE(off, nullptr);
  ASSERT_NE(on, nullptr);
  EXPECT_GT(off->GetNbNodes(), 1);
  EXPECT_GT(on->GetNbNodes(), 1);
  EXPECT_EQ(TreeDigest(*on), TreeDigest(*off));
}

// The tree of each layout with the switch off, then on: both built, one
// digest; iPath names the bin path in the message.
void ExpectTheSwitchKeepsEachLayoutsTree(bool (*iSet)(bool), const std::vector<std::vector<KVXMathBox>>& iLayouts,
                                         const char* iPath = "") {
  for (std::size_t g = 0; g < iLayouts.size(); ++g) {
    const auto [off, on] = TreesOffThenOn(iSet, iLayouts[g]);
    ASSERT_NE(off, nullptr);
    ASSERT_NE(on, nullptr);
    ASSERT_EQ(TreeDigest(*on), TreeDigest(*off)) << iPath << "layout " << g << ", " << iLayouts[g].size() << " boxes";
  }
}

// With the 256-bit path off, then on.
auto NarrowAndWideTrees(const std::vector<KVXMathBox>& iBoxes) {
  return TreesOffThenOn(KVXPolyVoxelHybridTree::SetWideBuild, iBoxes);
}

}  // namespace

// The bin fill and split choice on 256-bit registers (taken where the
// processor has AVX2, with the bins' upper corners negated) give the tree of
// the 128-bit ones, node for node and slot for slot, on one worker and on
// several: ties between bins, axes and costs, zeros of both
// signs, empty bins between full ones, centroids past the float range,
// non-finite and empty boxes, every small count (4 to 16 bins, one or two bin
// sets) and builds large enough for the workers' passes.
TEST(KVXPolyVoxelHybridTreeParallel, WideBinningGivesTheTreeOfTheNarrowOne) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here: one path only";
#else
  GTEST_SKIP() << "one path only on this processor";
#endif
  std::vector<std::pair<const char*, std::vector<KVXMathBox>>> cases;
  {
    std::mt19937 rng(901);
    cases.emplace_back("few values, signed zeros",
                       BoxesFromValues(60000, rng, {-0.0, 0.0, 0.0, -0.0, 1.0, -1.0, 0.5, 2.0, -3.0, 1e-38}));
  }
  {
    std::mt19937 rng(902);
    cases.emplace_back("values at the ends of the float range",
                       BoxesFromValues(30000, rng, {-3.4e38, -3.0e38, 0.0, -0.0, 2.0, 3.0e38, 3.4e38, 1e-44}));
  }
  {
    std::mt19937 rng(903);
    std::vector<KVXMathBox> b = RandomBoxes(40000, rng, 0.3, true);
    for (int i = 0; i < 40000; i += 11) b[static_cast<std::size_t>(i)] = KVXMathBox();
    b[5] = KVXMathBox(KVXMathPoint(NAN, 0, 0), KVXMathPoint(1, 1, 1));
    cases.emplace_back("flat, empty and NaN boxes", b);
  }
  {
    std::vector<KVXMathBox> b;
    for (int i = 0; i < 36; ++i)
      for (int j = 0; j < 36; ++j)
        for (int k = 0; k < 36; ++k) {
          if (i % 3 == 1 || j % 4 == 2) continue;  // planes left out: empty bins
          b.emplace_back(KVXMathPoint(i, j, k), KVXMathPoint(i + 0.5, j + 0.5, k + 0.5));
        }
    cases.emplace_back("lattice with planes left out", b);
  }
  {
    std::mt19937 rng(904);
    std::vector<KVXMathBox> b;
    for (int n = 2; n <= 80; ++n) {
      const std::vector<KVXMathBox> group = BoxesAround(n, rng, 0.5, 0.3);
      for (const KVXMathBox& box : group)
        b.emplace_back(box.GetMin() + KVXMathVector(10.0 * n, 0, 0), box.GetMax() + KVXMathVector(10.0 * n, 0, 0));
    }
    cases.emplace_back("groups of every small count", b);
  }
  for (const auto& [name, boxes] : cases) {
    SCOPED_TRACE(name);
    for (const int workers : {1, 4}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      KVXTaskParallel::ScopedConcurrency limit(workers);
      const auto [narrow, wide] = NarrowAndWideTrees(boxes);
      ASSERT_NE(narrow, nullptr);
      ASSERT_NE(wide, nullptr);
      EXPECT_GT(narrow->GetNbNodes(), 1);
      EXPECT_EQ(TreeDigest(*wide), TreeDigest(*narrow));
    }
  }
  // Each count from 2 to 80 as a tree of its own (its root's split over
  // every bin count).
  std::mt19937 rng(905);
  for (int n = 2; n <= 80; ++n) {
    const std::vector<KVXMathBox> b = BoxesFromValues(n, rng, {-0.0, 0.0, 1.0, -1.0, 0.5, 0.25, 3.0});
    const auto [narrow, wide] = NarrowAndWideTrees(b);
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(TreeDigest(*wide), TreeDigest(*narrow)) << n << " elements";
  }
}

// The 256-bit choice (the candidates two at a time, the first of lowest cost
// kept in each half and the halves merged) and the fill of two elements at a
// time against the 128-bit loop over the candidates in order and the fill of
// one element at a time: trees of every count from 2 to 300 (4 to 16 bins, one
// or two bin sets, an odd or even count of candidates and of elements) whose
// costs tie across the halves (equal boxes in a row, so that candidates k and
// nbBins - 2 - k cost the same; corners from a few values; flat boxes, whose
// costs are zeros of either sign), and a build large enough for the workers'
// passes, on one worker and on four.
TEST(KVXPolyVoxelHybridTreeParallel, WideChoiceKeepsTheFirstCandidateOfLowestCost) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here: one path only";
#else
  GTEST_SKIP() << "one path only on this processor";
#endif
  auto row = [](int iN, double iHeight) {
    std::vector<KVXMathBox> b;
    for (int i = 0; i < iN; ++i) b.emplace_back(KVXMathPoint(i, 0, 0), KVXMathPoint(i + 1.0, 1.0, iHeight));
    return b;
  };
  std::mt19937 rng(906);
  for (int n = 2; n <= 300; ++n) {
    SCOPED_TRACE(testing::Message() << n << " elements");
    const std::vector<std::pair<const char*, std::vector<KVXMathBox>>> cases = {
        {"equal boxes in a row", row(n, 1.0)},
        {"flat boxes in a row", row(n, 0.0)},
        {"few values", BoxesFromValues(n, rng, {-0.0, 0.0, 1.0, -1.0, 0.5, 2.0})},
        {"flat boxes from few values", BoxesFromValues(n, rng, {-0.0, 0.0, 1.0})}};
    for (const auto& [name, boxes] : cases) {
      SCOPED_TRACE(name);
      const auto [narrow, wide] = NarrowAndWideTrees(boxes);
      ASSERT_NE(narrow, nullptr);
      ASSERT_NE(wide, nullptr);
      ASSERT_EQ(TreeDigest(*wide), TreeDigest(*narrow));
    }
  }
  std::vector<KVXMathBox> large = row(60000, 1.0);
  const std::vector<KVXMathBox> more = BoxesFromValues(60000, rng, {-0.0, 0.0, 1.0, -1.0, 0.5, 2.0});
  large.insert(large.end(), more.begin(), more.end());
  for (const int workers : {1, 4}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    KVXTaskParallel::ScopedConcurrency limit(workers);
    const auto [narrow, wide] = NarrowAndWideTrees(large);
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(TreeDigest(*wide), TreeDigest(*narrow));
  }
}

// The 256-bit sweep over the filled bins only (ranges of one bin set) gives
// the tree of the sweep over every bin, node for node and slot for slot:
// every count from 2 to 70 (4 to 16 bins, the last counts on two sets) as a
// tree of its own, from a table of layouts that leave bins empty between full
// ones: equal boxes in a row with every third place left out (candidates of
// equal cost on either side of the gaps), centroids on a few values with
// zeros of both signs, axes that fill many bins, two or one (no spread), flat
// boxes, corners at the ends of the float range; then all of them side by
// side, large enough for the workers' passes, on one worker and on four.
TEST(KVXPolyVoxelHybridTreeParallel, FilledBinsSweepGivesTheTreeOfEveryBin) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here: the sweep over every bin only";
#else
  GTEST_SKIP() << "the sweep over every bin only on this processor";
#endif
  using P = KVXMathPoint;
  auto sparseRow = [](int iN) {
    std::vector<KVXMathBox> b;
    for (int i = 0; b.size() < static_cast<std::size_t>(iN); ++i)
      if (i % 3 != 1) b.emplace_back(P(i, 0, 0), P(i + 1.0, 1.0, 1.0));
    return b;
  };
  auto uneven = [](int iN, std::mt19937& ioRng) {
    // Many values along x, two along y, one along z.
    std::uniform_int_distribution<int> x(0, 40), y(0, 1);
    std::vector<KVXMathBox> b;
    for (int i = 0; i < iN; ++i) {
      const double cx = x(ioRng);
      const double cy = 5.0 * y(ioRng);
      b.emplace_back(P(cx, cy, 2.0), P(cx + 0.5, cy + 0.5, 2.0));
    }
    return b;
  };
  std::mt19937 rng(911);
  std::vector<std::vector<KVXMathBox>> layouts;
  for (int n = 2; n <= 70; ++n) {
    layouts.push_back(sparseRow(n));
    layouts.push_back(BoxesFromValues(n, rng, {-0.0, 0.0, 1.0, -1.0, 0.5, 8.0}));
    layouts.push_back(uneven(n, rng));
    layouts.push_back(BoxesFromValues(n, rng, {-0.0, 0.0, 3.0}));
    layouts.push_back(BoxesFromValues(n, rng, {-3.4e38, -3.0e38, 0.0, 2.0, 3.0e38, 3.4e38}));
    layouts.push_back(BoxesAround(n, rng, 1.0, 0.05));
  }
  const ScopedBuildSetting wide(KVXPolyVoxelHybridTree::SetWideBuild, true);
  ASSERT_NO_FATAL_FAILURE(ExpectTheSwitchKeepsEachLayoutsTree(KVXPolyVoxelHybridTree::SetFilledBinsSweep, layouts));
  std::vector<KVXMathBox> all;
  for (int copy = 0; all.size() < 120000; ++copy)
    for (std::size_t g = 0; g < layouts.size(); ++g) {
      if (g % 6 == 4) continue;  // the float range's ends: no room to move them apart
      const KVXMathVector shift(1000.0 * static_cast<double>(g), 0, 1000.0 * copy);
      for (const KVXMathBox& box : layouts[g]) all.emplace_back(box.GetMin() + shift, box.GetMax() + shift);
    }
  for (const int workers : {1, 4}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    KVXTaskParallel::ScopedConcurrency limit(workers);
    ExpectTheSwitchKeepsTheTree(KVXPolyVoxelHybridTree::SetFilledBinsSweep, all);
  }
}

namespace {

// The boxes of a list for AddElements.
class ListBoxes final : public KVXPolyVoxelHybridTree::ElementBoxes {
 public:
  explicit ListBoxes(const std::vector<KVXMathBox>& iBoxes) : _boxes(iBoxes) {}
  void Get(int iFirst, int iCount, double (*oBoxes)[6]) const override {
    for (int k = 0; k < iCount; ++k) {
      const KVXMathBox& b = _boxes[static_cast<std::size_t>(iFirst + k)];
      for (int a = 0; a < 3; ++a) {
        oBoxes[k][a] = b.GetMin()[a];
        oBoxes[k][3 + a] = b.GetMax()[a];
      }
    }
  }

 private:
  const std::vector<KVXMathBox>& _boxes;
};

// x rounded to the float at or below it, at or above it.
float RoundedDown(double x) {
  const float f = static_cast<float>(x);
  return static_cast<double>(f) > x ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float RoundedUp(double x) {
  const float f = static_cast<float>(x);
  return static_cast<double>(f) < x ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

// Coordinates at and between floats, at zero from either side, among the
// subnormal floats and at the ends of the float range, then 300 drawn from
// the seed over the whole range.
std::vector<double> RoundingValues(unsigned iSeed) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.1,
                                -0.1,
                                1e-300,
                                -1e-300,
                                1e-45,
                                -1e-45,
                                0x1p-149,
                                -0x1p-149,
                                0x1p-126,
                                -0x1p-126,
                                0x1.fffffep-127,
                                -0x1.fffffep-127,
                                3.0e38,
                                -3.0e38,
                                static_cast<double>(FLT_MAX),
                                -static_cast<double>(FLT_MAX),
                                std::nextafter(static_cast<double>(FLT_MAX), 0.0),
                                -std::nextafter(static_cast<double>(FLT_MAX), 0.0),
                                16777217.0,
                                -16777217.0};
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> exponent(-160, 127);
  for (int i = 0; i < 300; ++i) values.push_back(std::ldexp(mantissa(rng), exponent(rng)));
  return values;
}

// The tree of MakeBoxTree with the boxes added at once.
std::unique_ptr<BoxTree> MakeTreeAtOnce(const std::vector<KVXMathBox>& iBoxes) {
  auto tree = kvxtest::EmptyBoxTree(iBoxes, {});
  if (!tree) return nullptr;
  std::vector<int> elements(iBoxes.size());
  for (std::size_t e = 0; e < elements.size(); ++e) elements[e] = static_cast<int>(e) + 1;
  if (tree->AddElements(static_cast<int>(elements.size()), elements.data(), ListBoxes(iBoxes)) != 0) return nullptr;
  if (tree->ClassifyVoxelStradlers() != 0) return nullptr;
  return tree;
}

}  // namespace

// A stored box is the element's box rounded outward to single precision: the
// nearest float, or the float next to it on the outer side. Coordinates at and
// between floats, at zero from either side, among the subnormal floats and at
// the ends of the float range, added one by one and at once.
TEST(KVXPolyVoxelHybridTree, StoredBoxesAreRoundedOutward) {
  const std::vector<double> values = RoundingValues(7);
  for (const double x : values) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << x);
    const std::vector<KVXMathBox> boxes{KVXMathBox({x, 0, 0}, {x, 1, 1})};
    for (const auto& tree : {MakeBoxTree(boxes), MakeTreeAtOnce(boxes)}) {
      ASSERT_NE(tree, nullptr);
      ASSERT_EQ(tree->GetNbNodes(), 1);
      const KVXPolyVoxelHybridTree::Node& root = tree->GetNodes()[0];
      EXPECT_EQ(root.count[0], 1);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(root.box[0][0]), std::bit_cast<std::uint32_t>(RoundedDown(x)));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(root.box[1][0]), std::bit_cast<std::uint32_t>(RoundedUp(x)));
    }
  }
}

// Boxes added at once are rounded outward in every place of the list: a box
// whose six coordinates are one value, added first or second beside a plain
// box, so that the value sits in each of the twelve places of a pair of
// boxes; values at and between floats, at zero from either side, among the
// subnormal floats and near the ends of the float range; with the 256-bit
// build paths off and on (the boxes rounded four values to a register either
// way, on 128 or 256 bits).
TEST(KVXPolyVoxelHybridTree, BoxesAddedAtOnceAreRoundedOutwardInEveryPlace) {
  const std::vector<double> values = RoundingValues(8);
  for (const bool wide : {false, true}) {
    for (const double x : values) {
      const ScopedBuildSetting setting(KVXPolyVoxelHybridTree::SetWideBuild, wide);
      SCOPED_TRACE(testing::Message() << (wide ? "wide, " : "narrow, ") << std::hexfloat << x);
      // The other box, a unit cube on the far side of 0, sits in a leaf of its
      // own.
      const double c = x >= 0.0 ? -10.0 : 10.0;
      const KVXMathBox box({x, x, x}, {x, x, x}), other({c, c, c}, {c + 1, c + 1, c + 1});
      for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first" : "second");
        const int element = first ? 1 : 2;
        const auto tree = MakeTreeAtOnce(first ? std::vector<KVXMathBox>{box, other} : std::vector<KVXMathBox>{other, box});
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->GetNbNodes(), 1);
        const KVXPolyVoxelHybridTree::Node& root = tree->GetNodes()[0];
        int leaf = -1;
        for (int k = 0; k < 4; ++k)
          if (root.count[k] == 1 && tree->GetSlotElement(root.index[k]) == element) leaf = k;
        if (leaf < 0) {
          // A coordinate so large that the box's own area overflows: the two
          // share a leaf, whose box is the value's on the side away from the
          // cube.
          ASSERT_GT(std::fabs(x), 1e25);
          ASSERT_EQ(root.count[0], 2);
          for (int a = 0; a < 3; ++a) {
            const int row = x > 0.0 ? 2 * a + 1 : 2 * a;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(root.box[row][0]), std::bit_cast<std::uint32_t>(x > 0.0 ? RoundedUp(x) : RoundedDown(x)))
                << a;
          }
          continue;
        }
        for (int a = 0; a < 3; ++a) {
          EXPECT_EQ(std::bit_cast<std::uint32_t>(root.box[2 * a][leaf]), std::bit_cast<std::uint32_t>(RoundedDown(x))) << a;
          EXPECT_EQ(std::bit_cast<std::uint32_t>(root.box[2 * a + 1][leaf]), std::bit_cast<std::uint32_t>(RoundedUp(x))) << a;
        }
      }
    }
  }
}

// Boxes added in several calls, one by one and in runs, to a tree that
// expected one element: every call grows the stored arrays past their room,
// and the boxes already stored must move with them.
TEST(KVXPolyVoxelHybridTree, BoxesAddedPastTheExpectedCountKeepTheirValues) {
  std::mt19937 rng(46);
  const std::vector<KVXMathBox> boxes = RandomBoxes(5000, rng, 0.1, false);
  const auto reference = MakeBoxTree(boxes);
  ASSERT_NE(reference, nullptr);
  KVXMathBox all;
  for (const KVXMathBox& b : boxes) all.AddInside(b);
  auto tree = kvxtest::EmptyBoxTree({all}, boxes);
  ASSERT_NE(tree, nullptr);
  std::vector<int> elements(boxes.size());
  for (std::size_t e = 0; e < elements.size(); ++e) elements[e] = static_cast<int>(e) + 1;
  // Runs of growing length, each after one box added alone.
  int next = 0;
  for (int run = 1; next < static_cast<int>(boxes.size()); run *= 3) {
    ASSERT_EQ(tree->AddElement(next + 1), 0);
    ++next;
    const int count = std::min(run, static_cast<int>(boxes.size()) - next);
    const std::vector<KVXMathBox> part(boxes.begin() + next, boxes.begin() + next + count);
    ASSERT_EQ(tree->AddElements(count, elements.data() + next, ListBoxes(part)), 0);
    next += count;
  }
  ASSERT_EQ(tree->ClassifyVoxelStradlers(), 0);
  EXPECT_EQ(tree->GetNbElements(), reference->GetNbElements());
  EXPECT_EQ(TreeDigest(*tree), TreeDigest(*reference));
}

// Boxes added at once give the tree of the same boxes added one by one, on one
// worker and on several (the batches then run on the workers).
TEST(KVXPolyVoxelHybridTreeParallel, AddElementsGivesTheTreeOfAddElement) {
  std::mt19937 rng(45);
  std::vector<KVXMathBox> boxes = RandomBoxes(150000, rng, 0.1, false);
  for (int i = 0; i < 150000; i += 11) boxes[static_cast<std::size_t>(i)] = KVXMathBox();
  boxes[5] = KVXMathBox(KVXMathPoint(0, NAN, 0), KVXMathPoint(1, 1, 1));
  const auto single = MakeBoxTree(boxes);
  ASSERT_NE(single, nullptr);
  for (const int workers : {1, 4}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    KVXTaskParallel::ScopedConcurrency limit(workers);
    const auto atOnce = MakeTreeAtOnce(boxes);
    ASSERT_NE(atOnce, nullptr);
    EXPECT_EQ(atOnce->GetNbElements(), single->GetNbElements());
    EXPECT_EQ(TreeDigest(*atOnce), TreeDigest(*single));
  }
}

namespace {

// With the splits of a few elements chosen through the bins, then from the
// elements.
auto BinnedAndDirectTrees(const std::vector<KVXMathBox>& iBoxes) {
  return TreesOffThenOn(KVXPolyVoxelHybridTree::SetSmallRangeShortcut, iBoxes);
}

}  // namespace

// The split of a range of three or four elements chosen from the elements
// gives the tree of the bins' fill and sweep, node for node and slot for
// slot: every arrangement of three and of four boxes (repeats allowed) from a
// table with equal boxes, equal centroids of different boxes, flat and point
// boxes, cost ties across the axes and along one, corners at the ends of the
// float range, zeros of both signs (the bins' path then), a centroid that is
// a negative zero though no corner is (the partition's scans then) and a NaN
// corner (a box the build leaves out), each as a tree of its own, on the
// 128-bit and the 256-bit bin paths; then all of them side by side in one
// build, on one worker and on four. The choice from the elements also takes
// the partition's order from its mask and finishes the children of one and
// two elements at once.
TEST(KVXPolyVoxelHybridTreeParallel, SmallRangeShortcutGivesTheBinnedTree) {
  using P = KVXMathPoint;
  const std::vector<KVXMathBox> table = {
      KVXMathBox(P(0, 0, 0), P(1, 1, 1)),
      KVXMathBox(P(0, 0, 0), P(1, 1, 1)),              // the same box again
      KVXMathBox(P(0.5, 0.5, 0.5), P(0.5, 0.5, 0.5)),  // a point at the first's centroid
      KVXMathBox(P(0, 0, 0.5), P(1, 1, 0.5)),          // flat, the same centroid
      KVXMathBox(P(2, 0, 0), P(3, 1, 1)),              // along x of the first
      KVXMathBox(P(0, 2, 0), P(1, 3, 1)),              // along y: ties across the axes
      KVXMathBox(P(4, 0, 0), P(5, 1, 1)),              // along x again: ties along it
      KVXMathBox(P(0.25, 0.25, 0.25), P(0.5, 0.5, 0.5)),
      KVXMathBox(P(3.0e38, -3.4e38, 0), P(3.4e38, -3.0e38, 1)),
      KVXMathBox(P(-0.0, 0, -1), P(1, 1, -0.0)),
      KVXMathBox(P(-0x1p-149, 0, 0), P(0, 1, 1)),  // centroid x a negative zero, no corner one
      KVXMathBox(P(NAN, 0, 0), P(1, 1, 1)),
  };
  const int n = static_cast<int>(table.size());
  std::vector<std::vector<KVXMathBox>> groups;
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b)
      for (int c = 0; c < n; ++c) {
        groups.push_back({table[a], table[b], table[c]});
        for (int d = 0; d < n; ++d) groups.push_back({table[a], table[b], table[c], table[d]});
      }
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  const std::vector<bool> wides = __builtin_cpu_supports("avx2") ? std::vector<bool>{false, true}
                                                                  : std::vector<bool>{false};
#else
  const std::vector<bool> wides = {false};
#endif
  for (const bool wide : wides) {
    SCOPED_TRACE(wide ? "256-bit bins" : "128-bit bins");
    const ScopedBuildSetting setting(KVXPolyVoxelHybridTree::SetWideBuild, wide);
    int compared = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const auto [binned, direct] = BinnedAndDirectTrees(groups[g]);
      ASSERT_EQ(binned == nullptr, direct == nullptr) << "arrangement " << g;
      if (!binned) continue;
      ++compared;
      ASSERT_EQ(TreeDigest(*direct), TreeDigest(*binned)) << "arrangement " << g;
    }
    EXPECT_GT(compared, static_cast<int>(groups.size()) / 2);
  }
  // All of them side by side, three times over (each arrangement moved by
  // its own distance, far from the others), large enough for the workers'
  // passes.
  std::vector<KVXMathBox> all;
  for (int copy = 0; copy < 3; ++copy)
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const KVXMathVector shift(1000.0 * static_cast<double>(g), 0, 1000.0 * copy);
      for (const KVXMathBox& box : groups[g]) {
        if (!(box.GetMin()[0] == box.GetMin()[0]) || std::fabs(box.GetMax()[0]) > 1e30) continue;
        all.emplace_back(box.GetMin() + shift, box.GetMax() + shift);
      }
    }
  ASSERT_GT(all.size(), 100000u);
  for (const int workers : {1, 4}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    KVXTaskParallel::ScopedConcurrency limit(workers);
    const auto [binned, direct] = BinnedAndDirectTrees(all);
    ASSERT_NE(binned, nullptr);
    ASSERT_NE(direct, nullptr);
    EXPECT_GT(binned->GetNbNodes(), 1);
    EXPECT_EQ(TreeDigest(*direct), TreeDigest(*binned));
  }
}

namespace {

// Triangles given as arrays (AddTriangles's form): vertices three by three,
// positions three by three, both numbered from 1.
struct TriangleArrays {
  std::vector<int> vertices;
  std::vector<double> positions;
  std::vector<int> elements;  // the triangles to add, in order
};

// The boxes of the triangles' corners for AddElements, grown corner after
// corner by std::min and std::max (the box of KVXMathBox::AddInside of the
// corners, a NaN coordinate leaving it as it was).
class CornerBoxes final : public KVXPolyVoxelHybridTree::ElementBoxes {
 public:
  explicit CornerBoxes(const TriangleArrays& iArrays) : _arrays(iArrays) {}
  void Get(int iFirst, int iCount, double (*oBoxes)[6]) const override {
    const double inf = std::numeric_limits<double>::infinity();
    for (int k = 0; k < iCount; ++k) {
      const int t = _arrays.elements[static_cast<std::size_t>(iFirst + k)];
      double* box = oBoxes[k];
      for (int a = 0; a < 3; ++a) {
        box[a] = inf;
        box[3 + a] = -inf;
      }
      for (int c = 0; c < 3; ++c) {
        const int v = _arrays.vertices[3 * static_cast<std::size_t>(t - 1) + static_cast<std::size_t>(c)];
        const double* p = &_arrays.positions[3 * static_cast<std::size_t>(v - 1)];
        for (int a = 0; a < 3; ++a) {
          box[a] = std::min(box[a], p[a]);
          box[3 + a] = std::max(box[3 + a], p[a]);
        }
      }
    }
  }

 private:
  const TriangleArrays& _arrays;
};

// The trees of the triangles added by AddTriangles and by AddElements with
// their corners' boxes; null when either fails.
std::pair<std::unique_ptr<kvxtest::BoxTree>, std::unique_ptr<kvxtest::BoxTree>> TrianglesAndCornerBoxTrees(
    const TriangleArrays& iArrays) {
  const KVXMathBox all({-1e30, -1e30, -1e30}, {1e30, 1e30, 1e30});
  const std::vector<KVXMathBox> expected(iArrays.elements.size(), all);
  auto fromTriangles = kvxtest::EmptyBoxTree(expected, {});
  auto fromBoxes = kvxtest::EmptyBoxTree(expected, {});
  if (!fromTriangles || !fromBoxes) return {};
  const int n = static_cast<int>(iArrays.elements.size());
  if (fromTriangles->AddTriangles(n, iArrays.elements.data(), iArrays.vertices.data(), iArrays.positions.data()) !=
          0 ||
      fromTriangles->ClassifyVoxelStradlers() != 0)
    return {};
  if (fromBoxes->AddElements(n, iArrays.elements.data(), CornerBoxes(iArrays)) != 0 ||
      fromBoxes->ClassifyVoxelStradlers() != 0)
    return {};
  return {std::move(fromTriangles), std::move(fromBoxes)};
}

// The arrays of a fixture mesh, its triangles in increasing order (removed
// ones left out).
TriangleArrays ArraysOf(const KVXPolyMeshImpl& iMesh) {
  TriangleArrays arrays;
  const int maxTriangle = iMesh.GetMaxTriangleIndex();
  arrays.vertices.assign(iMesh.GetCornerVertices(), iMesh.GetCornerVertices() + 3 * maxTriangle);
  arrays.positions.assign(iMesh.GetVertexPositions(), iMesh.GetVertexPositions() + 3 * iMesh.GetMaxVertexIndex());
  for (int t = 1; t <= maxTriangle; ++t)
    if (arrays.vertices[3 * static_cast<std::size_t>(t - 1)] != 0) arrays.elements.push_back(t);
  return arrays;
}

// The boxes of a fixture mesh's triangles, in increasing order.
std::vector<KVXMathBox> MeshBoxes(const kvxtest::MeshPtr& iMesh) {
  std::vector<KVXMathBox> boxes;
  const TriangleArrays arrays = ArraysOf(*iMesh);
  for (const int t : arrays.elements) {
    KVXMathBox box;
    for (int c = 0; c < 3; ++c) {
      const int v = arrays.vertices[3 * static_cast<std::size_t>(t - 1) + static_cast<std::size_t>(c)];
      const double* p = &arrays.positions[3 * static_cast<std::size_t>(v - 1)];
      box.AddInside(KVXMathPoint(p[0], p[1], p[2]));
    }
    boxes.push_back(box);
  }
  return boxes;
}

}  // namespace

// Triangles added from arrays get the stored boxes of their corners' boxes
// added at once: the box grown corner by corner (NaN coordinates skipped, a
// tie of zeros keeping the first corner's), then rounded outward. Every
// coordinate of the rounding values (and NaN, infinities) put in each of the
// nine places of a triangle, the triangle added once, twice and three times
// (the boxes are rounded two at a time, an odd last one alone; copies share
// a leaf whose box is theirs); then fixture meshes, one with removed
// triangles, one large enough for the batches to run on the workers. With
// the 256-bit build paths off and on, on one worker and on four.
TEST(KVXPolyVoxelHybridTreeParallel, AddTrianglesGivesTheTreeOfTheCornerBoxes) {
  std::vector<double> values = RoundingValues(9);
  values.push_back(std::numeric_limits<double>::quiet_NaN());
  values.push_back(-std::numeric_limits<double>::quiet_NaN());
  values.push_back(std::numeric_limits<double>::infinity());
  values.push_back(-std::numeric_limits<double>::infinity());
  // A triangle with other values on each axis, and one at the origin (a zero
  // of either sign there ties both ends of its axis).
  const double bases[2][9] = {{0.0, 0.0, 0.0, 1.0, 0.5, 0.25, 0.25, 1.0, 0.0}, {}};
  for (const bool wide : {false, true}) {
    const ScopedBuildSetting setting(KVXPolyVoxelHybridTree::SetWideBuild, wide);
    SCOPED_TRACE(wide ? "wide" : "narrow");
    for (const double x : values) {
      for (int place = 0; place < 18; ++place) {
        for (const int copies : {1, 2, 3}) {
          SCOPED_TRACE(testing::Message() << std::hexfloat << x << " at " << place << ", " << copies << " copies");
          TriangleArrays arrays;
          arrays.vertices = {1, 2, 3};
          arrays.positions.assign(bases[place / 9], bases[place / 9] + 9);
          arrays.positions[static_cast<std::size_t>(place % 9)] = x;
          arrays.elements.assign(static_cast<std::size_t>(copies), 1);
          const auto [fromTriangles, fromBoxes] = TrianglesAndCornerBoxTrees(arrays);
          ASSERT_NE(fromTriangles, nullptr);
          ASSERT_NE(fromBoxes, nullptr);
          ASSERT_EQ(fromTriangles->GetNbNodes(), fromBoxes->GetNbNodes());
          ASSERT_EQ(TreeDigest(*fromTriangles), TreeDigest(*fromBoxes));
        }
      }
    }
  }
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
  };
  Case cases[] = {
      {"torus with index gaps", kvxtest::WithIndexGaps(*kvxtest::Torus(24, 12))},
      {"triangle soup", kvxtest::TriangleSoup(3001)},
      {"torus 160K", kvxtest::Torus(400, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    const TriangleArrays arrays = ArraysOf(*c.mesh);
    for (const bool wide : {false, true}) {
      const ScopedBuildSetting setting(KVXPolyVoxelHybridTree::SetWideBuild, wide);
      for (const int workers : {1, 4}) {
        SCOPED_TRACE(testing::Message() << (wide ? "wide, " : "narrow, ") << workers << " workers");
        KVXTaskParallel::ScopedConcurrency limit(workers);
        const auto [fromTriangles, fromBoxes] = TrianglesAndCornerBoxTrees(arrays);
        ASSERT_NE(fromTriangles, nullptr);
        ASSERT_NE(fromBoxes, nullptr);
        EXPECT_EQ(fromTriangles->GetNbElements(), static_cast<int>(arrays.elements.size()));
        EXPECT_EQ(TreeDigest(*fromTriangles), TreeDigest(*fromBoxes));
      }
    }
  }
}

namespace {

// The depth-first copy as it was first made: subtree sizes, then every
// node's new number from its parent's, then each node copied to its number
// into a cleared array. Empty when the nodes are not a tree numbered parent
// first.
std::vector<KVXPolyVoxelHybridTree::Node> ReferenceDepthFirstNodes(const KVXPolyVoxelHybridTree& iTree) {
  using Node = KVXPolyVoxelHybridTree::Node;
  const int n = iTree.GetNbNodes();
  const Node* nodes = iTree.GetNodes();
  std::vector<Node> out;
  if (n == 0) return out;
  std::vector<int> size(static_cast<std::size_t>(n)), number(static_cast<std::size_t>(n), -1);
  for (int j = n - 1; j >= 0; --j) {
    int total = 1;
    for (int k = 0; k < 4; ++k) {
      if (nodes[j].count[k] != 0) continue;
      const int c = nodes[j].index[k];
      if (c <= j || c >= n) return {};
      total += size[static_cast<std::size_t>(c)];
    }
    size[static_cast<std::size_t>(j)] = total;
  }
  if (size[0] != n) return {};
  number[0] = 0;
  for (int j = 0; j < n; ++j) {
    int at = number[static_cast<std::size_t>(j)] + 1;
    if (at <= 0) return {};
    for (int k = 0; k < 4; ++k) {
      if (nodes[j].count[k] != 0) continue;
      int& c = number[static_cast<std::size_t>(nodes[j].index[k])];
      if (c >= 0) return {};
      c = at;
      at += size[static_cast<std::size_t>(nodes[j].index[k])];
    }
  }
  out.resize(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    Node node = nodes[j];
    for (int k = 0; k < 4; ++k)
      if (node.count[k] == 0) node.index[k] = number[static_cast<std::size_t>(node.index[k])];
    out[static_cast<std::size_t>(number[static_cast<std::size_t>(j)])] = node;
  }
  return out;
}

}  // namespace

// The depth-first copy is byte for byte the copy made by sizes, numbers and
// a scatter into a cleared array: trees of fixture meshes (one a single
// leaf, one with index gaps, one with nodes enough for the copy to run on
// the workers) and of random boxes, built and copied on one worker (the
// walk) and on four (the scatter for the large torus, the walk for the
// others); and so is the copy a build keeps as it writes the nodes.
TEST(KVXPolyVoxelHybridTreeParallel, DepthFirstNodesAreTheScatteredCopy) {
  struct Case {
    const char* name;
    TriangleArrays arrays;
  };
  std::vector<Case> cases;
  cases.push_back({"tetrahedron", ArraysOf(*kvxtest::Tetrahedron())});
  cases.push_back({"torus with index gaps", ArraysOf(*kvxtest::WithIndexGaps(*kvxtest::Torus(24, 12)))});
  cases.push_back({"sphere with holes", ArraysOf(*kvxtest::SphereWithHoles(4, 5))});
  cases.push_back({"triangle soup", ArraysOf(*kvxtest::TriangleSoup(3001))});
  cases.push_back({"torus 160K", ArraysOf(*kvxtest::Torus(400, 200))});
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> coord(0.0, 10.0), side(0.0, 0.5);
  std::vector<KVXMathBox> boxes;
  for (int i = 0; i < 20000; ++i) {
    const double x = coord(rng), y = coord(rng), z = coord(rng);
    const double dx = side(rng), dy = side(rng), dz = side(rng);
    boxes.emplace_back(KVXMathPoint(x, y, z), KVXMathPoint(x + dx, y + dy, z + dz));
  }
  for (const int workers : {1, 4}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    KVXTaskParallel::ScopedConcurrency limit(workers);
    std::vector<std::unique_ptr<kvxtest::BoxTree>> trees;
    for (const Case& c : cases) trees.push_back(TrianglesAndCornerBoxTrees(c.arrays).first);
    trees.push_back(MakeBoxTree(boxes));
    // The large torus has nodes enough for the copy to run on the workers.
    ASSERT_NE(trees[4], nullptr);
    EXPECT_GE(trees[4]->GetNbNodes(), 4 * 4096);
    for (std::size_t t = 0; t < trees.size(); ++t) {
      SCOPED_TRACE(t < cases.size() ? cases[t].name : "random boxes");
      ASSERT_NE(trees[t], nullptr);
      const std::vector<KVXPolyVoxelHybridTree::Node> expected = ReferenceDepthFirstNodes(*trees[t]);
      ASSERT_EQ(expected.size(), static_cast<std::size_t>(trees[t]->GetNbNodes()));
      auto sameAsExpected = [&](const KVXPolyVoxelHybridTree::NodeArray& iCopy) {
        ASSERT_EQ(iCopy.size(), expected.size());
        EXPECT_EQ(std::memcmp(iCopy.data(), expected.data(), sizeof(KVXPolyVoxelHybridTree::Node) * iCopy.size()), 0);
      };
      bool failed = true;
      sameAsExpected(trees[t]->MakeDepthFirstNodes(failed));
      ASSERT_FALSE(failed);
      // Built again with the copy kept (made as the nodes are written, on
      // one thread or on the workers; made when taken once the kept one is
      // taken): the same tree, and the same copy each time.
      const std::uint64_t digest = TreeDigest(*trees[t]);
      trees[t]->SetKeepDepthFirstNodes(true);
      ASSERT_EQ(trees[t]->ClassifyVoxelStradlers(), 0);
      EXPECT_EQ(TreeDigest(*trees[t]), digest);
      for (int take = 0; take < 2; ++take) {
        SCOPED_TRACE(take == 0 ? "kept" : "taken again");
        failed = true;
        sameAsExpected(trees[t]->TakeDepthFirstNodes(failed));
        ASSERT_FALSE(failed);
      }
    }
  }
}

// The least coordinate whose position (x - low) scale reaches a bound splits
// every float as the position does: below it the position falls short, from
// it on it reaches the bound, for starts and scales from the float range's
// ends to its denormals and bounds that are whole bins or not; probed at the
// coordinate and its neighbours, at the first guess from a division and its
// neighbours, at zeros of both signs, infinities, the range's ends and random
// floats of every magnitude.
TEST(KVXPolyVoxelHybridTree, LeastCoordinateAtPositionSplitsTheFloatsAsTheirPositions) {
  const float inf = std::numeric_limits<float>::infinity();
  const float denormal = std::numeric_limits<float>::denorm_min();
  const float lows[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, -7.25f, 1e6f, -1e6f, 3.0e38f, -3.4e38f, FLT_MAX, -FLT_MAX,
                        denormal, -denormal, FLT_MIN, 1e-30f};
  const float scales[] = {1.0f, 16.0f, 15.99998f, 0.1f, 1e-30f, 3e-38f, 1e30f, 3.0e38f, FLT_MAX, denormal, FLT_MIN,
                          7.0f / 3.0f};
  const float positions[] = {1.0f, 2.0f, 3.0f, 8.0f, 15.0f, 0.5f, 1e-3f, 1e20f};
  auto reaches = [](float x, float low, float scale, float position) { return (x - low) * scale >= position; };
  std::mt19937 rng(4242);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::uniform_real_distribution<float> near(-2.0f, 4.0f);
  for (const float low : lows)
    for (const float scale : scales)
      for (const float position : positions) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << "low " << low << ", scale " << scale << ", position "
                                        << position);
        const float least = KVXPolyVoxelHybridTree::LeastCoordinateAtPosition(low, scale, position);
        ASSERT_FALSE(std::isnan(least));
        if (least != inf) {
          EXPECT_TRUE(reaches(least, low, scale, position));
          if (least != -FLT_MAX) {
            EXPECT_FALSE(reaches(std::nextafter(least, -inf), low, scale, position));
          }
        }
        std::vector<float> probes = {0.0f, -0.0f, inf, -inf, FLT_MAX, -FLT_MAX, denormal, -denormal, low};
        const float guess = low + position / scale;
        for (const float centre : {least, guess}) {
          if (std::isnan(centre)) continue;
          float down = centre, up = centre;
          for (int k = 0; k < 4; ++k) {
            probes.push_back(down);
            probes.push_back(up);
            down = std::nextafter(down, -inf);
            up = std::nextafter(up, inf);
          }
        }
        for (int k = 0; k < 64; ++k) {
          const float x = std::bit_cast<float>(bits(rng));
          if (!std::isnan(x)) probes.push_back(x);
        }
        if (std::isfinite(guess) && guess != low)
          for (int k = 0; k < 64; ++k) {
            const float t = near(rng);
            probes.push_back(low + t * (guess - low));
          }
        for (const float x : probes)
          ASSERT_EQ(x >= least, reaches(x, low, scale, position)) << std::hexfloat << "at " << x << ", least " << least;
      }
}

// The one-thread partition comparing the centroids with the least coordinate
// bound right gives the tree of the one working out each centroid's
// position, node for node and slot for slot: ranges of every count around
// the size from which it is taken, corners from a few values with zeros of
// both signs, centroids on bin boundaries, clusters far from the origin
// (coarse floats: the first guess off by steps), tiny and huge spreads, the
// float range's ends, fixture meshes; on one worker and on four, on both bin
// paths.
namespace {

// Boxes shifted by iShift after scaling by iScale.
std::vector<KVXMathBox> Shifted(std::vector<KVXMathBox> iBoxes, double iShift, double iScale) {
  using P = KVXMathPoint;
  for (KVXMathBox& b : iBoxes) {
    const P lo = b.GetMin(), hi = b.GetMax();
    b = KVXMathBox(P(iShift + iScale * lo[0], iShift + iScale * lo[1], iShift + iScale * lo[2]),
                   P(iShift + iScale * hi[0], iShift + iScale * hi[1], iShift + iScale * hi[2]));
  }
  return iBoxes;
}

// Layouts of 3 to 80 boxes for the partitions' tests: corners from a few
// values with zeros of both signs, tight clusters, unit cells on a line and a
// plane (centroids on the bins' boundaries), clusters far from the origin or
// tiny, and values near the ends of the float range.
std::vector<std::vector<KVXMathBox>> PartitionLayouts(std::mt19937& ioRng) {
  using P = KVXMathPoint;
  auto grid = [](int iN) {
    std::vector<KVXMathBox> b;
    for (int i = 0; i < iN; ++i) b.emplace_back(P(i % 7, i / 7, 0.0), P(i % 7 + 1.0, i / 7 + 1.0, 0.0));
    return b;
  };
  std::vector<std::vector<KVXMathBox>> layouts;
  for (int n = 3; n <= 80; ++n) {
    layouts.push_back(BoxesFromValues(n, ioRng, {-0.0, 0.0, 1.0, -1.0, 0.5, 8.0}));
    layouts.push_back(BoxesAround(n, ioRng, 1.0, 0.05));
    layouts.push_back(grid(n));
    layouts.push_back(Shifted(BoxesAround(n, ioRng, 1.0, 0.3), 1.0e6, 1.0));
    layouts.push_back(Shifted(BoxesAround(n, ioRng, 1.0, 0.3), -3.0e7, 3.0));
    layouts.push_back(Shifted(BoxesAround(n, ioRng, 1.0, 0.3), 0.0, 1e-30));
    layouts.push_back(BoxesFromValues(n, ioRng, {-3.4e38, -3.0e38, 0.0, -0.0, 2.0, 3.0e38, 3.4e38}));
  }
  return layouts;
}

}  // namespace

TEST(KVXPolyVoxelHybridTreeParallel, PartitionThresholdGivesTheTreeOfThePositions) {
  std::mt19937 rng(515);
  const std::vector<std::vector<KVXMathBox>> layouts = PartitionLayouts(rng);
  for (const bool wide : {false, true}) {
    const ScopedBuildSetting setting(KVXPolyVoxelHybridTree::SetWideBuild, wide);
    ASSERT_NO_FATAL_FAILURE(ExpectTheSwitchKeepsEachLayoutsTree(KVXPolyVoxelHybridTree::SetPartitionThreshold, layouts,
                                                                wide ? "wide, " : "narrow, "));
  }
  struct Case {
    const char* name;
    std::vector<KVXMathBox> boxes;
  };
  const Case cases[] = {
      {"torus 160K", MeshBoxes(kvxtest::Torus(400, 200))},
      {"noisy terrain", MeshBoxes(kvxtest::FractalTerrain(128, 7, 0.3))},
      {"triangle soup", MeshBoxes(kvxtest::TriangleSoup(20000))},
      {"clusters far out", Shifted(BoxesAround(60000, rng, 40.0, 0.5), 2.0e6, 1.0)},
      {"few values", BoxesFromValues(60000, rng, {-0.0, 0.0, 1.0, -1.0, 0.5, 2.0, -3.0})},
  };
  for (const Case& c : cases) {
    for (const int workers : {1, 4}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << workers << " workers");
      KVXTaskParallel::ScopedConcurrency limit(workers);
      ExpectTheSwitchKeepsTheTree(KVXPolyVoxelHybridTree::SetPartitionThreshold, c.boxes);
    }
  }
}

// The partition of fewer than 32 elements through a mask of their sides gives
// the tree of the scans from both ends, node for node and slot for slot: the
// small layouts (signed zeros among the centroids, centroids on the bins'
// boundaries, boxes at zero whose side boxes end at a zero), and meshes whose
// builds run many small partitions, on 1 and 4 workers.
TEST(KVXPolyVoxelHybridTreeParallel, MaskPartitionGivesTheTreeOfTheScans) {
  std::mt19937 rng(1517);
  const std::vector<std::vector<KVXMathBox>> layouts = PartitionLayouts(rng);
  const ScopedBuildSetting setting(KVXPolyVoxelHybridTree::SetWideBuild, true);
  ASSERT_NO_FATAL_FAILURE(ExpectTheSwitchKeepsEachLayoutsTree(KVXPolyVoxelHybridTree::SetMaskPartition, layouts));
  struct Case {
    const char* name;
    std::vector<KVXMathBox> boxes;
  };
  const Case cases[] = {
      {"noisy terrain", MeshBoxes(kvxtest::FractalTerrain(128, 7, 0.3))},
      {"triangle soup", MeshBoxes(kvxtest::TriangleSoup(20000))},
      {"few values", BoxesFromValues(20000, rng, {-0.0, 0.0, 1.0, -1.0, 0.5, 2.0, -3.0})},
      {"clusters around zero", Shifted(BoxesAround(20000, rng, 4.0, 0.5), -2.0, 1.0)},
  };
  for (const Case& c : cases) {
    for (const int workers : {1, 4}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << workers << " workers");
      KVXTaskParallel::ScopedConcurrency limit(workers);
      ExpectTheSwitchKeepsTheTree(KVXPolyVoxelHybridTree::SetMaskPartition, c.boxes);
    }
  }
}

// The two-set fill of large ranges that keeps the boxes and counts of runs of
// elements in registers gives the tree of the fill that grows the bins
// element by element, node for node and slot for slot: corners from a few
// values with zeros of both signs (ties whose sign the order of growing
// decides), as drawn (short runs, a bin changed at most pairs) and sorted
// (long runs across those ties), ranges that start at an odd position and
// end with one element, clusters, fixture meshes; on one worker and on four.
TEST(KVXPolyVoxelHybridTreeParallel, RunningBinFillGivesTheTreeOfTheElementFill) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here: the fill of runs is not taken";
#else
  GTEST_SKIP() << "the fill of runs is not taken on this processor";
#endif
  struct Case {
    const char* name;
    std::vector<KVXMathBox> boxes;
  };
  std::mt19937 rng(733);
  auto sorted = [](std::vector<KVXMathBox> iBoxes) {
    std::stable_sort(iBoxes.begin(), iBoxes.end(), [](const KVXMathBox& a, const KVXMathBox& b) {
      const double ka = a.GetMin()[0] + a.GetMax()[0], kb = b.GetMin()[0] + b.GetMax()[0];
      if (ka != kb) return ka < kb;
      return a.GetMin()[1] + a.GetMax()[1] < b.GetMin()[1] + b.GetMax()[1];
    });
    return iBoxes;
  };
  const std::vector<double> zeros = {-0.0, 0.0, 0.0, -0.0, 1.0, -1.0, 0.5, 2.0};
  // Two sets far apart along x, each sorted, the first of an odd count: the
  // root parts them, and the second's range starts at an odd position. Their
  // least coordinates are zeros of both signs: the last of them in each bin
  // set decides a bin's.
  auto apart = [&](int iFirst, int iSecond) {
    std::vector<KVXMathBox> boxes;
    for (const auto& [count, x] : {std::pair{iFirst, -100.0}, std::pair{iSecond, 100.0}})
      for (const KVXMathBox& b : sorted(BoxesFromValues(count, rng, {-0.0, 0.0, 0.0, -0.0, 1.0, 0.5, 2.0})))
        boxes.emplace_back(KVXMathPoint(x + b.GetMin()[0], b.GetMin()[1], b.GetMin()[2]),
                           KVXMathPoint(x + b.GetMax()[0], b.GetMax()[1], b.GetMax()[2]));
    return boxes;
  };
  const Case cases[] = {
      {"few values, signed zeros, as drawn", BoxesFromValues(70001, rng, zeros)},
      {"few values, signed zeros, sorted", sorted(BoxesFromValues(90001, rng, zeros))},
      {"two sorted sets, the second at an odd position", apart(45001, 45002)},
      {"clusters, sorted", sorted(BoxesAround(80000, rng, 10.0, 0.5))},
      {"torus 160K", MeshBoxes(kvxtest::Torus(400, 200))},
      {"noisy terrain 130K", MeshBoxes(kvxtest::FractalTerrain(256, 7, 0.3))},
      {"triangle soup", MeshBoxes(kvxtest::TriangleSoup(70000))},
  };
  const ScopedBuildSetting wide(KVXPolyVoxelHybridTree::SetWideBuild, true);
  for (const Case& c : cases)
    for (const int workers : {1, 4}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << workers << " workers");
      KVXTaskParallel::ScopedConcurrency limit(workers);
      ExpectTheSwitchKeepsTheTree(KVXPolyVoxelHybridTree::SetRunningBinFill, c.boxes);
    }
}
