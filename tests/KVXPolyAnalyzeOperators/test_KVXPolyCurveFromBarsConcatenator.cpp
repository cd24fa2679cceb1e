/*
 * Checks how loose bars, given by end points or by vertex numbers, are gathered and then chained
 * into curves. The concatenator turns points into vertex numbers, merging close ones if it has a
 * comparator, and holds each bar once; its factory then walks the bars and returns open and closed
 * curves. The expected vertex lists follow from the order in which the bars are added, since
 * numbers are given out by first appearance. Positions are not stored per test curve but read
 * through a layer on the concatenator's points.
 */
#include "KVXPolyCurveFromBarsConcatenator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "KVXResult.h"

namespace {

// Holds one reference to each curve and gives it back in the destructor, so the curves are also
// released when an ASSERT leaves a test early. It is passed by reference, because a copy would
// release the same curves twice.
struct CurveList {
  std::vector<KVXIPolyCurve*> curves;
  ~CurveList() {
    for (KVXIPolyCurve* c : curves) c->Release();
  }
};

std::vector<int> Vertices(const KVXIPolyCurve& iCurve) {
  std::vector<int> v;
  for (int k = 1; k <= iCurve.GetNbVertices(); ++k) v.push_back(iCurve.GetVertex(k));
  return v;
}

// The curves of a concatenator, through its factory.
void MakeCurves(const KVXPolyCurveFromBarsConcatenator& iConcatenator, CurveList& oList) {
  KVXPolyBarsToPolyCurveFactory* factory = nullptr;
  // A failed ASSERT leaves this helper but not the test that called it, so the tests assert the
  // number of curves before they index the list.
  ASSERT_EQ(iConcatenator.GetCurveFactory(factory), 0);
  ASSERT_NE(factory, nullptr);
  // The caller owns the factory, which is deleted on return. The curves are read after that, so
  // they must not depend on it.
  std::unique_ptr<KVXPolyBarsToPolyCurveFactory> owner(factory);
  EXPECT_EQ(factory->MakeCurves(oList.curves), KVX_S_OK);
}

TEST(CurveFromBars, EndPointsMergeUnderTheComparator) {
  const KVXCompareDoublePoints comparator(1e-6);
  KVXPolyCurveFromBarsConcatenator c(&comparator);
  // Makes vertices 1 and 2. The next bar starts 5e-7 away from vertex 2, within 1e-6, so it reuses
  // that number and adds only vertex 3.
  EXPECT_EQ(c.AddBar(KVXMathPoint(0, 0, 0), KVXMathPoint(1, 0, 0)), KVX_S_OK);
  // Within the tolerance, on either side of a cell boundary of the point set.
  EXPECT_EQ(c.AddBar(KVXMathPoint(1 + 4e-7, 3e-7, 0), KVXMathPoint(1, 1, 0)), KVX_S_OK);
  EXPECT_EQ(c.AddVertex(KVXMathPoint(1 - 5e-7, 0, 0)), 2);
  EXPECT_EQ(c.AddVertex(KVXMathPoint(1, 1 + 2e-6, 0)), 4);  // beyond it: a new vertex
  // AddVertex hands out or finds a number but adds no bar, so the count is still that of the two
  // AddBar calls.
  EXPECT_EQ(c.GetBars().GetNbBars(), 2);
  int a = 0, b = 0;
  c.GetBars().GetBar(2, a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  // The first point stored keeps the vertex's position.
  KVXMathPoint p;
  ASSERT_EQ(c.GetPoints().Get(2, p), KVX_S_OK);
  // Exactly 1.0, neither the later 1 + 4e-7 nor an average: merging must not make a vertex drift.
  EXPECT_EQ(p.GetX(), 1.0);
  EXPECT_EQ(p.GetY(), 0.0);
}

TEST(CurveFromBars, WithoutComparatorOnlyEqualPointsMerge) {
  KVXPolyCurveFromBarsConcatenator c;
  EXPECT_EQ(c.AddVertex(KVXMathPoint(0.5, 0, 0)), 1);
  // Doubles near 0.5 are about 1e-16 apart, so adding 1e-15 gives another value and thus a new
  // vertex.
  EXPECT_EQ(c.AddVertex(KVXMathPoint(0.5 + 1e-15, 0, 0)), 2);
  // Minus zero equals zero as a number but has other bits, so points have to be matched by value.
  EXPECT_EQ(c.AddVertex(KVXMathPoint(0.5, -0.0, 0)), 1);
  EXPECT_EQ(c.AddVertex(KVXMathPoint(0.5, 0, 0)), 1);
}

TEST(CurveFromBars, RefusedBars) {
  const KVXCompareDoublePoints comparator(1e-3);
  KVXPolyCurveFromBarsConcatenator c(&comparator);
  struct Case {
    const char* name;
    long expected;
    long got;
  };
  // The ends are 0.0005 apart, under the tolerance of 0.001, so they become one vertex. The bar
  // would have no length: it is reported with 1 and not held.
  const long merged = c.AddBar(KVXMathPoint(2, 2, 2), KVXMathPoint(2, 2, 2.0005));
  EXPECT_EQ(c.GetBars().GetNbBars(), 0);
  const long first = c.AddBar(KVXMathPoint(0, 0, 0), KVXMathPoint(1, 0, 0));
  // A bar has no direction here: the same ends in reverse order count as the bar already held.
  const long again = c.AddBar(KVXMathPoint(1, 0, 0), KVXMathPoint(0, 0, 0));
  Case cases[] = {{"ends merge", 1, merged},
                  {"new bar", 0, first},
                  {"bar held", 1, again},
                  {"0 first", KVX_E_FAIL, c.AddBar(0, 5)},
                  {"0 second", KVX_E_FAIL, c.AddBar(5, 0)},
                  {"equal numbers", KVX_E_INVALIDARG, c.AddBar(2, 2)},
                  {"numbers", 0, c.AddBar(2, 7)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.got, k.expected);
  }
  // Held are the first new bar and the one given as 2 and 7. Fewer than seven points were ever
  // passed in, so a bar given by numbers needs no stored points for them.
  EXPECT_EQ(c.GetBars().GetNbBars(), 2);
}

TEST(CurveFromBars, FactoryChainsBarsIntoCurves) {
  // The flag decides whether a closed curve repeats its first vertex at the end; the open chain
  // must come out the same for both values.
  for (unsigned char flag : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(flag));
    KVXPolyCurveFromBarsConcatenator c(nullptr, flag);
    // An open chain 1-2-3-4 given out of order and against its direction.
    std::vector<KVXMathPoint> p{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    ASSERT_EQ(c.AddBar(p[2], p[1]), 0);
    ASSERT_EQ(c.AddBar(p[2], p[3]), 0);
    ASSERT_EQ(c.AddBar(p[0], p[1]), 0);
    // A triangle loop 5-6-7.
    std::vector<KVXMathPoint> q{{0, 5, 0}, {1, 5, 0}, {0, 6, 0}};
    ASSERT_EQ(c.AddBar(q[0], q[1]), 0);
    ASSERT_EQ(c.AddBar(q[1], q[2]), 0);
    ASSERT_EQ(c.AddBar(q[2], q[0]), 0);
    CurveList list;
    MakeCurves(c, list);
    ASSERT_EQ(list.curves.size(), 2u);
    const KVXIPolyCurve& open = *list.curves[0];
    EXPECT_FALSE(open.IsClosed());
    // Numbers by first appearance: p2 1, p1 2, p3 3, p0 4; walked from the
    // end of the lowest-numbered end bar (p3).
    EXPECT_EQ(Vertices(open), (std::vector<int>{3, 1, 2, 4}));
    for (int k = 1; k <= open.GetNbVertices(); ++k) {
      KVXMathPoint at;
      ASSERT_EQ(open.GetPoint(k, at), KVX_S_OK);
      // The walk starts at x = 3 and ends at x = 0, so vertex k lies at 4 - k.
      EXPECT_EQ(at.GetX(), 4.0 - k);
    }
    const KVXIPolyCurve& loop = *list.curves[1];
    EXPECT_TRUE(loop.IsClosed());
    EXPECT_EQ(Vertices(loop), flag ? (std::vector<int>{5, 6, 7, 5}) : (std::vector<int>{5, 6, 7}));
  }
}

TEST(CurveFromBars, BranchesEndChainsAndEveryBarIsUsedOnce) {
  KVXPolyCurveFromBarsConcatenator c;
  // A star of three arms from the origin, one arm two bars long, and a loop
  // hanging on the centre.
  const KVXMathPoint o(0, 0, 0);
  // Numbers by first appearance: the origin is 1, the tips 2 to 5, and the loop's other corners 6
  // and 7. Five bars meet at vertex 1, so chains stop there, while they run on through vertex 3,
  // where only two meet.
  ASSERT_EQ(c.AddBar(o, KVXMathPoint(1, 0, 0)), 0);
  ASSERT_EQ(c.AddBar(o, KVXMathPoint(0, 1, 0)), 0);
  ASSERT_EQ(c.AddBar(KVXMathPoint(0, 1, 0), KVXMathPoint(0, 2, 0)), 0);
  ASSERT_EQ(c.AddBar(o, KVXMathPoint(-1, 0, 0)), 0);
  ASSERT_EQ(c.AddBar(o, KVXMathPoint(0, 0, 1)), 0);
  ASSERT_EQ(c.AddBar(KVXMathPoint(0, 0, 1), KVXMathPoint(1, 0, 1)), 0);
  ASSERT_EQ(c.AddBar(KVXMathPoint(1, 0, 1), o), 0);
  CurveList list;
  MakeCurves(c, list);
  ASSERT_EQ(list.curves.size(), 4u);
  EXPECT_EQ(Vertices(*list.curves[0]), (std::vector<int>{1, 2}));
  EXPECT_EQ(Vertices(*list.curves[1]), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(Vertices(*list.curves[2]), (std::vector<int>{1, 5}));
  EXPECT_EQ(Vertices(*list.curves[3]), (std::vector<int>{1, 6, 7}));
  EXPECT_TRUE(list.curves[3]->IsClosed());
  // An open curve of n vertices uses n - 1 bars, a closed one that does not repeat its start uses
  // n. Here that is 1 + 2 + 1 + 3 = 7, so no bar is lost or used twice.
  int bars = 0;
  for (KVXIPolyCurve* curve : list.curves)
    bars += curve->GetNbVertices() - (curve->IsClosed() ? 0 : 1);
  EXPECT_EQ(bars, c.GetBars().GetNbBars());
}

TEST(CurveFromBars, ShuffledLongPolylineGivesOneCurve) {
  const int n = 20000;
  std::vector<int> order(n);
  for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k;
  // The seed is fixed so that a failing order can be produced again.
  std::mt19937 random(7);
  std::shuffle(order.begin(), order.end(), random);
  const KVXCompareDoublePoints comparator(1e-9);
  KVXPolyCurveFromBarsConcatenator c(&comparator);
  // Points on a helix: neighbours lie about 0.01 apart, far beyond the tolerance of 1e-9, so only
  // shared ends merge. The height grows by 0.001 per step and so tells the place of a point along
  // the line.
  auto at = [](int k) { return KVXMathPoint(std::cos(0.01 * k), std::sin(0.01 * k), 0.001 * k); };
  for (int k : order) ASSERT_EQ(c.AddBar(at(k), at(k + 1)), 0);
  EXPECT_EQ(c.GetPoints().GetNbPoints(), n + 1);
  CurveList list;
  MakeCurves(c, list);
  ASSERT_EQ(list.curves.size(), 1u);
  const KVXIPolyCurve& curve = *list.curves[0];
  ASSERT_EQ(curve.GetNbVertices(), n + 1);
  // Walked from one end to the other, in one direction or the other.
  KVXMathPoint first, last;
  curve.GetPoint(1, first);
  curve.GetPoint(n + 1, last);
  const bool forward = std::abs(first.GetZ()) < 1e-12;
  for (int k = 1; k <= n + 1; ++k) {
    KVXMathPoint pk;
    ASSERT_EQ(curve.GetPoint(k, pk), KVX_S_OK);
    // Walked backward, the first vertex is expected at 0.001 * 20000 = 20 and the last at 0.
    EXPECT_NEAR(pk.GetZ(), 0.001 * (forward ? k - 1 : n + 1 - k), 1e-12);
  }
}

TEST(CurveFromBars, LayerAndEmptyFactory) {
  KVXPolyCurveFromBarsConcatenator c;
  KVXPolyBarsToPolyCurveFactory* factory = nullptr;
  ASSERT_EQ(c.GetCurveFactory(factory), 0);
  std::unique_ptr<KVXPolyBarsToPolyCurveFactory> owner(factory);
  std::vector<KVXIPolyCurve*> none;
  // Having no bars is not an error: the result is KVX_S_FALSE and the list stays empty.
  EXPECT_EQ(factory->MakeCurves(none), KVX_S_FALSE);
  EXPECT_TRUE(none.empty());
  const KVXIPolyCurveVertexPositionConstLayer* layer = factory->GetVertexPositionLayer();
  ASSERT_NE(layer, nullptr);
  double x = 7, y = 7, z = 7;
  EXPECT_EQ(layer->Get(1, x, y, z), KVX_E_INVALIDARG);
  EXPECT_EQ(c.AddVertex(KVXMathPoint(1, 2, 3)), 1);
  // The layer was fetched before this vertex existed, so it has to read the concatenator's current
  // points, not a snapshot.
  ASSERT_EQ(layer->Get(1, x, y, z), KVX_S_OK);
  EXPECT_EQ(x + y + z, 6.0);
  // A hand-made curve reads the same layer.
  KVXIPolyCurve* curve = nullptr;
  ASSERT_EQ(factory->NewCurve(curve), KVX_S_OK);
  ASSERT_EQ(curve->AppendVertex(1), KVX_S_OK);
  KVXMathPoint p;
  EXPECT_EQ(curve->GetPoint(1, p), KVX_S_OK);
  EXPECT_EQ(p.GetZ(), 3.0);
  // Only one vertex was appended, so position 2 is out of range.
  EXPECT_EQ(curve->GetPoint(2, p), KVX_E_INVALIDARG);
  curve->Release();
}

}  // namespace
