/*
 * Checks how one triangle of a cut cube becomes a polygon whose faces carry a side: +1 left of a
 * segment, -1 right of it, 0 where nothing decides. Points and segments go into the fixture before
 * Start, which builds the model from them and hands out triangle 1 of operand 0. The polygon test
 * measures the area per side before and after the cut into triangles. The other tests call the
 * triangle's own checks and compare what they return and print.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KVXBooleanCubeTriangle.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXPolyPolygon2D.h"
#include "KVXPolyTriangulateOper2D.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshPoints.h"

namespace {

using kvxtest::InTriangle;
using kvxtest::OnBar;

// Triangle 1 of the first cube with points given by barycentric weights of
// its corners; every point also lies in triangle 1 of the second cube.
struct Fixture : kvxtest::BooleanCubeTriangle {
  // Adds a point on the bar from corner k to the next corner, a fraction t of the way along. With
  // k = 2 and t = 0.75 corner 0 gets weight 0.75, so the point lies a quarter of the bar away from
  // corner 0.
  int OnBarK(int k, double t) {
    double w[3] = {0, 0, 0};
    w[k] = 1 - t;
    w[(k + 1) % 3] = t;
    return Add(OnBar(v[k], v[(k + 1) % 3]), Mix(w[0], w[1], w[2]));
  }
  KVXPolyBooleanTriangle* Start() {
    triangulator = NewTriangulator();
    EXPECT_EQ(triangulator->BuildModel(), KVX_S_OK);
    return triangulator->GetManager(0)->GetTriangle(1);
  }

  std::unique_ptr<KVXPolyBooleanTriangulator> triangulator;
};

// Shoelace sum over the outline: positive when the vertices run counterclockwise, negative the
// other way. The index wraps at n to close the outline.
double Area(const KVXPolyFace2D& iFace) {
  double twice = 0;
  const int n = iFace.GetNbVertices();
  for (int i = 0; i < n; ++i) {
    const KVXMathPoint2D& a = iFace.GetVertex(i)->GetPosition();
    const KVXMathPoint2D& b = iFace.GetVertex((i + 1) % n)->GetPosition();
    twice += a.GetX() * b.GetY() - a.GetY() * b.GetX();
  }
  return twice / 2;
}

// Area of the faces of each side, as fractions of the triangle's area.
std::map<int, double> AreaBySide(const KVXPolyBooleanTriangle& iTriangle) {
  std::map<int, double> out;
  const KVXPolyPolygon2D* polygon = iTriangle.GetPolygon();
  if (!polygon) return out;
  const KVXMathPoint2D q[3] = {iTriangle.GetPoint2D(0), iTriangle.GetPoint2D(1), iTriangle.GetPoint2D(2)};
  // This area is signed as well, so faces that turn the same way as the triangle give positive
  // fractions whichever way its 2D corners run.
  const double whole = ((q[1].GetX() - q[0].GetX()) * (q[2].GetY() - q[0].GetY()) -
                        (q[1].GetY() - q[0].GetY()) * (q[2].GetX() - q[0].GetX())) /
                       2;
  KVXPolyFaceIter2D faces(*polygon, 1);
  while (KVXPolyFace2D* f = faces.Next()) out[static_cast<int>(f->GetAttribute())] += Area(*f) / whole;
  return out;
}

// A wanted side that is missing counts as area 0 and fails on the difference, while an unwanted
// side fails even if its area is tiny.
void ExpectAreas(const std::map<int, double>& iGot, const std::map<int, double>& iWanted) {
  for (const auto& [side, area] : iWanted) EXPECT_NEAR(iGot.count(side) ? iGot.at(side) : 0.0, area, 1e-9) << side;
  for (const auto& [side, area] : iGot) EXPECT_TRUE(iWanted.count(side)) << "unexpected side " << side;
}

TEST(KVXPolyBooleanTrianglePolygon, FaceSidesAlongTheSegments) {
  enum Shape { BarToBar, BothDirections, BarPointOnly, ParallelSameWay };
  struct Case {
    const char* name;
    Shape shape;
    int accept;        // the operator's option
    bool environment;  // accepted through the environment variable
    KVXResult result;
    std::map<int, double> areas;
    // The variable accepts with a warning, the option accepts without one.
    bool warning;
  };
  // Take the corners at (0, 0), (1, 0) and (0, 1). BarToBar runs from (0.5, 0) to (0.5, 0.5) and
  // cuts off corner 1 with a quarter of the area. ParallelSameWay cuts corner 0 at a quarter and
  // at half of its bars: 1/16 for the corner, 3/16 for the strip, 3/4 for the rest. When accepted,
  // the strip joins the corner on +1, hence 0.25 against 0.75.
  const Case cases[] = {
      // The corner piece at V1 lies right of the segment.
      {"one segment from bar to bar", BarToBar, 0, false, KVX_S_OK, {{1, 0.75}, {-1, 0.25}}, false},
      {"a segment held both ways", BothDirections, 0, false, KVX_S_OK, {{0, 1.0}}, false},
      {"bar points without segments", BarPointOnly, 0, false, KVX_S_OK, {{0, 1.0}}, false},
      // The strip between two segments running the same way is left of one
      // and right of the other.
      {"opposite sides", ParallelSameWay, 0, false, KVX_E_FAIL, {}, false},
      {"opposite sides, variable on", ParallelSameWay, 0, true, KVX_S_OK, {{1, 0.25}, {-1, 0.75}}, true},
      {"opposite sides, accept option", ParallelSameWay, 1, false, KVX_S_OK, {{1, 0.25}, {-1, 0.75}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    switch (c.shape) {
      case BarToBar:
      case BothDirections: {
        const int p = f.OnBarK(0, 0.5), q = f.OnBarK(1, 0.5);
        ASSERT_TRUE(f.segments->AddSegment(p, q));
        // With the segment held in both directions neither side wins: the whole triangle is
        // expected on side 0, and this is not an error.
        if (c.shape == BothDirections) {
          ASSERT_TRUE(f.segments->AddSegment(q, p));
        }
        break;
      }
      case BarPointOnly: {
        // A segment from bar 0 into the neighbouring triangle leaves a bar
        // point here and no segment.
        int t1 = 0, t2 = 0;
        f.cube0->GetBarTriangles(f.v[0], f.v[1], t1, t2);
        const int other = t1 == 1 ? t2 : t1;
        int w[3];
        f.cube0->GetTriangle(other, w);
        KVXMathPoint centre;
        for (int x : w) {
          KVXMathPoint at;
          f.positions0.Get(x, at);
          for (int i = 0; i < 3; ++i) centre[i] += at[i] / 4;
        }
        const int p = f.OnBarK(0, 0.5);
        // The neighbour's corners and p weigh a quarter each. As p is the middle of the shared
        // bar, the two shared corners end up with 3/8 and the far one with 1/4, so the point lies
        // strictly inside the neighbour.
        for (int i = 0; i < 3; ++i) centre[i] += f.segments->GetConstructedPoints()[p][i] / 4;
        const int q = f.Add(InTriangle(other), centre);
        ASSERT_TRUE(f.segments->AddSegment(p, q));
        break;
      }
      case ParallelSameWay: {
        const int a0 = f.OnBarK(0, 0.25), a2 = f.OnBarK(2, 0.75);
        const int b0 = f.OnBarK(0, 0.5), b2 = f.OnBarK(2, 0.5);
        ASSERT_TRUE(f.segments->AddSegment(a0, a2));
        ASSERT_TRUE(f.segments->AddSegment(b0, b2));
        break;
      }
    }
    KVXPolyBooleanTriangle* t = f.Start();
    ASSERT_TRUE(t);
    f.triangulator->GetManager(0)->SetAccept(c.accept);
    f.triangulator->GetManager(0)->SetAcceptFromEnvironment(c.environment);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(t->ConstructPolygon(), c.result);
    EXPECT_EQ(t->GetPolygon() != nullptr, c.result == KVX_S_OK);
    EXPECT_EQ(out.Text().find("Warning") != std::string::npos, c.warning) << out.Text();
    if (c.result != KVX_S_OK) {
      EXPECT_NE(out.Text().find("** Failed to set consistent face attributes (polygon construction). **"),
                std::string::npos);
      EXPECT_NE(out.Text().find("** Mesh 0, Triangle 1 **"), std::string::npos);
      continue;
    }
    ExpectAreas(AreaBySide(*t), c.areas);
    // Cutting into triangles keeps every side's area, and the pieces come
    // out with their sides and the corners' vertices.
    KVXPolyTriangulateOper2D triangulate(*f.arithmetic);
    ASSERT_EQ(t->Triangulate(&triangulate), KVX_S_OK);
    ExpectAreas(AreaBySide(*t), c.areas);
    t->ResetTriangleIterator();
    int vertices[3], side = 0, pieces = 0;
    std::set<int> corners;
    while (t->GetNextTriangle(vertices, side)) {
      ++pieces;
      EXPECT_TRUE(c.areas.count(side)) << side;
      // Zero stands for a corner that is not a mesh vertex yet, such as a cut point on a bar. Any
      // other number besides the triangle's own corners would make the comparison below fail.
      for (int w : vertices)
        if (w) corners.insert(w);
    }
    EXPECT_GE(pieces, 2);
    EXPECT_EQ(corners, (std::set<int>{f.v[0], f.v[1], f.v[2]}));
  }
}

TEST(KVXPolyBooleanTrianglePolygon, CrossingSegmentsNameTheCrossedSegmentAndTheNearestEnd) {
  Fixture f;
  // The segment from x1 to x2 keeps weight 0.25 on corner 2 and has its middle at (0.375, 0.375,
  // 0.25). From y1 to y2 that weight falls from 0.375 to 0, so the crossing comes after a third of
  // the way.
  const int x1 = f.Add(InTriangle(1), f.Mix(0.625, 0.125, 0.25));
  const int x2 = f.Add(InTriangle(1), f.Mix(0.125, 0.625, 0.25));
  // Crosses (x1, x2) at its middle; y1 is the end nearest the crossing.
  const int y1 = f.Add(InTriangle(1), f.Mix(0.3125, 0.3125, 0.375));
  const int y2 = f.OnBarK(0, 0.5);
  ASSERT_TRUE(f.segments->AddSegment(x1, x2));
  KVXPolyBooleanTriangle* t = f.Start();
  ASSERT_TRUE(t);
  int a = -1, b = -1, c = -1;
  {
    kvxtest::CaptureOutput out;
    EXPECT_FALSE(t->CheckSegments(a, b, c));
    EXPECT_EQ(out.Text(), "");
  }
  ASSERT_TRUE(f.segments->AddSegment(y1, y2));
  // The first model was built before the second segment came in, so a new one is made and t is
  // fetched again from it.
  f.triangulator = nullptr;
  t = f.Start();
  ASSERT_TRUE(t);
  const KVXPolyBooleanMap* map = f.triangulator->GetMap();
  kvxtest::CaptureOutput out;
  ASSERT_TRUE(t->CheckSegments(a, b, c));
  // The check answers in map indices, not point numbers. Comparing sets leaves open which end of
  // the crossed segment comes first.
  EXPECT_EQ(c, map->GetMapIndex(y1));
  EXPECT_EQ((std::set<int>{a, b}), (std::set<int>{map->GetMapIndex(x1), map->GetMapIndex(x2)}));
  EXPECT_NE(out.Text().find("** Point intersection between two segments ** "), std::string::npos);
  EXPECT_NE(out.Text().find("Closest point: " + std::to_string(c)), std::string::npos);
  // The marks are cleared for the next construction.
  for (int p : {x1, x2, y1, y2}) EXPECT_EQ(map->GetMark(map->GetMapIndex(p)), 0);
}

TEST(KVXPolyBooleanTrianglePolygon, TrianglePointsNotStrictlyInsideAreListed) {
  Fixture f;
  // All three points are declared to lie in triangle 1, and only their last weight tells them
  // apart: 0.25 inside, 0 on the bar, -0.25 beyond it. The list therefore has to come from the
  // positions.
  const int inside = f.Add(InTriangle(1), f.Mix(0.5, 0.25, 0.25));
  const int onBar = f.Add(InTriangle(1), f.Mix(0.5, 0.5, 0));
  const int outside = f.Add(InTriangle(1), f.Mix(0.5, 0.75, -0.25));
  ASSERT_TRUE(f.segments->AddSegment(inside, onBar));
  ASSERT_TRUE(f.segments->AddSegment(onBar, outside));
  KVXPolyBooleanTriangle* t = f.Start();
  ASSERT_TRUE(t);
  KVXRawCollint listed;
  t->GetOutsideTrianglePoints(listed);
  std::set<int> got;
  for (int i = 1; i <= listed.Size(); ++i) got.insert(listed[i]);
  EXPECT_EQ(got, (std::set<int>{onBar, outside}));
}

TEST(KVXPolyBooleanTrianglePolygon, FailedBarPointUpdatePrintsTheTriangle) {
  Fixture f;
  const int p = f.OnBarK(0, 0.5), q = f.OnBarK(1, 0.5);
  const int inside = f.Add(InTriangle(1), f.Mix(0.5, 0.25, 0.25));
  ASSERT_TRUE(f.segments->AddSegment(p, q));
  KVXPolyBooleanTriangle* t = f.Start();
  ASSERT_TRUE(t);
  kvxtest::CaptureOutput out;
  EXPECT_EQ(t->ReclassifyBarPointAsVertexPoint(inside), KVX_E_FAIL);
  const std::string text = out.Text();
  const std::string message = "** Bar-point-to-vertex-point-upate failed. **\n";
  const std::size_t at = text.find(message);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.find("** Mesh 0, Triangle 1 **", at), at + message.size()) << text;
  EXPECT_NE(text.find(">> Bar 0: 1 points"), std::string::npos) << text;
  EXPECT_NE(text.find("1 Segments:"), std::string::npos) << text;
}

}  // namespace
