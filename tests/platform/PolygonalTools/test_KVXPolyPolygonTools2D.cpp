#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "KVXPolyPolygonTools2D.h"

namespace {

TEST(KVXPolyPolygonTools2D, IsInsidePolygonInBothOrientations) {
  const KVXPolyExactArithmetic arithmetic;
  // An L-shaped hexagon: its notch (1.5, 1.5) is outside although inside its box.
  std::vector<KVXMathPoint2D> ccw{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  struct Case {
    KVXMathPoint2D point;
    int where, edge;  // edge in counter-clockwise numbering
  } cases[] = {
      {{0.5, 0.5}, 1, -1},  {{0.5, 1.5}, 1, -1},  {{1.5, 1.5}, -1, -1}, {{3, 0.5}, -1, -1},
      {{1, 0}, 0, 0},       {{2, 0.5}, 0, 1},     {{1.5, 1}, 0, 2},     {{1, 1.5}, 0, 3},
      {{0, 1}, 0, 5},       {{-1, 0}, -1, -1},    {{0.5, 1}, 1, -1},    {{1, 1}, 0, 2},
  };
  for (bool reversed : {false, true}) {
    std::vector<KVXMathPoint2D> polygon = ccw;
    if (reversed) std::reverse(polygon.begin(), polygon.end());
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (reversed ? "cw " : "ccw ") << c.point.GetX() << ", " << c.point.GetY());
      int edge = 7;
      EXPECT_EQ(KVXPolyPolygonTools2D::IsInsidePolygon(polygon.data(), 6, c.point, arithmetic, edge), c.where);
      if (c.where != 0) {
        EXPECT_EQ(edge, -1);
      } else if (!reversed) {
        EXPECT_EQ(edge, c.edge);
      } else {
        // Edge k of the reversed polygon is edge 4 - k of the original; the
        // corner (1, 1) lies on two edges and either may be reported.
        EXPECT_GE(edge, 0);
        const KVXMathPoint2D& a = polygon[edge];
        const KVXMathPoint2D& b = polygon[(edge + 1) % 6];
        EXPECT_EQ(arithmetic.Orientation2D(a, b, c.point), 0);
      }
    }
  }
}

TEST(KVXPolyPolygonTools2D, FlatPolygonsHaveNoInside) {
  const KVXPolyExactArithmetic arithmetic;
  const KVXMathPoint2D segment[3] = {{0, 0}, {2, 2}, {1, 1}};
  const KVXMathPoint2D point[3] = {{1, 1}, {1, 1}, {1, 1}};
  int edge = 7;
  EXPECT_EQ(KVXPolyPolygonTools2D::IsInsidePolygon(segment, 3, {0.5, 0.5}, arithmetic, edge), 0);
  EXPECT_EQ(edge, 0);
  EXPECT_EQ(KVXPolyPolygonTools2D::IsInsidePolygon(segment, 3, {0.5, 0.6}, arithmetic, edge), -1);
  EXPECT_EQ(KVXPolyPolygonTools2D::IsInsidePolygon(segment, 3, {3, 3}, arithmetic, edge), -1);
  EXPECT_EQ(KVXPolyPolygonTools2D::IsInsidePolygon(point, 3, {1, 1}, arithmetic, edge), 0);
  EXPECT_EQ(KVXPolyPolygonTools2D::IsInsidePolygon(point, 3, {1, 1.5}, arithmetic, edge), -1);
  EXPECT_EQ(KVXPolyPolygonTools2D::IsInsidePolygon(nullptr, 0, {1, 1}, arithmetic, edge), -1);
  // A point a hair off a long edge is decided exactly.
  const KVXMathPoint2D thin[3] = {{0, 0}, {3, 1}, {0, 1}};
  const double y = 1.0 / 3.0;  // rounded: just off the line y = x / 3 at x = 1
  const int where = KVXPolyPolygonTools2D::IsInsidePolygon(thin, 3, {1, y}, arithmetic, edge);
  EXPECT_EQ(where, arithmetic.Orientation2D(thin[0], thin[1], KVXMathPoint2D(1, y)) > 0 ? 1 : -1);
}

}  // namespace
