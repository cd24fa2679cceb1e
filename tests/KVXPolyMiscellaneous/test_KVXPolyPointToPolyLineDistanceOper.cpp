/*
 * Finds the closest point of a polyline to a query point and checks the segment, point and
 * distance reported. The operator takes its own copy of the points; Run does the search and
 * returns a code, and the getters then read the stored result. Segments are numbered from 0, and
 * -1 stands for no result. A table of cases drives the main test, followed by the state before any
 * run and the independence of copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KVXMathConstants.h"
#include "KVXPolyPointToPolyLineDistanceOper.h"
#include "KVXResult.h"

namespace {

KVXMathSetOfPoints Polyline(const std::vector<KVXMathPoint>& iPoints) {
  KVXMathSetOfPoints set;
  for (const KVXMathPoint& p : iPoints) set.AddPoint(p);
  return set;
}

// One row of the table. The fields point and distance are compared only when code is 0, so failing
// rows carry fillers there. The name becomes part of the test's name, so it must be unique and
// free of spaces.
struct PolylineCase {
  std::string name;
  std::vector<KVXMathPoint> polyline;
  KVXMathPoint query;
  long code;
  int segment;
  KVXMathPoint point;
  double distance;
};

class PolylineDistance : public testing::TestWithParam<PolylineCase> {};

TEST_P(PolylineDistance, ClosestSegmentAndPoint) {
  const PolylineCase& c = GetParam();
  KVXPolyPointToPolyLineDistanceOper op(Polyline(c.polyline));
  EXPECT_EQ(op.Run(c.query), c.code);
  double distance = -1.0;
  // Starts at -2 because -1 is a genuine answer, so an output that was not written shows up.
  int segment = -2;
  KVXMathPoint point;
  op.GetProjectInfo(distance, segment, point);
  EXPECT_EQ(segment, c.segment);
  EXPECT_EQ(op.GetSegment(), c.segment);
  if (c.code == 0) {
    EXPECT_NEAR(distance, c.distance, 1e-12);
    EXPECT_NEAR(point.DistanceTo(c.point), 0.0, 1e-12);
  } else {
    // A failed run stores the largest double, unlike the 0.0 of an operator that has not run.
    EXPECT_EQ(distance, KVXdoubleMax);
  }
  EXPECT_EQ(op.GetDistance(), distance);
}

const std::vector<KVXMathPoint> kL = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};

INSTANTIATE_TEST_SUITE_P(
    Cases, PolylineDistance,
    testing::Values(
        PolylineCase{"BesideSecondSegment", kL, {2, 0.5, 0}, 0, 1, {1, 0.5, 0}, 1.0},
        // Outside both segments' parameter ranges: no segment is considered,
        // not even by its end points.
        PolylineCase{"OutsideEveryRange", kL, {2, -1, 0}, KVX_E_FAIL, -1, {}, 0.0},
        PolylineCase{"AboveFirstSegment", kL, {0.25, -2, 3}, 0, 0, {0.25, 0, 0}, std::sqrt(13.0)},
        // Just past the end of a segment the parameter is clamped to it.
        PolylineCase{"WithinMarginPastEnd", {{0, 0, 0}, {1, 0, 0}}, {1.0005, 1, 0}, 0, 0, {1, 0, 0},
                     std::sqrt(1.0 + 0.0005 * 0.0005)},
        PolylineCase{"BeyondMarginPastEnd", {{0, 0, 0}, {1, 0, 0}}, {1.002, 1, 0}, KVX_E_FAIL, -1, {}, 0.0},
        // The corner point lies on both segments at the same distance: the
        // earlier segment is kept.
        PolylineCase{"TieKeepsEarlierSegment", kL, {1, 0, 1}, 0, 0, {1, 0, 0}, 1.0},
        // A repeated point makes a zero-length segment, which stands for that point.
        PolylineCase{"RepeatedPoint", {{0, 0, 0}, {0, 0, 0}, {0, 5, 0}}, {-3, -4, 0}, 0, 0, {0, 0, 0}, 5.0},
        PolylineCase{"SinglePoint", {{1, 2, 3}}, {0, 0, 0}, KVX_E_FAIL, -1, {}, 0.0},
        PolylineCase{"NoPoint", {}, {0, 0, 0}, KVX_E_FAIL, -1, {}, 0.0}),
    [](const testing::TestParamInfo<PolylineCase>& i) { return i.param.name; });

TEST(KVXPolyPointToPolyLineDistanceOper, FreshOperatorHasNoResult) {
  KVXPolyPointToPolyLineDistanceOper op(Polyline(kL));
  // The distance alone reads like a perfect hit; the segment of -1 is what tells that nothing has
  // been computed.
  EXPECT_EQ(op.GetDistance(), 0.0);
  EXPECT_EQ(op.GetSegment(), -1);
  EXPECT_EQ(op.GetPoint(), KVXMathPoint(0, 0, 0));
}

TEST(KVXPolyPointToPolyLineDistanceOper, CopiesOwnTheirPoints) {
  KVXMathSetOfPoints points = Polyline(kL);
  // On the heap so that it can be destroyed before the copies run, which they survive only if they
  // hold their own points.
  auto* original = new KVXPolyPointToPolyLineDistanceOper(points);
  points.SetPoint({50, 50, 50}, 1);  // the operator copied the points
  KVXPolyPointToPolyLineDistanceOper copy(*original);
  // Starts with different points, which the assignment has to replace.
  KVXPolyPointToPolyLineDistanceOper assigned(Polyline({{7, 7, 7}, {8, 8, 8}}));
  assigned = *original;
  delete original;
  for (KVXPolyPointToPolyLineDistanceOper* op : {&copy, &assigned}) {
    ASSERT_EQ(op->Run({2, 0.5, 0}), 0);
    EXPECT_EQ(op->GetSegment(), 1);
    EXPECT_NEAR(op->GetDistance(), 1.0, 1e-12);
  }
}

}  // namespace
