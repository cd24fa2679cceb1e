/*
 * Checks the planar boolean operator and the parts around it, from single pair bookkeeping up to
 * whole polygons. The lower tests pin how directed index pairs are numbered and how a table of
 * them is cleaned against a point array. The operator tests then build a polygon through Set,
 * AddVertex and AddBar, call Run, and read bars and faces back from that same polygon. Observers
 * registered before Run carry 3D positions and surfaces along as bars are split. The tests share
 * one grid arithmetic, and the last test also tries a floating one.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXHTableOfOrderedIntInt.h"
#include "KVXPolyBooleanOper2D.h"
#include "KVXPolyCleanOper2D.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyPolygonBarAttributeLayer.h"
#include "KVXPolyPolygonTools2D.h"
#include "KVXPolyPolygonVertexPositionLayers.h"
#include "KVXResult.h"

namespace {

using Point = KVXMathPoint2D;

// Built on the first call and kept until the program ends, so an operator constructed from it can
// hold the reference without a lifetime concern.
const KVXPolyExactArithmetic& Grid() {
  static const KVXPolyExactArithmetic arithmetic(KVXPolyExactArithmetic::GridMode, 0);
  return arithmetic;
}

std::vector<std::pair<int, int>> Pairs(const KVXHTableOfOrderedIntInt& iTable) {
  std::vector<std::pair<int, int>> out;
  iTable.ForEach([&](int a, int b) { out.emplace_back(a, b); });
  return out;
}

// Numbers are handed out from 1 in insertion order and a refused duplicate uses none up: (3, 1)
// gets 1, (1, 3) gets 2 and (7, 2) gets 3.
TEST(KVXHTableOfOrderedIntInt, KeepsDirectionAndInsertionOrder) {
  KVXHTableOfOrderedIntInt table;
  EXPECT_TRUE(table.Insert(3, 1));
  EXPECT_TRUE(table.Insert(1, 3)) << "the other direction is another pair";
  EXPECT_FALSE(table.Insert(3, 1));
  EXPECT_TRUE(table.Insert(7, 2));
  EXPECT_EQ(table.Size(), 3);
  EXPECT_EQ(table.GetNumber(1, 3), 2);
  EXPECT_TRUE(table.Remove(1, 3));
  EXPECT_FALSE(table.Locate(1, 3));
  EXPECT_TRUE(table.Locate(3, 1));
  EXPECT_EQ(Pairs(table), (std::vector<std::pair<int, int>>{{3, 1}, {7, 2}}));
  int a = 0, b = 0;
  // Removal leaves a gap and doesn't renumber: 2 no longer names a pair while 3 still names (7,
  // 2). A loop over numbers must therefore allow for failures in between.
  EXPECT_FALSE(table.GetPair(2, a, b));
  EXPECT_TRUE(table.GetPair(3, a, b));
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(7, 2));
  EXPECT_TRUE(table.Insert(1, 3));
  EXPECT_EQ(table.GetNumber(1, 3), 4) << "a pair stored again takes a new number";
}

TEST(KVXPolyCleanOper2D, CancelsKeepsOneAndSplits) {
  // Entry 0 stands for no point, as the sections give it.
  const std::vector<Point> p = {{1e30, 1e30}, {0, 0}, {10, 0}, {4, 0}, {7, 0}, {0, 5}, {10, 0}, {3, 3}};
  // The pairs are indices into p. In the collinear case 1 to 4 covers x from 0 to 7 and 3 to 2
  // covers 4 to 10, so both are cut at 4 and 7 and share the piece 3 to 4. With the second segment
  // reversed, that piece appears as (3, 4) and (4, 3), and the two cancel.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> in;
    int removeOpposite;
    std::vector<std::pair<int, int>> out;
  } cases[] = {
      {"opposite pair cancelled", {{1, 2}, {2, 1}, {1, 5}}, 1, {{1, 5}}},
      {"opposite pair kept without the option", {{1, 5}, {5, 1}}, 0, {{1, 5}, {5, 1}}},
      {"duplicate kept once", {{1, 5}, {1, 5}}, 1, {{1, 5}}},
      {"same place, other number", {{5, 2}, {5, 6}}, 1, {{5, 2}}},
      {"zero length dropped", {{2, 6}, {7, 7}, {1, 5}}, 1, {{1, 5}}},
      {"collinear overlap split", {{1, 4}, {3, 2}}, 1, {{1, 3}, {3, 4}, {3, 4}, {4, 2}}},
      {"overlap in opposite directions cancels the shared piece", {{1, 4}, {2, 3}}, 1, {{1, 3}, {2, 4}}},
      {"T-junction split", {{1, 2}, {3, 7}}, 1, {{1, 3}, {3, 2}, {3, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXHTableOfOrderedIntInt table;
    for (const auto& [a, b] : c.in) table.Insert(a, b);
    KVXPolyCleanOper2D clean(Grid());
    clean.SetRemoveOppositeSegments(c.removeOpposite);
    ASSERT_EQ(clean.Run(p.data(), static_cast<int>(p.size()), table), KVX_S_OK);
    // The table stores a directed pair once, so repeats in the written expectation are folded
    // first. The collinear case lists four pieces, of which three remain.
    std::vector<std::pair<int, int>> expected;
    for (const auto& s : c.out)
      if (std::find(expected.begin(), expected.end(), s) == expected.end()) expected.push_back(s);
    EXPECT_EQ(Pairs(table), expected);
  }
  // Index 99 lies beyond the eight points. Run refuses the input and leaves the table as it was,
  // so the caller still has its one pair.
  KVXHTableOfOrderedIntInt table;
  table.Insert(1, 99);
  KVXPolyCleanOper2D clean(Grid());
  EXPECT_EQ(clean.Run(p.data(), static_cast<int>(p.size()), table), KVX_E_INVALIDARG);
  EXPECT_EQ(table.Size(), 1);
}

// The layers follow the operator's edits: a split bar's pieces keep its
// surface, the crossing gets a 3D point between its bar's ends.
TEST(KVXPolyBooleanOper2D, CrossingBarsGiveFourBarsAndAnInterpolatedPoint) {
  KVXPolyPolygon2D polygon;
  KVXPolyPolygonVertex3DPositionLayerImpl positions;
  KVXPolyPolygonBarSurfaceLayer surfaces(polygon);
  KVXPolyBooleanOper2D oper(Grid(), nullptr, nullptr);
  ASSERT_EQ(oper.Set(&polygon, 0, nullptr), KVX_S_OK);
  // The layer stores addresses, so the equal values don't matter; two separate variables give two
  // distinct surfaces.
  const int meshA = 0, meshB = 0;
  KVXPolyVertex2D* v[4];
  const Point p[4] = {{0, 0}, {8, 8}, {0, 8}, {8, 0}};
  // The bars cross in plan at (4, 4) but not in height: there the first is at z = 3, halfway from
  // 1 to 5, and the second at z = 2. The expected z thus tells which bar was interpolated.
  const KVXMathPoint q[4] = {{0, 0, 1}, {8, 8, 5}, {0, 8, 2}, {8, 0, 2}};
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(oper.AddVertex(0, p[k], v[k]), KVX_S_OK);
    positions.Set(v[k], q[k]);
  }
  KVXPolyBar2D *b1 = nullptr, *b2 = nullptr;
  ASSERT_EQ(oper.AddBar(0, v[0], v[1], b1, 2), KVX_S_OK);
  ASSERT_EQ(oper.AddBar(0, v[2], v[3], b2, 2), KVX_S_OK);
  surfaces.Set(b1, &meshA);
  surfaces.Set(b2, &meshB);
  // Both refused calls take b1 as their output, which is why the surfaces are attached to the bars
  // before this point.
  EXPECT_EQ(oper.AddBar(1, v[0], v[1], b1, 0), KVX_E_INVALIDARG);
  EXPECT_EQ(oper.AddBar(0, v[0], v[0], b1, 0), KVX_E_INVALIDARG);
  // The observers join after the input is built, so what they see are the edits made by Run.
  // Registered any later, they would miss the splits, and the new bars and the crossing would have
  // no layer data.
  KVXPolyPolygonVertex3DPositionLayerObserver followPositions(positions, polygon);
  KVXPolyPolygonBarAttributeLayerObserver followSurfaces(surfaces, polygon);
  ASSERT_EQ(polygon.RegisterObserver(&followPositions), KVX_S_OK);
  ASSERT_EQ(polygon.RegisterObserver(&followSurfaces), KVX_S_OK);
  ASSERT_EQ(oper.Run(KVXPolyBooleanOper2DBase::Resolve, nullptr), KVX_S_OK);
  polygon.UnregisterObserver(&followPositions);
  polygon.UnregisterObserver(&followSurfaces);
  EXPECT_EQ(polygon.GetNbBars(), 4);
  EXPECT_EQ(polygon.GetNbVertices(), 5);
  // Vertex numbers start at 1 and the four input vertices hold 1 to 4, so the crossing is number
  // 5.
  KVXPolyVertex2D* crossing = polygon.GetVertex(5);
  EXPECT_EQ(crossing->GetPosition(), Point(4, 4));
  KVXMathPoint at;
  ASSERT_EQ(positions.Get(crossing, at), KVX_S_OK);
  EXPECT_EQ(at, KVXMathPoint(4, 4, 3)) << "halfway along the first bar it split";
  KVXPolyBarIter2D bars(polygon);
  // Four bars must yield exactly two addresses. A piece that lost its surface would fail the Get
  // or add a third entry.
  std::set<const void*> seen;
  for (KVXPolyBar2D* b = bars.Next(); b; b = bars.Next()) {
    const void* s = nullptr;
    ASSERT_EQ(surfaces.Get(b, s), KVX_S_OK);
    seen.insert(s);
    EXPECT_EQ(b->GetKind(), 2);
  }
  EXPECT_EQ(seen, (std::set<const void*>{&meshA, &meshB}));
  // The second argument 1 makes the iterator pass over the unbounded face, which GetNbFaces does
  // count.
  KVXPolyFaceIter2D faces(polygon, 1);
  EXPECT_EQ(faces.Next(), nullptr) << "no region is closed";
  EXPECT_EQ(polygon.GetNbFaces(), 1) << "the unbounded face only";
  EXPECT_EQ(oper.Run(1), KVX_E_INVALIDARG);
}

// Two triangles split a square along its diagonal, and that diagonal is entered twice. Operation 0
// drops it when the two entries run opposite ways and keeps one when they agree; operation 3 drops
// it in both cases.
TEST(KVXPolyBooleanOper2D, MergingRegionsRemovesTheBarTwoTrianglesShare) {
  for (bool sameDirection : {false, true}) {
    SCOPED_TRACE(sameDirection ? "shared bar given twice one way" : "shared bar given both ways");
    for (int operation : {0, 3}) {
      SCOPED_TRACE(operation);
      KVXPolyPolygon2D polygon;
      KVXPolyBooleanOper2D oper(Grid());
      ASSERT_EQ(oper.Set(&polygon, 0, nullptr), KVX_S_OK);
      KVXPolyVertex2D* v[4];
      const Point p[4] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
      for (int k = 0; k < 4; ++k) ASSERT_EQ(oper.AddVertex(0, p[k], v[k]), KVX_S_OK);
      KVXPolyBar2D* b = nullptr;
      // Triangles (0, 1, 2) and (0, 2, 3) of one orientation, all bars of kind 1.
      const int t1[3][2] = {{0, 1}, {1, 2}, {2, 0}};
      const int t2[3][2] = {{0, 2}, {2, 3}, {3, 0}};
      for (const auto& e : t1) ASSERT_EQ(oper.AddBar(0, v[e[0]], v[e[1]], b, 1), KVX_S_OK);
      for (const auto& e : t2) {
        // The first triangle holds the diagonal as 2 to 0. The second would give it as 0 to 2, and
        // swapping the ends repeats the first direction instead.
        const bool shared = e[0] == 0 && e[1] == 2;
        ASSERT_EQ(oper.AddBar(0, v[shared && sameDirection ? 2 : e[0]], v[shared && sameDirection ? 0 : e[1]], b, 1),
                  KVX_S_OK);
      }
      ASSERT_EQ(oper.Run(operation), KVX_S_OK);
      const bool gone = operation == 3 || !sameDirection;
      // Six bars go in: four sides and the diagonal twice. Without the diagonal 4 remain around
      // one face; with one copy kept there are 5 bars and two faces.
      EXPECT_EQ(polygon.GetNbBars(), gone ? 4 : 5);
      KVXPolyFaceIter2D faces(polygon, 1);
      int count = 0;
      for (KVXPolyFace2D* f = faces.Next(); f; f = faces.Next()) ++count;
      EXPECT_EQ(count, gone ? 1 : 2);
      // Polygon vertex numbers are 1-based: the shared bar joins 1 and 3.
      if (gone) {
        EXPECT_EQ(oper.GetFace(1, 3), nullptr);
      } else {
        EXPECT_NE(oper.GetFace(1, 3), oper.GetFace(3, 1));
      }
      // The first triangle runs from vertex 2 to 3, so the reverse direction has the outside of
      // the square on its side.
      EXPECT_TRUE(KVXPolyPolygon2D::IsHoleFace(oper.GetFace(3, 2)));
    }
  }
}

TEST(KVXPolyPolygon2D, BarsObserversAndListing) {
  KVXPolyPolygon2D polygon;
  KVXPolyVertex2D *a = nullptr, *b = nullptr, *c = nullptr;
  polygon.AddVertex(Point(0, 0), a);
  polygon.AddVertex(Point(2, 0), b);
  polygon.AddVertex(Point(1, 0), c);
  KVXPolyBar2D *bar = nullptr, *first = nullptr, *second = nullptr;
  EXPECT_EQ(polygon.AddBar(a, a, bar), KVX_E_INVALIDARG);
  ASSERT_EQ(polygon.AddBar(a, b, bar, 7), KVX_S_OK);
  KVXPolyPolygonObserver2D quiet;
  ASSERT_EQ(polygon.RegisterObserver(&quiet), KVX_S_OK);
  EXPECT_EQ(polygon.RegisterObserver(&quiet), KVX_E_INVALIDARG);
  EXPECT_EQ(polygon.SplitBar(bar, a, 0.5, first, second), KVX_E_INVALIDARG) << "not at an end";
  ASSERT_EQ(polygon.SplitBar(bar, c, 0.5, first, second), KVX_S_OK);
  // A split bar is marked as removed but its object can still be queried, so a held pointer has to
  // be tested with IsRemoved before use.
  EXPECT_TRUE(bar->IsRemoved());
  EXPECT_EQ(first->GetStartVertex(), a);
  EXPECT_EQ(second->GetEndVertex(), b);
  EXPECT_EQ(second->GetKind(), 7);
  EXPECT_EQ(polygon.GetNbBars(), 2);
  // The first argument survives: the piece from a to c collapses, and the piece from c to b now
  // starts at a.
  EXPECT_EQ(polygon.MergeVertices(a, c), KVX_S_OK) << "the first piece shrinks to nothing and goes";
  EXPECT_EQ(polygon.GetNbBars(), 1);
  EXPECT_EQ(second->GetStartVertex(), a);
  EXPECT_EQ(polygon.UnregisterObserver(&quiet), KVX_S_OK);
  EXPECT_EQ(polygon.UnregisterObserver(&quiet), KVX_E_INVALIDARG);
  std::ostringstream text;
  // The output object is shared, so its former stream is put back before the checks; otherwise
  // later output would go to a destroyed local stream.
  std::ostream* previous = KVXGMQOutput::GetOut().SetStream(&text);
  polygon.Print(KVXGMQOutput::GetOut());
  KVXGMQOutput::GetOut().SetStream(previous);
  // The merged vertex c still counts here, hence 3 vertices beside a single bar.
  EXPECT_NE(text.str().find("3 vertices, 1 bars, 0 faces"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("-> 2 kind 7"), std::string::npos) << text.str();
}

// The answer is 1 for counter-clockwise, -1 for clockwise and 0 where there is no turning, which
// includes collinear points, fewer than three points and a null array.
TEST(KVXPolyArePointsTurningCCW, TellsTheTurningExactly) {
  const KVXPolyExactArithmetic floating(KVXPolyExactArithmetic::FloatingMode);
  const std::vector<Point> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  std::vector<Point> reversed(square.rbegin(), square.rend());
  const std::vector<Point> line = {{0, 0}, {1, 1}, {2, 2}};
  for (const KVXPolyExactArithmetic* a : {&Grid(), &floating}) {
    EXPECT_EQ(KVXPolyArePointsTurningCCW(*a, square.data(), 4), 1);
    EXPECT_EQ(KVXPolyArePointsTurningCCW(*a, reversed.data(), 4), -1);
    EXPECT_EQ(KVXPolyArePointsTurningCCW(*a, line.data(), 3), 0);
    EXPECT_EQ(KVXPolyArePointsTurningCCW(*a, square.data(), 2), 0);
    EXPECT_EQ(KVXPolyArePointsTurningCCW(*a, nullptr, 4), 0);
  }
  // The point-in-polygon test without its edge output, as the callers pass null.
  EXPECT_EQ(KVXPolyPolygonTools2D::IsInsidePolygon(square.data(), 4, Point(1, 1), Grid(), nullptr), 1);
  EXPECT_EQ(KVXPolyPolygonTools2D::IsInsidePolygon(square.data(), 4, Point(4, 1), Grid()), 0);
  // Starts at a value that is no edge of the square, so the check proves it was written. Edge k
  // runs from corner k to k + 1, and (4, 1) lies between corners 1 and 2.
  int edge = 7;
  EXPECT_EQ(KVXPolyPolygonTools2D::IsInsidePolygon(square.data(), 4, Point(4, 1), Grid(), &edge), 0);
  EXPECT_EQ(edge, 1);
  KVXPolyPolygon2D polygon;
  EXPECT_EQ(polygon.GetOrientation(), KVXPolyPolygon2D::OrientationUnknown);
  polygon.SetOrientation(KVXPolyPolygon2D::OrientationCW);
  EXPECT_EQ(polygon.GetOrientation(), 2);
}

}  // namespace
