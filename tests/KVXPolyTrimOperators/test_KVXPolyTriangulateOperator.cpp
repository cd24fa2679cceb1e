/*
 * Checks that a planar polygon, given as an ordered set of 3D points, is cut into triangles that
 * tile it, and that unusable input is refused. The helpers build corners in the plane z = 5 and
 * measure signed areas in x and y, which gives the tests a reference independent of the operator.
 * Triangulate returns whether it succeeded and fills a flat index list; the operator then reports
 * the point scale and the kind of arithmetic of that last call, so those getters are read after
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "KVXPolyTriangulateOperator.h"

namespace {

// The plane z = 5 with directions x and y, so 2D coordinates are (x, y).
KVXMathPlane Plane() { return KVXMathPlane(KVXMathPoint(1, 2, 5), KVXMathVector(1, 0, 0), KVXMathVector(0, 1, 0)); }

KVXMathSetOfPoints Polygon(const std::vector<std::array<double, 2>>& iXY) {
  KVXMathSetOfPoints set;
  for (const auto& p : iXY) set.AddPoint(KVXMathPoint(p[0], p[1], 5.0));
  return set;
}

// Positive when a, b, c run counter-clockwise seen from +z, negative when clockwise; z is ignored
// because the corners share one plane.
double SignedArea(const KVXMathSetOfPoints& iPoints, int a, int b, int c) {
  const KVXMathPoint p = iPoints.GetPoint(a), q = iPoints.GetPoint(b), r = iPoints.GetPoint(c);
  return 0.5 * ((q.GetX() - p.GetX()) * (r.GetY() - p.GetY()) - (q.GetY() - p.GetY()) * (r.GetX() - p.GetX()));
}

// Sums a fan of signed triangles from corner 0, which also holds for concave outlines because
// parts outside count negative. The U shape gives 3 + 1 - 1 + 0.5 + 0.5 + 1 = 5, its true area.
double PolygonArea(const KVXMathSetOfPoints& iPoints) {
  double area = 0.0;
  const int n = iPoints.GetNumberOfPoints();
  for (int i = 1; i + 1 < n; ++i) area += SignedArea(iPoints, 0, i, i + 1);
  return area;
}

struct Case {
  const char* name;
  std::vector<std::array<double, 2>> points;
  bool ok;
};

TEST(KVXPolyTriangulateOperator, SimplePolygonsGiveNMinusTwoTrianglesOfTheirArea) {
  const Case cases[] = {
      {"convex quad", {{0, 0}, {1, 0}, {1.2, 0.9}, {0.1, 1}}, true},
      {"clockwise quad", {{0, 0}, {0.1, 1}, {1.2, 0.9}, {1, 0}}, true},
      {"triangle", {{0, 0}, {2, 0}, {0, 2}}, true},
      {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, true},
      // The two top sides lie on one line without meeting.
      {"U shape", {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, true},
      {"crossing sides", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
      // Corner 3 lies on side (0, 1).
      {"corner on a side", {{0, 0}, {2, 0}, {2, 1}, {1, 0}, {0, 1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KVXMathSetOfPoints points = Polygon(c.points);
    KVXPolyTriangulateOperator op(nullptr);
    KVXRawCollint triangles;
    EXPECT_EQ(op.Triangulate(points, Plane(), triangles), c.ok);
    // For a refused polygon only the return value is checked.
    if (!c.ok) continue;
    const int n = points.GetNumberOfPoints();
    // A simple polygon with n corners splits into n - 2 triangles of three indices each: the L
    // shape has 6 corners, so 12 entries.
    ASSERT_EQ(triangles.Size(), 3 * (n - 2));
    double area = 0.0;
    std::set<int> used;
    // Both windings are valid input, so triangles are compared with the polygon's own orientation
    // rather than with a fixed sign.
    const double sign = PolygonArea(points) > 0 ? 1.0 : -1.0;
    for (int t = 0; t < n - 2; ++t) {
      // The list is read from 1, while the corner indices stored in it run from 0 to n - 1.
      const int a = triangles[3 * t + 1], b = triangles[3 * t + 2], d = triangles[3 * t + 3];
      for (int i : {a, b, d}) {
        EXPECT_TRUE(i >= 0 && i < n) << i;
        used.insert(i);
      }
      const double s = SignedArea(points, a, b, d);
      EXPECT_GT(s * sign, 0.0) << "triangle " << t << " is not in the polygon's orientation";
      area += s;
    }
    EXPECT_EQ(static_cast<int>(used.size()), n);
    EXPECT_NEAR(area, PolygonArea(points), 1e-9);
  }
}

// The expected scale is 10 divided by the shorter side when that side is below 10, otherwise 1:
// 0.5 by 3 gives 10 / 0.5 = 20, and 12 by 10 stays at 1.
TEST(KVXPolyTriangulateOperator, SmallBoxesAreScaledToASideOfTen) {
  struct ScaleCase {
    const char* name;
    double w, h, scale;
  };
  const ScaleCase cases[] = {{"0.5 by 3", 0.5, 3.0, 20.0}, {"12 by 10", 12.0, 10.0, 1.0}, {"20 by 40", 20, 40, 1.0}};
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KVXMathSetOfPoints points = Polygon({{1, 2}, {1 + c.w, 2}, {1 + c.w, 2 + c.h}, {1, 2 + c.h}});
    KVXPolyTriangulateOperator op(nullptr);
    KVXRawCollint triangles;
    EXPECT_TRUE(op.Triangulate(points, Plane(), triangles));
    EXPECT_DOUBLE_EQ(op.GetLastPointScale(), c.scale);
  }
  // A box without area is not scaled (and has no triangulation).
  const KVXMathSetOfPoints flat = Polygon({{0, 0}, {1, 0}, {2, 0}});
  KVXPolyTriangulateOperator op(nullptr);
  KVXRawCollint triangles;
  EXPECT_FALSE(op.Triangulate(flat, Plane(), triangles));
  EXPECT_EQ(op.GetLastPointScale(), 1.0);
}

// The same L shape must triangulate under each tolerance; only the reported arithmetic may differ,
// and a null tolerance counts like scale 1.
TEST(KVXPolyTriangulateOperator, ArithmeticFollowsTheToleranceScale) {
  const KVXMathSetOfPoints points = Polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
  KVXTolerance unit;
  KVXTolerance scaled;
  scaled.SetScale(1000.0);
  struct ArithmeticCase {
    const char* name;
    const KVXTolerance* tolerance;
    bool own;
  };
  for (const ArithmeticCase& c :
       {ArithmeticCase{"no tolerance", nullptr, false}, ArithmeticCase{"scale 1", &unit, false},
        ArithmeticCase{"scale 1000", &scaled, true}}) {
    SCOPED_TRACE(c.name);
    KVXPolyTriangulateOperator op(c.tolerance);
    KVXRawCollint triangles;
    EXPECT_TRUE(op.Triangulate(points, Plane(), triangles));
    EXPECT_EQ(op.LastUsedOwnArithmetic(), c.own);
    EXPECT_EQ(triangles.Size(), 12);
  }
}

TEST(KVXPolyTriangulateOperator, RefusesBadPointSets) {
  KVXPolyTriangulateOperator op(nullptr);
  KVXRawCollint triangles;
  EXPECT_FALSE(op.Triangulate(Polygon({{0, 0}, {1, 0}}), Plane(), triangles));
  KVXMathSetOfPoints bad = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  bad.SetPoint(KVXMathPoint(std::numeric_limits<double>::quiet_NaN(), 1, 5), 2);
  EXPECT_FALSE(op.Triangulate(bad, Plane(), triangles));
  // Both refused calls above share this list, so neither may leave indices in it.
  EXPECT_EQ(triangles.Size(), 0);
  // These lower-level entry points report failure by a negative code, not by false.
  EXPECT_LT(KVXPolyTriangulateOperator::CheckSelfIntersections(nullptr, nullptr, 3), 0);
  KVXPolyPolygon2D polygon;
  EXPECT_LT(op.ConstructPolygonAndTriangulate(nullptr, nullptr, 0, polygon), 0);
}

}  // namespace
