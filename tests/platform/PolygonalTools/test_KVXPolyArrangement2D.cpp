/*
 * Exercises the chain from loose points and segments to a plane graph of faces and on to
 * triangles, plus a separate check that classifies how two segments meet. Arrangement::Build feeds
 * the input to the polygon operator, which splits segments at crossings and finds the faces. The
 * triangulation tests then cut the bounded faces of that same polygon in place and compare area,
 * attribute and edges with values taken beforehand. Fixed cases use counts and areas worked by
 * hand; random ones rely on properties that hold for plane graphs, such as Euler's formula.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KVXPolyBooleanOper2D.h"
#include "KVXPolyCheckOper2D.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyPolygon2D.h"
#include "KVXPolyPolygonBarAttributeLayer.h"
#include "KVXPolyPolygonOper2D.h"
#include "KVXPolyPolygonTools2D.h"
#include "KVXPolyPolygonVertexPositionLayers.h"
#include "KVXPolyTriangulateOper2D.h"
#include "KVXResult.h"

namespace {

using Point = KVXMathPoint2D;
using Loop = std::vector<KVXPolyVertex2D*>;

// A grid of step 1 (integer coordinates up to 2^24).
const KVXPolyExactArithmetic& Grid() {
  // Being static, the object outlives the operators built on it, and the operators and the tests'
  // own orientation checks share the same arithmetic.
  static const KVXPolyExactArithmetic arithmetic(KVXPolyExactArithmetic::GridMode, 0);
  return arithmetic;
}

// Sums the cross products of successive corners and halves the total: positive for a
// counter-clockwise loop, negative for a clockwise one, 0 for an empty one. For (0,0), (4,0),
// (0,4) the terms are 0, 16 and 0, so the area is 8.
long double LoopArea(const Loop& iLoop) {
  long double a = 0;
  for (std::size_t i = 0; i < iLoop.size(); ++i) {
    const Point &u = iLoop[i]->GetPosition(), &v = iLoop[(i + 1) % iLoop.size()]->GetPosition();
    a += static_cast<long double>(u.GetX()) * v.GetY() - static_cast<long double>(v.GetX()) * u.GetY();
  }
  return a / 2;
}

Loop Outer(const KVXPolyFace2D* f) {
  Loop l;
  for (int i = 0; i < f->GetNbVertices(); ++i) l.push_back(f->GetVertex(i));
  return l;
}
Loop Hole(const KVXPolyFace2D* f, int h) {
  Loop l;
  for (int i = 0; i < f->GetHoleNbVertices(h); ++i) l.push_back(f->GetHoleVertex(h, i));
  return l;
}
// Hole loops run clockwise and have a negative area, so adding them takes the holes away: 400 +
// (-100) = 300. A loose bar is walked out and back and contributes 0.
long double FaceArea(const KVXPolyFace2D* f) {
  long double a = LoopArea(Outer(f));
  for (int h = 0; h < f->GetNbHoles(); ++h) a += LoopArea(Hole(f, h));
  return a;
}

// The arrangement of a list of points and segments (0-based numbers).
struct Arrangement {
  // Declared before oper, which is given a pointer to it, so that the polygon is destroyed after
  // the operator.
  KVXPolyPolygon2D polygon;
  KVXPolyPolygonOper2D oper{Grid()};
  KVXRawCollPV vertices;
  // The polygon must be set before vertices are added, and the vertices before the segments that
  // refer to them by position in the list. The code from Run is returned rather than checked, so
  // that a test may also accept a failure.
  long Build(const std::vector<Point>& iPoints, const std::vector<std::pair<int, int>>& iSegments) {
    oper.SetPolygon(&polygon);
    EXPECT_EQ(oper.AddVertices(static_cast<int>(iPoints.size()), iPoints.data(), vertices), KVX_S_OK);
    for (const auto& [a, b] : iSegments) EXPECT_EQ(oper.AddSegment(a, b), KVX_S_OK);
    return oper.Run();
  }
};

// A non-zero iBoundedOnly leaves out the unbounded face; 0 includes it. Next returns null once the
// faces are used up.
std::vector<const KVXPolyFace2D*> Faces(const KVXPolyPolygon2D& iPolygon, int iBoundedOnly) {
  std::vector<const KVXPolyFace2D*> out;
  KVXPolyFaceIter2D it(iPolygon, iBoundedOnly);
  for (KVXPolyFace2D* f = it.Next(); f; f = it.Next()) out.push_back(f);
  return out;
}

TEST(KVXPolyPolygonOper2D, ATriangleCutBarToBarHasAFaceOnEachSide) {
  Arrangement a;
  // Corners 0, 1, 2; points 3 on bar (0, 1) and 4 on bar (2, 0).
  ASSERT_EQ(a.Build({{0, 0}, {8, 0}, {0, 8}, {4, 0}, {0, 4}}, {{0, 1}, {1, 2}, {2, 0}, {3, 4}}), KVX_S_OK);
  // GetFace(s, e) answers the face on the left when going from s to e. From (4, 0) to (0, 4) the
  // origin is on the left, so this is the small corner triangle, and swapping the numbers gives
  // the other side.
  const KVXPolyFace2D* left = a.oper.GetFace(3, 4);
  const KVXPolyFace2D* right = a.oper.GetFace(4, 3);
  ASSERT_TRUE(left && right);
  EXPECT_NE(left, right);
  EXPECT_FALSE(KVXPolyPolygon2D::IsHoleFace(left));
  EXPECT_FALSE(KVXPolyPolygon2D::IsHoleFace(right));
  EXPECT_EQ(left->GetNbHoles(), 0);
  EXPECT_EQ(right->GetNbHoles(), 0);
  EXPECT_EQ(FaceArea(left), 8.0L);    // the corner (0,0), (4,0), (0,4)
  // The whole triangle has area 8 * 8 / 2 = 32, and 32 - 8 = 24 remains.
  EXPECT_EQ(FaceArea(right), 24.0L);  // the rest, a quadrilateral
  EXPECT_EQ(left->GetNbVertices(), 3);
  EXPECT_EQ(right->GetNbVertices(), 4);
  // The boundary bar (0, 1) was split at 3: it answers through its first piece.
  EXPECT_EQ(a.oper.GetFace(0, 1), left);
  // Going from 1 to 0 the outside is on the left; IsHoleFace is what marks the unbounded face.
  EXPECT_TRUE(KVXPolyPolygon2D::IsHoleFace(a.oper.GetFace(1, 0)));
  EXPECT_EQ(a.oper.GetFace(1, 2), right);
  EXPECT_TRUE(KVXPolyPolygon2D::IsHoleFace(a.oper.GetFace(0, 2))) << "either direction of a segment answers";
  // Point 4 lies on bar (2, 0) and point 1 is a corner, but GetFace looks up segments that were
  // added, not any two points.
  EXPECT_EQ(a.oper.GetFace(1, 4), nullptr) << "no segment joins them";
  EXPECT_EQ(Faces(a.polygon, 1).size(), 2u);
  EXPECT_EQ(Faces(a.polygon, 0).size(), 3u) << "with the unbounded face";
  // The sides as the retriangulation marks them, read back through Poly.
  EXPECT_EQ(Poly::GetAttribute(left), 0);
  Poly::SetAttribute(a.oper.GetFace(3, 4), 1);
  Poly::SetAttribute(a.oper.GetFace(4, 3), -1);
  // A null face is ignored on writing and reads as attribute 0, so callers can pass on the result
  // of GetFace without testing it.
  Poly::SetAttribute(nullptr, 5);
  EXPECT_EQ(Poly::GetAttribute(left), 1);
  EXPECT_EQ(Poly::GetAttribute(right), -1);
  EXPECT_EQ(Poly::GetAttribute(nullptr), 0);
}

TEST(KVXPolyPolygonOper2D, EmptyAndDegenerateInputGiveNoFace) {
  Arrangement empty;
  EXPECT_EQ(empty.Build({}, {}), KVX_S_OK);
  EXPECT_EQ(empty.polygon.GetNbFaces(), 0);
  Arrangement dot;
  // Both points share one position, so neither segment has any length; each is accepted but leaves
  // no bar.
  EXPECT_EQ(dot.Build({{1, 1}, {1, 1}}, {{0, 1}, {1, 1}}), KVX_S_OK) << "coincident ends, a loop on one vertex";
  EXPECT_EQ(dot.polygon.GetNbFaces(), 0);
  EXPECT_EQ(dot.polygon.GetNbBars(), 0);
  KVXPolyPolygonOper2D unset(Grid());
  // Run needs a polygon and fails when SetPolygon was not called.
  EXPECT_EQ(unset.Run(), KVX_E_FAIL);
  KVXRawCollPV list;
  EXPECT_EQ(unset.AddVertices(1, nullptr, list), KVX_E_FAIL);
  Arrangement range;
  range.Build({{0, 0}, {1, 0}}, {});
  // With two points the largest valid number is 1. The bad segment is refused when it is added,
  // not later in Run.
  EXPECT_EQ(range.oper.AddSegment(0, 2), KVX_E_INVALIDARG);
  EXPECT_EQ(range.oper.GetFace(0, 1), nullptr);
}

// A 10 by 10 grid of unit squares drawn as whole lines (each line one
// segment, split at every crossing): every piece has a unit square on each
// side, or the unbounded face on the border.
TEST(KVXPolyPolygonOper2D, GridLinesGiveUnitSquaresOnBothSidesOfEveryPiece) {
  std::vector<Point> p;
  std::vector<std::pair<int, int>> s;
  // Each k adds four points: 4k and 4k+1 are the ends of the vertical line x = k, 4k+2 and 4k+3
  // those of the horizontal line y = k. Corners such as (0, 0) occur more than once and have to
  // merge into one vertex for the lines to join there.
  for (int k = 0; k <= 10; ++k) {
    p.emplace_back(k, 0);
    p.emplace_back(k, 10);
    s.emplace_back(static_cast<int>(p.size()) - 2, static_cast<int>(p.size()) - 1);
    p.emplace_back(0, k);
    p.emplace_back(10, k);
    s.emplace_back(static_cast<int>(p.size()) - 2, static_cast<int>(p.size()) - 1);
  }
  Arrangement a;
  ASSERT_EQ(a.Build(p, s), KVX_S_OK);
  EXPECT_EQ(Faces(a.polygon, 1).size(), 100u);
  // 11 vertical and 11 horizontal lines, each cut into 10 pieces, make 220 bars.
  EXPECT_EQ(a.polygon.GetNbBars(), 220);
  for (const KVXPolyFace2D* f : Faces(a.polygon, 1)) EXPECT_EQ(FaceArea(f), 1.0L);
  // The lines answer through their first pieces.
  for (int k = 1; k < 10; ++k) {
    SCOPED_TRACE(k);
    const KVXPolyFace2D* left = a.oper.GetFace(4 * k, 4 * k + 1);  // x = k, upwards: left is x < k
    const KVXPolyFace2D* right = a.oper.GetFace(4 * k + 1, 4 * k);
    ASSERT_TRUE(left && right);
    EXPECT_NE(left, right);
    EXPECT_FALSE(KVXPolyPolygon2D::IsHoleFace(left));
    EXPECT_FALSE(KVXPolyPolygon2D::IsHoleFace(right));
  }
  EXPECT_TRUE(KVXPolyPolygon2D::IsHoleFace(a.oper.GetFace(0, 1))) << "x = 0 upwards: left is outside";
  ASSERT_TRUE(a.oper.GetFace(1, 0));
  EXPECT_EQ(FaceArea(a.oper.GetFace(1, 0)), 1.0L) << "and the other side is the corner square";
}

// Coordinates that are not finite are no grid points; the arrangement still
// ends, whatever it answers, and a wide spread of bar sizes stays correct.
TEST(KVXPolyPolygonOper2D, NonFiniteAndFarApartCoordinatesEnd) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  Arrangement bad;
  const long rc = bad.Build({{nan, 0}, {4, 4}, {0, 4}, {inf, -inf}, {2, 2}},
                            {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 1}});
  // Only termination and a sensible return code are required here; the faces are not looked at.
  EXPECT_TRUE(rc == KVX_S_OK || rc < 0);
  Arrangement spread;
  // 1 << 23 is 8388608, within the 2^24 limit of the grid, while the smallest bars are one step
  // long.
  std::vector<Point> p = {{0, 0}, {1 << 23, 0}, {0, 1 << 23}};
  std::vector<std::pair<int, int>> s = {{0, 1}, {1, 2}, {2, 0}};
  for (int k = 0; k < 40; ++k) {  // tiny bars in a corner of a huge triangle
    p.emplace_back(10 + k, 10);
    p.emplace_back(10 + k, 11);
    s.emplace_back(static_cast<int>(p.size()) - 2, static_cast<int>(p.size()) - 1);
  }
  p.emplace_back(5, 10.0);
  p.emplace_back(60, 10.0);
  s.emplace_back(static_cast<int>(p.size()) - 2, static_cast<int>(p.size()) - 1);  // through all their lower ends
  ASSERT_EQ(spread.Build(p, s), KVX_S_OK);
  // Three triangle sides and 40 upright bars stay whole. The long bar runs from x = 5 to 60
  // through the 40 lower ends at x = 10 to 49, which cut it into 41 pieces.
  EXPECT_EQ(spread.polygon.GetNbBars(), 3 + 40 + 41);
}

// A square with a square hole, a loose bar inside the hole, and a slit from a
// corner: one face with two holes (the inner square's drawing and ... ), the
// hole's inside a face of its own.
TEST(KVXPolyPolygonOper2D, HolesAreFoundInTheSmallestRegionAroundThem) {
  Arrangement a;
  // Point 12 repeats the position of corner 0, so the slit hangs on the outer square although its
  // segment uses another number.
  const std::vector<Point> p = {{0, 0},  {20, 0}, {20, 20}, {0, 20},  // outer 0..3
                                {5, 5},  {15, 5}, {15, 15}, {5, 15},  // inner square 4..7
                                {8, 8},  {12, 9},                     // a bar inside the inner square 8, 9
                                {17, 2}, {18, 4},                     // a bar between the squares 10, 11
                                {0, 0},  {3, 1},                      // a slit from corner 0 (12 = 0)
                                {40, 40}, {41, 40}, {40, 41}};        // a triangle far away
  ASSERT_EQ(a.Build(p, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 7}, {7, 6}, {6, 5}, {5, 4}, {8, 9}, {10, 11},
                        {12, 13}, {14, 15}, {15, 16}, {16, 14}}),
            KVX_S_OK);
  const KVXPolyFace2D* ring = a.oper.GetFace(0, 1);
  // The inner square's segments were added clockwise, as 4, 7, 6, 5; asking from 4 to 5 goes
  // counter-clockwise and so has its inside on the left.
  const KVXPolyFace2D* inner = a.oper.GetFace(4, 5);
  ASSERT_TRUE(ring && inner);
  EXPECT_NE(ring, inner);
  EXPECT_EQ(ring->GetNbHoles(), 2) << "the inner square and the loose bar";
  EXPECT_EQ(inner->GetNbHoles(), 1) << "the bar inside it";
  EXPECT_EQ(FaceArea(ring), 400.0L - 100.0L);
  // The bar inside counts as a hole of zero area, so the full 100 remains.
  EXPECT_EQ(FaceArea(inner), 100.0L);
  EXPECT_EQ(a.oper.GetFace(5, 4), ring) << "the inner square's other side";
  EXPECT_EQ(a.oper.GetFace(8, 9), inner);
  EXPECT_EQ(a.oper.GetFace(9, 8), inner);
  EXPECT_EQ(a.oper.GetFace(12, 13), ring) << "a slit has its face on both sides";
  EXPECT_EQ(a.oper.GetFace(13, 12), ring);
  // The loop visits the four corners, the tip of the slit and corner 0 a second time. Being
  // attached to the corner, the slit lengthens the outer loop instead of adding a hole.
  EXPECT_EQ(ring->GetNbVertices(), 6) << "the outer loop walks the slit down and back";
  const KVXPolyFace2D* outside = a.oper.GetFace(1, 0);
  ASSERT_TRUE(outside);
  EXPECT_TRUE(KVXPolyPolygon2D::IsHoleFace(outside));
  // Only the big square and the far triangle border the unbounded face; the drawings within the
  // square belong to the faces around them.
  EXPECT_EQ(outside->GetNbHoles(), 2) << "the two drawings' outer boundaries";
  EXPECT_EQ(a.oper.GetFace(15, 14), outside);
}

// Random segments on a small grid against what any plane graph must satisfy.
TEST(KVXPolyPolygonOper2D, RandomSegmentsMakeAConsistentPlaneGraph) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // Odd trials use a range of 0 to 12, which forces many shared points, overlaps and snapped
    // crossings; even ones spread over 0 to 400.
    std::uniform_int_distribution<int> coordinate(0, trial % 2 ? 12 : 400), count(1, 25);
    std::vector<Point> points;
    std::vector<std::pair<int, int>> segments;
    const int n = count(random);
    for (int k = 0; k < n; ++k) {
      points.emplace_back(coordinate(random), coordinate(random));
      points.emplace_back(coordinate(random), coordinate(random));
      segments.emplace_back(2 * k, 2 * k + 1);
    }
    Arrangement a;
    ASSERT_EQ(a.Build(points, segments), KVX_S_OK);
    const KVXPolyPolygon2D& polygon = a.polygon;
    // No two bars cross or touch away from shared ends.
    std::vector<KVXPolyBar2D*> bars;
    KVXPolyBarIter2D it(polygon);
    for (KVXPolyBar2D* b = it.Next(); b; b = it.Next()) bars.push_back(b);
    // Vertex numbers are stored smaller first, so two bars between the same vertices collide in
    // the set whatever their directions.
    std::set<std::pair<int, int>> joined;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const int s = KVXPolyPolygon2D::GetVertexIndex(bars[i]->GetStartVertex());
      const int e = KVXPolyPolygon2D::GetVertexIndex(bars[i]->GetEndVertex());
      EXPECT_TRUE(joined.insert({std::min(s, e), std::max(s, e)}).second) << "two bars join " << s << ", " << e;
      const Point &p = bars[i]->GetStartVertex()->GetPosition(), &q = bars[i]->GetEndVertex()->GetPosition();
      for (std::size_t j = i + 1; j < bars.size(); ++j) {
        const Point &u = bars[j]->GetStartVertex()->GetPosition(), &w = bars[j]->GetEndVertex()->GetPosition();
        // o1 and o2 tell on which side of the first bar the ends of the second lie, o3 and o4 the
        // reverse. A product that is not positive in both pairs means that the bars meet, which is
        // allowed only at a shared end.
        const int o1 = Grid().Orientation2D(p, q, u), o2 = Grid().Orientation2D(p, q, w);
        const int o3 = Grid().Orientation2D(u, w, p), o4 = Grid().Orientation2D(u, w, q);
        const bool shared = u == p || u == q || w == p || w == q;
        // Bars on one line are compared as intervals of x + y * 1e-9. The small y term orders
        // points on a vertical line, where x alone would be equal, and stays far below the grid
        // step. The strict comparison lets two bars meet at an end.
        if (o1 == 0 && o2 == 0) {
          // Collinear bars may only meet end to end.
          const double lo1 = std::min(p.GetX() + p.GetY() * 1e-9, q.GetX() + q.GetY() * 1e-9);
          const double hi1 = std::max(p.GetX() + p.GetY() * 1e-9, q.GetX() + q.GetY() * 1e-9);
          const double lo2 = std::min(u.GetX() + u.GetY() * 1e-9, w.GetX() + w.GetY() * 1e-9);
          const double hi2 = std::max(u.GetX() + u.GetY() * 1e-9, w.GetX() + w.GetY() * 1e-9);
          EXPECT_FALSE(std::min(hi1, hi2) > std::max(lo1, lo2)) << "collinear bars overlap";
        } else if (o1 * o2 <= 0 && o3 * o4 <= 0) {
          EXPECT_TRUE(shared) << "bars " << bars[i]->GetIndex() << " and " << bars[j]->GetIndex() << " cross";
        }
      }
    }
    // Euler's formula over the vertices on bars, with the drawing's pieces.
    std::set<int> used;
    std::map<int, int> parent;
    // Finds the representative of a connected piece and shortens the path on the way. It is a
    // std::function because the lambda has to call itself by name.
    std::function<int(int)> root = [&](int v) { return parent[v] == v ? v : parent[v] = root(parent[v]); };
    for (KVXPolyBar2D* b : bars)
      for (KVXPolyVertex2D* v : {b->GetStartVertex(), b->GetEndVertex()}) {
        const int k = KVXPolyPolygon2D::GetVertexIndex(v);
        // Each vertex starts as its own piece, and this must be done for all bars before the next
        // loop joins the pieces.
        if (used.insert(k).second) parent[k] = k;
      }
    for (KVXPolyBar2D* b : bars)
      parent[root(KVXPolyPolygon2D::GetVertexIndex(b->GetStartVertex()))] =
          root(KVXPolyPolygon2D::GetVertexIndex(b->GetEndVertex()));
    std::set<int> pieces;
    for (int v : used) pieces.insert(root(v));
    const int faces = static_cast<int>(Faces(polygon, 0).size());
    // Without bars there is no face at all, not even the unbounded one, so the formula would read
    // 0 = 1.
    if (!bars.empty()) {
      // Vertices - bars + faces = 1 + pieces. A single triangle gives 3 - 3 + 2 = 1 + 1, counting
      // the unbounded face.
      EXPECT_EQ(static_cast<int>(used.size()) - static_cast<int>(bars.size()) + faces,
                1 + static_cast<int>(pieces.size()));
    }
    // Areas: every bounded face positive; together they fill what the outer
    // boundaries (the unbounded face's holes) enclose.
    long double bounded = 0, enclosed = 0;
    for (const KVXPolyFace2D* f : Faces(polygon, 0)) {
      if (KVXPolyPolygon2D::IsHoleFace(f)) {
        // The unbounded face has no outer loop; what borders it appears as its holes. Those run
        // clockwise with negative area, so subtracting them adds up the enclosed region.
        EXPECT_EQ(f->GetNbVertices(), 0);
        for (int h = 0; h < f->GetNbHoles(); ++h) enclosed -= LoopArea(Hole(f, h));
      } else {
        EXPECT_GT(LoopArea(Outer(f)), 0.0L);
        EXPECT_GT(FaceArea(f), 0.0L);
        bounded += FaceArea(f);
      }
    }
    EXPECT_NEAR(static_cast<double>(bounded), static_cast<double>(enclosed), 1e-6);
    // Every segment is a chain of bars near its line from one end to the other.
    for (const auto& [s, e] : segments) {
      const Point &ps = points[static_cast<std::size_t>(s)], &pe = points[static_cast<std::size_t>(e)];
      // A segment whose ends coincide leaves no bar, so there is no chain to look for.
      if (ps == pe) continue;
      const double len = std::hypot(pe.GetX() - ps.GetX(), pe.GetY() - ps.GetY());
      // cross / len is the distance from the segment's line. along is the distance from the start
      // measured along the line, times len, so its limits allow one step beyond either end.
      auto near = [&](const Point& x) {
        const double cross = (pe.GetX() - ps.GetX()) * (x.GetY() - ps.GetY()) - (pe.GetY() - ps.GetY()) * (x.GetX() - ps.GetX());
        const double along = (pe.GetX() - ps.GetX()) * (x.GetX() - ps.GetX()) + (pe.GetY() - ps.GetY()) * (x.GetY() - ps.GetY());
        // Snapped crossings bend a segment by under a step each; on a coarse,
        // dense grid a piece bent twice may stray a little further.
        return std::fabs(cross) / len <= 1.5 && along >= -len && along <= len * len + len;
      };
      // An undirected graph of those bars whose two ends lie near the segment; bars of other
      // segments may be among them, which does not hinder the search.
      std::map<const KVXPolyVertex2D*, std::vector<const KVXPolyVertex2D*>> graph;
      for (KVXPolyBar2D* b : bars)
        if (near(b->GetStartVertex()->GetPosition()) && near(b->GetEndVertex()->GetPosition())) {
          graph[b->GetStartVertex()].push_back(b->GetEndVertex());
          graph[b->GetEndVertex()].push_back(b->GetStartVertex());
        }
      const KVXPolyVertex2D *from = nullptr, *to = nullptr;
      // Vertex numbers of the polygon start at 1. Only vertices with a bar in the graph count as
      // ends, because an isolated one could not start a chain.
      for (int k = 1; k <= polygon.GetNbVertices(); ++k) {
        const KVXPolyVertex2D* v = polygon.GetVertex(k);
        if (graph.count(v) && v->GetPosition() == ps) from = v;
        if (graph.count(v) && v->GetPosition() == pe) to = v;
      }
      // This has to stop the test, since a null vertex would otherwise go on the stack below.
      ASSERT_TRUE(from && to) << "segment " << s << " lost an end";
      // A depth-first search from the first end; seen keeps each vertex from being pushed twice,
      // so the search ends even where bars form loops.
      std::set<const KVXPolyVertex2D*> seen{from};
      std::vector<const KVXPolyVertex2D*> stack{from};
      while (!stack.empty()) {
        const KVXPolyVertex2D* v = stack.back();
        stack.pop_back();
        for (const KVXPolyVertex2D* w : graph[v])
          if (seen.insert(w).second) stack.push_back(w);
      }
      EXPECT_TRUE(seen.count(to)) << "segment " << s << " is not a chain of bars";
    }
  }
}

using EdgeSet = std::set<std::pair<int, int>>;
// Declared ahead of its definition because the random test uses it first. A negative iTriangles
// leaves the count unchecked, for input whose number of triangles is not known.
void ExpectTriangulated(const KVXPolyPolygon2D& iPolygon, long double iArea, long long iAttribute, int iTriangles,
                        const EdgeSet& iBars);

// The bars on the loops of material faces: each must become a triangle edge.
EdgeSet MaterialBars(const KVXPolyPolygon2D& iPolygon) {
  EdgeSet out;
  // The smaller number goes first, so a bar walked in both directions, or shared by two faces, is
  // entered once.
  auto add = [&](const Loop& l) {
    for (std::size_t k = 0; k < l.size(); ++k) {
      const int a = KVXPolyPolygon2D::GetVertexIndex(l[k]), b = KVXPolyPolygon2D::GetVertexIndex(l[(k + 1) % l.size()]);
      out.insert({std::min(a, b), std::max(a, b)});
    }
  };
  KVXPolyFaceIter2D it(iPolygon, 1);
  // Only bounded faces are visited: a bar with the unbounded face on both sides encloses no
  // material and is not expected in the triangulation.
  for (KVXPolyFace2D* f = it.Next(); f; f = it.Next()) {
    add(Outer(f));
    for (int h = 0; h < f->GetNbHoles(); ++h) add(Hole(f, h));
  }
  return out;
}

// The faces of random arrangements (holes, slits, dangling chains, collinear
// runs) triangulated: every material face is cut, nothing is added.
TEST(KVXPolyTriangulateOper2D, RandomArrangementsAreTriangulatedWithoutNewVertices) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::uniform_int_distribution<int> coordinate(0, trial % 3 == 0 ? 8 : 200), count(2, 30);
    std::vector<Point> points;
    std::vector<std::pair<int, int>> segments;
    const int n = count(random);
    for (int k = 0; k < n; ++k) {
      points.emplace_back(coordinate(random), coordinate(random));
      // Half of the segments chain on from the previous point, closing loops.
      if (k > 0 && trial % 2) {
        // Odd trials join the n points into one chain, closed after the loop by a segment from the
        // last point to the first. Even trials draw a second point each turn and pair the points
        // into separate segments.
        segments.emplace_back(k - 1, k);
      } else {
        points.emplace_back(coordinate(random), coordinate(random));
      }
    }
    for (int k = 0; k + 1 < static_cast<int>(points.size()) && !(trial % 2); k += 2) segments.emplace_back(k, k + 1);
    if (trial % 2) segments.emplace_back(n - 1, 0);
    Arrangement a;
    ASSERT_EQ(a.Build(points, segments), KVX_S_OK);
    long double area = 0;
    KVXPolyFaceIter2D it(a.polygon, 1);
    for (KVXPolyFace2D* f = it.Next(); f; f = it.Next()) {
      // Area, attribute, vertex count and bars are recorded before the triangulation, which
      // replaces the faces in this same polygon.
      area += FaceArea(f);
      // The trial number serves as a marker that every triangle must inherit from the face it was
      // cut from.
      f->SetAttribute(trial);
    }
    const int vertices = a.polygon.GetNbVertices();
    const EdgeSet bars = MaterialBars(a.polygon);
    KVXPolyTriangulateOper2D triangulate(Grid());
    ASSERT_EQ(triangulate.Run(a.polygon), KVX_S_OK);
    EXPECT_EQ(a.polygon.GetNbVertices(), vertices);
    ExpectTriangulated(a.polygon, area, trial, -1, bars);
  }
}

// Triangles of a face: polygon vertices only, counter-clockwise, no zero
// area, the face's attribute, the face's area, every bar an edge.
void ExpectTriangulated(const KVXPolyPolygon2D& iPolygon, long double iArea, long long iAttribute, int iTriangles,
                        const EdgeSet& iBars) {
  long double area = 0;
  int count = 0;
  std::multiset<std::pair<int, int>> edges;
  KVXPolyFaceIter2D it(iPolygon, 1);
  for (KVXPolyFace2D* f = it.Next(); f; f = it.Next()) {
    KVXPolyVertex2D* v[3];
    // v is not initialised, so a face that is not a triangle must end the check here. An ASSERT in
    // this helper returns from the helper only; the calling test carries on.
    ASSERT_EQ(KVXPolyPolygonTools2D::GetTriangularFace(f, v), KVX_S_OK);
    ASSERT_EQ(f->GetNbHoles(), 0);
    // Looking a corner up by its own number must return the same object, which shows that it
    // belongs to this polygon.
    for (KVXPolyVertex2D* x : v) EXPECT_EQ(iPolygon.GetVertex(KVXPolyPolygon2D::GetVertexIndex(x)), x);
    EXPECT_EQ(Grid().Orientation2D(v[0]->GetPosition(), v[1]->GetPosition(), v[2]->GetPosition()), 1);
    EXPECT_EQ(f->GetAttribute(), iAttribute);
    area += LoopArea({v[0], v[1], v[2]});
    // Edges keep their direction here, so an edge between two triangles appears once each way; the
    // bar check below therefore counts both directions.
    for (int k = 0; k < 3; ++k)
      edges.insert({KVXPolyPolygon2D::GetVertexIndex(v[k]), KVXPolyPolygon2D::GetVertexIndex(v[(k + 1) % 3])});
    ++count;
  }
  // Exact equality is possible because the vertices have integer coordinates, which makes each
  // triangle's area a multiple of one half.
  EXPECT_EQ(area, iArea);
  if (iTriangles >= 0) {
    EXPECT_EQ(count, iTriangles);
  }
  for (const auto& [s, e] : iBars)
    EXPECT_GE(edges.count({s, e}) + edges.count({e, s}), 1u) << "bar " << s << "-" << e << " is no triangle edge";
}

// The fields area and triangles are totals over the bounded faces of the arrangement, not values
// for a single face.
struct TriangulationCase {
  const char* name;
  std::vector<Point> points;
  std::vector<std::pair<int, int>> segments;
  long double area;
  int triangles;
};

// The remainder closes the loop: LoopSegments(4, 4) gives (4,5), (5,6), (6,7), (7,4).
std::vector<std::pair<int, int>> LoopSegments(int iFirst, int iCount) {
  std::vector<std::pair<int, int>> s;
  for (int k = 0; k < iCount; ++k) s.emplace_back(iFirst + k, iFirst + (k + 1) % iCount);
  return s;
}

// The 2 * iTips corners alternate between radius 1000 and 300 over a full turn. A simple polygon
// with n corners is cut into n - 2 triangles, so 7 tips give 14 - 2 = 12. Corners are rounded to
// the grid, and the area is taken from the rounded corners so that it matches exactly.
TriangulationCase Star(int iTips) {
  TriangulationCase c{"star", {}, LoopSegments(0, 2 * iTips), 0, 2 * iTips - 2};
  for (int k = 0; k < 2 * iTips; ++k) {
    const double r = k % 2 ? 300.0 : 1000.0, t = 3.14159265358979 * k / iTips;
    c.points.emplace_back(std::round(r * std::cos(t)), std::round(r * std::sin(t)));
  }
  std::vector<KVXPolyVertex2D*> none;
  long double a = 0;
  for (std::size_t i = 0; i < c.points.size(); ++i) {
    const Point &u = c.points[i], &v = c.points[(i + 1) % c.points.size()];
    a += static_cast<long double>(u.GetX()) * v.GetY() - static_cast<long double>(v.GetX()) * u.GetY();
  }
  c.area = a / 2;
  return c;
}

TEST(KVXPolyTriangulateOper2D, FacesWithHolesSlitsAndCollinearPoints) {
  std::vector<TriangulationCase> cases;
  {
    TriangulationCase c{"square with a hole", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 3}, {3, 7}, {7, 7}, {7, 3}},
                        LoopSegments(0, 4), 100 - 16, 8};
    for (auto s : LoopSegments(4, 4)) c.segments.push_back(s);
    cases.push_back(c);  // the hole's inside is a face too: 8 + 2
    // The ring alone has 8 vertices and one hole: 8 + 2 * 1 - 2 = 8 triangles and area 84. The
    // inner square adds 2 triangles and 16, for totals of 10 and 100.
    cases.back().triangles = 10;
    cases.back().area = 100;
  }
  // The outer loop walks from corner 0 to the slit's tip and back, so it has 6 entries and yields
  // 4 triangles.
  cases.push_back({"square with a slit", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 3}}, LoopSegments(0, 4), 100, 4});
  cases.back().segments.emplace_back(0, 4);
  // Point (5, 10) splits the top side, and the loop runs down to (6, 2) and up again: 9 entries,
  // hence 7 triangles.
  cases.push_back({"slit hanging from the top", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 10}, {5, 4}, {6, 2}},
                   LoopSegments(0, 4), 100, 7});
  cases.back().segments.emplace_back(4, 5);
  cases.back().segments.emplace_back(5, 6);
  cases.push_back({"collinear boundary points",
                   {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {6, 3}, {6, 6}, {3, 3}, {0, 6}, {0, 3}},
                   LoopSegments(0, 9), 0, 7});
  // The shape is a 6 by 6 square less the notch (0,6), (3,3), (6,6) of area 6 * 3 / 2 = 9. Points
  // in the middle of a straight side still count, so 9 vertices give 7 triangles.
  cases.back().area = 36 - 9;
  cases.push_back(Star(7));
  // Six vertices and the bar as one hole give 6 + 2 * 1 - 2 = 6 triangles.
  cases.push_back({"a loose bar inside a square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 4}, {6, 5}},
                   LoopSegments(0, 4), 100, 6});
  cases.back().segments.emplace_back(4, 5);
  for (const TriangulationCase& c : cases) {
    SCOPED_TRACE(c.name);
    Arrangement a;
    ASSERT_EQ(a.Build(c.points, c.segments), KVX_S_OK);
    KVXPolyFaceIter2D it(a.polygon, 1);
    for (KVXPolyFace2D* f = it.Next(); f; f = it.Next()) f->SetAttribute(-1);
    const EdgeSet bars = MaterialBars(a.polygon);
    KVXPolyTriangulateOper2D triangulate(Grid());
    KVXPolyTriangulateObserver2D* observer = KVXPolyTriangulateOper2D::NewDefaultObserver();
    ASSERT_TRUE(observer);
    EXPECT_EQ(triangulate.Run(a.polygon, observer, nullptr), KVX_S_OK);
    // The caller owns the default observer and may delete it only after Run has finished with it.
    delete observer;
    ExpectTriangulated(a.polygon, c.area, -1, c.triangles, bars);
  }
}

TEST(KVXPolyCheckOper2D, ApartTouchOverlapAndZeroLength) {
  const std::vector<Point> p = {{0, 0}, {10, 0}, {5, -5}, {5, 5}, {10, 10}, {20, 10}, {5, 0}, {4, 9},
                                {3, 0}, {8, 0}, {7, 7}, {7, 7}, {0, 4}, {12, 4}};
  // Each two entries of pairs name the ends of one segment. Expected codes are 0 for apart or
  // sharing an end, 1 for crossing or touching, 2 for overlapping on one line and -5 for zero
  // length; closest is -1 when there is nothing to report.
  struct Case {
    const char* name;
    std::vector<int> pairs;
    int code, closest;
  } cases[] = {
      {"apart", {0, 1, 4, 5}, 0, -1},
      {"sharing an end", {0, 1, 1, 4}, 0, -1},
      {"end to end on one line", {0, 8, 8, 6}, 0, -1},
      {"crossing", {0, 1, 2, 3}, 1, 6 == 6 ? 2 : 0},
      {"touching", {0, 1, 6, 7}, 1, 6},
      {"overlapping", {0, 1, 8, 9}, 2, 8},
      {"zero length", {0, 1, 10, 11}, -5, 10},
      {"crossing near an end", {12, 13, 1, 4}, 1, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyCheckOper2D check(Grid());
    // 9 is none of the expected codes, so a Run that leaves code unset is noticed.
    int code = 9, s1, e1, s2, e2, closest;
    ASSERT_EQ(check.Run(p.data(), static_cast<int>(p.size()), c.pairs.data(), static_cast<int>(c.pairs.size() / 2),
                        code, s1, e1, s2, e2, closest),
              KVX_S_OK);
    EXPECT_EQ(code, c.code);
    if (std::string(c.name) == "crossing") {
      // (5, 0) is the crossing: every end is 5 away; the first nearest wins.
      EXPECT_TRUE(closest == 0 || closest == 1 || closest == 2 || closest == 3);
    } else {
      // closest is the given end nearest to the meeting point. In the last case the segments meet
      // at (10, 4): point 13 is 2 away, point 1 is 4, point 4 is 6 and point 12 is 10.
      EXPECT_EQ(closest, c.closest);
    }
    if (code > 0) {
      // The ends are compared as sets, so the order in which the two segments and their ends are
      // reported is left open.
      EXPECT_EQ(std::set<int>({s1, e1, s2, e2}), std::set<int>(c.pairs.begin(), c.pairs.end()));
    }
  }
  KVXPolyCheckOper2D check(Grid());
  int code, s1, e1, s2, e2, closest;
  // 99 is beyond the 14 points, and the check must refuse it rather than read past the array.
  const int bad[] = {0, 99};
  EXPECT_EQ(check.Run(p.data(), static_cast<int>(p.size()), bad, 1, code, s1, e1, s2, e2, closest), KVX_E_INVALIDARG);
}

}  // namespace
