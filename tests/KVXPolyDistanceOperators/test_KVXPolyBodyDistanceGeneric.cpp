/*
 * Checks a generic nearest-distance engine on a toy problem, points against boxes, whose exact
 * answer one loop can compute. The two sets hand out heap-made elements one at a time, and
 * ToyEngine supplies the hooks that measure a pair, bound a whole box and keep the better record.
 * A test attaches new sets, calls Initialize, then Run, and compares the distances gathered in
 * best with brute force. The hook counters show what the search skipped, and Reboot is what lets
 * one engine take a second pair of sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "KVXPolyBodyDistanceGeneric.h"

namespace {

// A toy engine: points against boxes, the distance being the squared distance
// from the point to the box, so that brute force is one loop.
class PointElement : public GenericDistanceOper_Element {
 public:
  PointElement(int iId, const KVXMathPoint& iPoint) : id(iId), point(iPoint) {}
  // Position of the point in its set, given by GetNextElt. It is the key of ToyEngine::best and
  // the first half of the keys of evaluations.
  int id;
  KVXMathPoint point;
};

class BoxElement : public GenericDistanceOper_Element_ref {
 public:
  explicit BoxElement(const KVXMathBox& iBox) : box(iBox) {}
  // Points into this element, so the box is valid just as long as the element lives.
  const KVXMathBox* GetBox() const override { return &box; }
  KVXMathBox box;
};

class PointSet : public GenericDistanceOper_DataSet {
 public:
  explicit PointSet(std::vector<KVXMathPoint> iPoints) : points(std::move(iPoints)) {}
  // Growing from the empty box makes the result depend on the points alone. An empty set still
  // returns KVX_S_OK here, so its refusal by Initialize cannot come from this return code.
  KVXResult GetBox(KVXMathBox& oBox) override {
    oBox.SetToEmpty();
    for (const KVXMathPoint& p : points) oBox.AddInside(p);
    return KVX_S_OK;
  }
  int CountElements() override { return static_cast<int>(points.size()); }
  // Has no bounds check: asking more than CountElements() times would read past the vector. The
  // set keeps no pointer to the element it hands out.
  GenericDistanceOper_Element* GetNextElt() override {
    const int i = next++;
    return new PointElement(i, points[static_cast<std::size_t>(i)]);
  }
  std::vector<KVXMathPoint> points;
  // Not rewound anywhere, so a set can be walked once. This is why the tests make new sets for
  // each engine and after Reboot.
  int next = 0;
};

class BoxSet : public GenericDistanceOper_DataSet_ref {
 public:
  explicit BoxSet(std::vector<KVXMathBox> iBoxes, bool iFailMarks = false)
      : boxes(std::move(iBoxes)), failMarks(iFailMarks) {}
  KVXResult GetBox(KVXMathBox& oBox) override {
    oBox.SetToEmpty();
    for (const KVXMathBox& b : boxes) oBox.AddInside(b);
    return KVX_S_OK;
  }
  int CountElements() override { return static_cast<int>(boxes.size()); }
  GenericDistanceOper_Element_ref* GetNextEltRef() override {
    return new BoxElement(boxes[static_cast<std::size_t>(next++)]);
  }
  // Lists the voxels that the element's box meets, so a large box is filed in many of them. The
  // element is dereferenced at once: iIndex must name one the base class already holds.
  KVXPolyVoxelPartitionIterator* NewVoxelIterator(int iIndex, const KVXPolyVoxelPartition& iPartition) override {
    return new KVXPolyVoxelPartitionIteratorBox(iPartition, *GetElementRef(iIndex)->GetBox());
  }
  // With failMarks set, the null result plays the part of an allocation that did not succeed.
  GenericDistanceOper_Marks* NewMarks(int iSize) override {
    return failMarks ? nullptr : GenericDistanceOper_DataSet_ref::NewMarks(iSize);
  }
  std::vector<KVXMathBox> boxes;
  int next = 0;
  bool failMarks;
};

class ToyRecord : public GenericDistanceOper_Distance {
 public:
  explicit ToyRecord(double iDistance) : distance(iDistance) {}
  double GetDistance() const override { return distance; }
  double distance;
};

// Squared distance, free of any square root. On each axis at most one of the two differences is
// positive, and between the faces the gap is 0. For p = 1.5 and a box from 0 to 1 the candidates
// are -1.5, 0.5 and 0, so the axis adds 0.25.
double PointBox(const KVXMathPoint& p, const KVXMathBox& b) {
  double d = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double gap = std::max({b.GetMin()[a] - p[a], p[a] - b.GetMax()[a], 0.0});
    d += gap * gap;
  }
  return d;
}

class ToyEngine : public KVXPolyBodyDistanceGeneric {
 public:
  ToyEngine() : KVXPolyBodyDistanceGeneric(KVXGetDefaultTolerance()) {}
  // Overwrites the pointers without releasing earlier ones, so call it on a new engine or after
  // Reboot.
  void Attach(PointSet* iCompared, BoxSet* iReference) {
    _comparedSet = iCompared;
    _referenceSet = iReference;
  }
  // The casts are unchecked and rely on Attach taking just PointSet and BoxSet. The pair's counter
  // starts at 0 on first access through operator[], and a new record is made for each call.
  GenericDistanceOper_Distance* ElementToElementDistance(const GenericDistanceOper_Element& iElement,
                                                         const GenericDistanceOper_Element_ref& iReference) const override {
    ++hookCalls;
    const auto& p = static_cast<const PointElement&>(iElement);
    ++evaluations[{p.id, iReference.GetIndex()}];
    return new ToyRecord(PointBox(p.point, *iReference.GetBox()));
  }
  // A box is no farther from the point than anything inside it, so this value is a lower bound for
  // the elements it holds. It is squared like the records, which lets the two be compared
  // directly.
  double ElementToBoxDistance(const GenericDistanceOper_Element& iElement, const KVXMathBox& iBox) const override {
    ++hookCalls;
    return PointBox(static_cast<const PointElement&>(iElement).point, iBox);
  }
  // Returns 0 when the record is kept and 1 when it is turned down. Equal distances keep the
  // first: with 0.25 stored, another 0.25 gives 1, while 0.09 replaces it and gives 0. Writing the
  // test as a negated greater-than also turns down a NaN once a value is stored.
  long UpdateDistanceIfNeeded(const GenericDistanceOper_Element* iElement,
                              const GenericDistanceOper_Distance& iDistance) override {
    ++hookCalls;
    const int id = static_cast<const PointElement*>(iElement)->id;
    auto it = best.find(id);
    if (it != best.end() && !(it->second > iDistance.GetDistance())) return 1;
    best[id] = iDistance.GetDistance();
    return 0;
  }
  // Gives -1 while there is no voxel tree.
  int Depth() const { return GetVoxelTree() ? GetVoxelTree()->GetDepth() : -1; }

  mutable int hookCalls = 0;
  mutable std::map<std::pair<int, int>, int> evaluations;
  std::map<int, double> best;
};

// The default range reaches beyond the unit cube where the boxes start, so some queries lie
// outside the reference set. The compiler chooses the order of the three draws, so coordinates may
// differ between platforms despite the fixed seed; the tests therefore compare with brute force on
// the same points, not with stored values.
std::vector<KVXMathPoint> RandomPoints(int iN, unsigned iSeed, double iLow = -0.5, double iHigh = 1.5) {
  std::mt19937 gen(iSeed);
  std::uniform_real_distribution<double> u(iLow, iHigh);
  std::vector<KVXMathPoint> out;
  for (int i = 0; i < iN; ++i) out.emplace_back(u(gen), u(gen), u(gen));
  return out;
}

std::vector<KVXMathBox> RandomBoxes(int iN, unsigned iSeed, double iSize = 0.05) {
  std::mt19937 gen(iSeed);
  std::uniform_real_distribution<double> u(0.0, 1.0), s(0.0, iSize);
  std::vector<KVXMathBox> out;
  for (int i = 0; i < iN; ++i) {
    const KVXMathPoint lo(u(gen), u(gen), u(gen));
    out.emplace_back(lo, KVXMathPoint(lo.GetX() + s(gen), lo.GetY() + s(gen), lo.GetZ() + s(gen)));
  }
  return out;
}

// Needs at least one box, since the minimum starts from iBoxes[0]. Exact equality is fair because
// the engine's records come from the same PointBox.
void ExpectBruteForce(const ToyEngine& iEngine, const std::vector<KVXMathPoint>& iPoints,
                      const std::vector<KVXMathBox>& iBoxes) {
  for (std::size_t i = 0; i < iPoints.size(); ++i) {
    double expected = PointBox(iPoints[i], iBoxes[0]);
    for (const KVXMathBox& b : iBoxes) expected = std::min(expected, PointBox(iPoints[i], b));
    const auto it = iEngine.best.find(static_cast<int>(i));
    ASSERT_NE(it, iEngine.best.end()) << "point " << i;
    EXPECT_EQ(it->second, expected) << "point " << i;
  }
}

// The counts sit on both sides of each change of depth. 2560 is eight times 320, as one more
// octree level splits each cell in eight. 30000 is beyond eight times 2560, which is 20480, and
// the depth is still 4.
TEST(KVXPolyBodyDistanceGeneric, OctreeDepthFollowsTheReferenceSetSize) {
  const std::pair<int, int> cases[] = {{1, 2}, {320, 2}, {321, 3}, {2560, 3}, {2561, 4}, {30000, 4}};
  for (const auto& [count, depth] : cases) {
    SCOPED_TRACE(count);
    ToyEngine engine;
    engine.Attach(new PointSet(RandomPoints(3, 1)), new BoxSet(RandomBoxes(count, 2)));
    ASSERT_EQ(engine.Initialize(), KVX_S_OK);
    EXPECT_EQ(engine.Depth(), depth);
  }
}

TEST(KVXPolyBodyDistanceGeneric, RunBeforeInitializeFailsWithoutCallingTheHooks) {
  ToyEngine engine;
  EXPECT_EQ(engine.Run(), KVX_E_FAIL);
  engine.Attach(new PointSet(RandomPoints(3, 1)), new BoxSet(RandomBoxes(5, 2)));
  EXPECT_EQ(engine.Run(), KVX_E_FAIL);
  EXPECT_EQ(engine.hookCalls, 0);
}

// Each case uses its own engine, so one refusal cannot cause the next. The last one shows that a
// successful Initialize blocks another until Reboot.
TEST(KVXPolyBodyDistanceGeneric, InitializeRefusesMissingEmptyAndRepeatedSets) {
  {
    ToyEngine engine;
    EXPECT_EQ(engine.Initialize(), KVX_E_FAIL);
  }
  {
    SCOPED_TRACE("empty compared set");
    ToyEngine engine;
    engine.Attach(new PointSet({}), new BoxSet(RandomBoxes(5, 2)));
    EXPECT_EQ(engine.Initialize(), KVX_E_FAIL);
  }
  {
    SCOPED_TRACE("empty reference set");
    ToyEngine engine;
    engine.Attach(new PointSet(RandomPoints(3, 1)), new BoxSet({}));
    EXPECT_EQ(engine.Initialize(), KVX_E_FAIL);
  }
  {
    SCOPED_TRACE("second Initialize");
    ToyEngine engine;
    engine.Attach(new PointSet(RandomPoints(3, 1)), new BoxSet(RandomBoxes(5, 2)));
    ASSERT_EQ(engine.Initialize(), KVX_S_OK);
    EXPECT_EQ(engine.Initialize(), KVX_E_FAIL);
  }
}

// Without marks every reference element would be skipped and every compared
// element would keep nothing: Initialize must fail instead.
TEST(KVXPolyBodyDistanceGeneric, MarksThatCannotBeMadeFailInitialize) {
  ToyEngine engine;
  engine.Attach(new PointSet(RandomPoints(3, 1)), new BoxSet(RandomBoxes(5, 2), true));
  EXPECT_EQ(engine.Initialize(), KVX_E_OUTOFMEMORY);
  // A failed Initialize must not leave the engine ready to run.
  EXPECT_EQ(engine.Run(), KVX_E_FAIL);
  EXPECT_TRUE(engine.best.empty());
}

TEST(KVXPolyBodyDistanceGeneric, ElementFiledInSeveralVoxelsIsEvaluatedOnce) {
  // One box across the whole partition (filed in every voxel) among small ones.
  std::vector<KVXMathBox> boxes = RandomBoxes(400, 3, 0.02);
  // Comes after the 400 small boxes, so its index is 400.
  boxes.emplace_back(KVXMathPoint(0.0, 0.0, 0.0), KVXMathPoint(1.0, 1.0, 1.0));
  const std::vector<KVXMathPoint> points = RandomPoints(200, 4, -1.0, 2.0);
  ToyEngine engine;
  engine.Attach(new PointSet(points), new BoxSet(boxes));
  ASSERT_EQ(engine.Initialize(), KVX_S_OK);
  ASSERT_EQ(engine.Run(), KVX_S_OK);
  for (const auto& [pair, count] : engine.evaluations) EXPECT_EQ(count, 1) << pair.first << " " << pair.second;
  ExpectBruteForce(engine, points, boxes);
  // Without this the count check above could pass with the large box left unvisited. Point 0 must
  // have been measured against it.
  EXPECT_GT(engine.evaluations.count({0, 400}), 0u);
}

TEST(KVXPolyBodyDistanceGeneric, FindsTheNearestElementOfRandomSets) {
  const std::pair<int, int> sizes[] = {{50, 10}, {300, 500}, {500, 3000}};
  for (const auto& [nbPoints, nbBoxes] : sizes) {
    SCOPED_TRACE(nbBoxes);
    const std::vector<KVXMathPoint> points = RandomPoints(nbPoints, 7 + nbBoxes);
    const std::vector<KVXMathBox> boxes = RandomBoxes(nbBoxes, 11 + nbBoxes);
    ToyEngine engine;
    engine.Attach(new PointSet(points), new BoxSet(boxes));
    ASSERT_EQ(engine.Initialize(), KVX_S_OK);
    ASSERT_EQ(engine.Run(), KVX_S_OK);
    ExpectBruteForce(engine, points, boxes);
    // Far fewer evaluations than pairs: the bound prunes.
    if (nbBoxes >= 500) {
      // For 300 points and 500 boxes there are 150000 pairs, so fewer than 15000 may be measured.
      // The cast keeps the product in 64 bits.
      EXPECT_LT(engine.GetNbEvaluations(), static_cast<std::int64_t>(nbPoints) * nbBoxes / 10);
    } else {
      // A second run finds nothing better (so its bound never comes down) and
      // keeps the same answers.
      ASSERT_EQ(engine.Run(), KVX_S_OK);
      ExpectBruteForce(engine, points, boxes);
    }
  }
}

TEST(KVXPolyBodyDistanceGeneric, RebootThenNewSetsWorksLikeAFreshEngine) {
  ToyEngine engine;
  engine.Attach(new PointSet(RandomPoints(20, 1)), new BoxSet(RandomBoxes(30, 2)));
  ASSERT_EQ(engine.Initialize(), KVX_S_OK);
  ASSERT_EQ(engine.Run(), KVX_S_OK);
  engine.Reboot();
  EXPECT_EQ(engine.Run(), KVX_E_FAIL);
  // The map belongs to the toy and is cleared by hand here. Otherwise points 0 to 19 could keep
  // smaller distances found against the first boxes.
  engine.best.clear();
  const std::vector<KVXMathPoint> points = RandomPoints(40, 5);
  const std::vector<KVXMathBox> boxes = RandomBoxes(700, 6);
  engine.Attach(new PointSet(points), new BoxSet(boxes));
  ASSERT_EQ(engine.Initialize(), KVX_S_OK);
  // 700 boxes call for depth 3 where the first 30 called for 2, so a tree left over from before
  // Reboot would show.
  EXPECT_EQ(engine.Depth(), 3);
  ASSERT_EQ(engine.Run(), KVX_S_OK);
  ExpectBruteForce(engine, points, boxes);
}

TEST(KVXPolyBodyDistanceGeneric, MarksClearOnlyWhatWasSet) {
  GenericDistanceOper_Marks marks(20);
  // An index outside the range reads as marked, which makes a caller skip it instead of using it.
  EXPECT_TRUE(marks.IsMarked(-1));
  EXPECT_TRUE(marks.IsMarked(20));
  // Takes both ends of the range and the neighbours 7 and 8, on either side of a multiple of
  // eight. Each is checked as unmarked first, so marking 7 must not have touched 8.
  for (int i : {0, 7, 8, 19}) {
    EXPECT_FALSE(marks.IsMarked(i));
    marks.SetMarked(i);
    EXPECT_TRUE(marks.IsMarked(i));
  }
  EXPECT_FALSE(marks.IsMarked(1));
  marks.UnmarkAll();
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(marks.IsMarked(i)) << i;
}

}  // namespace
