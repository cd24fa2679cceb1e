// Point locations (KVXPolyMPointTopo) and located points (KVXPolyMPoint).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "KVXPolyDistanceEpsilon.h"
#include "KVXPolyMPoint.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestSelfAssign.h"

namespace {

// Writes the three fields directly, as a location read back from elsewhere
// may hold them (a vertex with a stale second index, an unknown type).
class RawLocation : public KVXPolyMPointTopo {
 public:
  // The class adds no fields, so copying it into a plain KVXPolyMPointTopo, as the equality table
  // does, loses nothing.
  RawLocation(int iType, int iFirst, int iSecond) {
    _type = iType;
    _first = iFirst;
    _second = iSecond;
  }
};

KVXPolyMPointTopo Vertex(int v) {
  KVXPolyMPointTopo l;
  l.SetVertex(v);
  return l;
}
KVXPolyMPointTopo Bar(int a, int b) {
  KVXPolyMPointTopo l;
  l.SetBar(a, b);
  return l;
}
KVXPolyMPointTopo Triangle(int t) {
  KVXPolyMPointTopo l;
  l.SetTriangle(t);
  return l;
}

// The capture is set up before Print so that the text goes into it, and the text is read while the
// capture is still alive.
std::string Printed(const KVXPolyMPointTopo& iLocation) {
  kvxtest::CaptureOutput capture;
  iLocation.Print(KVXGMQOutput::GetOut());
  return capture.Text();
}

}  // namespace

TEST(KVXPolyMPointTopo, SettersAndGetters) {
  const KVXPolyMPointTopo undefined;
  EXPECT_EQ(undefined.GetType(), KVXPoly::eUndefined);
  // No real index is -1, so the checks below show that a getter of the wrong kind leaves its
  // arguments as they were.
  int a = -1, b = -1;
  EXPECT_EQ(undefined.GetVertex(a), KVX_E_FAIL);
  EXPECT_EQ(a, -1);

  const KVXPolyMPointTopo bar = Bar(7, 3);
  EXPECT_EQ(bar.GetType(), KVXPoly::eBar);
  ASSERT_EQ(bar.GetBar(a, b), KVX_S_OK);
  EXPECT_EQ(a, 7);  // kept in the order given
  EXPECT_EQ(b, 3);

  const KVXPolyMPointTopo triangle = Triangle(12);
  a = b = -1;
  EXPECT_EQ(triangle.GetBar(a, b), KVX_E_FAIL);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(triangle.GetVertex(a), KVX_E_FAIL);
  ASSERT_EQ(triangle.GetTriangle(a), KVX_S_OK);
  EXPECT_EQ(a, 12);

  // Setting a vertex or a triangle after a bar clears the second index.
  KVXPolyMPointTopo l = Bar(4, 5);
  l.SetVertex(4);
  EXPECT_TRUE(l == RawLocation(KVXPoly::eVertex, 4, 0));
  ASSERT_EQ(l.GetVertex(a), KVX_S_OK);
  EXPECT_EQ(a, 4);
}

// A bar is an unordered pair, while vertices and triangles compare by type and first index. Two
// undefined locations are equal whatever their indices hold, but a type outside the known ones is
// not equal even to an identical copy.
TEST(KVXPolyMPointTopo, Equality) {
  struct Case {
    const char* what;
    KVXPolyMPointTopo p, q;
    bool equal;
  };
  const Case cases[] = {
      {"bar both ways", Bar(3, 7), Bar(7, 3), true},
      {"same bar", Bar(3, 7), Bar(3, 7), true},
      {"bars sharing an end", Bar(3, 7), Bar(3, 8), false},
      {"bar and its end vertex", Bar(3, 7), Vertex(3), false},
      {"vertex second index ignored", RawLocation(KVXPoly::eVertex, 5, 9), Vertex(5), true},
      {"triangle second index ignored", RawLocation(KVXPoly::eTriangle, 5, 9), Triangle(5), true},
      {"vertex and triangle of one index", Vertex(5), Triangle(5), false},
      {"different vertices", Vertex(5), Vertex(6), false},
      {"two undefined", KVXPolyMPointTopo(), RawLocation(KVXPoly::eUndefined, 4, 4), true},
      {"unknown type", RawLocation(7, 1, 2), RawLocation(7, 1, 2), false},
      {"negative type", RawLocation(-1, 0, 0), RawLocation(-1, 0, 0), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.p == k.q, k.equal);
    // Checked both ways round, since a test of swapped bar ends could easily hold in one direction
    // only.
    EXPECT_EQ(k.q == k.p, k.equal);
    EXPECT_EQ(k.p != k.q, !k.equal);
  }
}

TEST(KVXPolyMPointTopo, Print) {
  EXPECT_EQ(Printed(Vertex(4)), "Vertex 4 ");
  EXPECT_EQ(Printed(Bar(3, 7)), "Bar (3, 7) ");
  EXPECT_EQ(Printed(Triangle(11)), "Triangle 11 ");
  EXPECT_EQ(Printed(KVXPolyMPointTopo()), "Undefined ");
  EXPECT_EQ(Printed(RawLocation(9, 1, 1)), "Undefined ");
}

TEST(KVXPolyMPoint, EqualityAllowsTheSquaredDistanceEpsilon) {
  // Distances on both sides of sqrt(1e-6) = 0.001.
  struct Case {
    double distance;
    bool equal;
  };
  const Case cases[] = {{0.0, true}, {0.000999, true}, {0.001001, false}, {0.5, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.distance);
    KVXPolyMPoint p, q;
    p.SetTriangle(8);
    q.SetTriangle(8);
    p.SetPosition(KVXMathPoint(1, 2, 3));
    // Along a diagonal, so that every coordinate contributes.
    const double s = k.distance / std::sqrt(3.0);
    q.SetPosition(KVXMathPoint(1 + s, 2 - s, 3 + s));
    EXPECT_EQ(p == q, k.equal);
    EXPECT_EQ(p != q, !k.equal);
    // Holds in every row, also where the points are unequal, because TopologyEqual looks at the
    // location and not at the position.
    EXPECT_TRUE(p.TopologyEqual(q));
  }
  // Ties the two constants together: the comparison works on squared distances, so changing one
  // constant without the other would shift the tolerance.
  EXPECT_DOUBLE_EQ(KVXPolyDistanceSquareEpsilon, KVXPolyDistanceEpsilon * KVXPolyDistanceEpsilon);

  // Same position, different locations (vertex 4 and a bar ending at 4).
  KVXPolyMPoint onVertex, onBar;
  // No position is set, so both points stay at the origin and only their locations can make them
  // differ.
  onVertex.SetVertex(4);
  onBar.SetBar(4, 6);
  EXPECT_FALSE(onVertex == onBar);
  EXPECT_FALSE(onVertex.TopologyEqual(onBar));
}

TEST(KVXPolyMPoint, DefaultCopyAndPrint) {
  const KVXPolyMPoint undefined;
  EXPECT_EQ(undefined.GetType(), KVXPoly::eUndefined);
  EXPECT_EQ(undefined.GetPosition(), KVXMathPoint(0, 0, 0));

  KVXPolyMPoint p;
  p.SetBar(2, 9);
  p.SetPosition(KVXMathPoint(1.5, -2, 0.25));
  KVXPolyMPoint q(p);
  KVXPolyMPoint r;
  r = p;
  // Must leave r intact; the loop below then checks it together with the copy-constructed q.
  kvxtest::AssignToItself(r);
  for (const KVXPolyMPoint* x : {&q, &r}) {
    EXPECT_TRUE(*x == p);
    KVXMathPoint position;
    // Read back on its own because == would also accept a position that is slightly off.
    x->GetPosition(position);
    EXPECT_EQ(position, KVXMathPoint(1.5, -2, 0.25));
  }

  kvxtest::CaptureOutput capture;
  p.Print(KVXGMQOutput::GetOut());
  // The location part is what KVXPolyMPointTopo prints, with its trailing blank, which is why a
  // blank stands before the line end.
  EXPECT_EQ(capture.Text(), "(1.5, -2, 0.25); Bar (2, 9) \n");
}

TEST(KVXPolyMPoint, Position2DDropsTheMainAxis) {
  KVXPolyMPoint p;
  p.SetPosition(KVXMathPoint(1, 2, 3));
  struct Case {
    int axis;
    double x, y;
  };
  // The two remaining coordinates come in cyclic order: y, z for axis 0, then z, x for axis 1,
  // then x, y for axis 2. For (1, 2, 3) axis 1 gives (3, 1), not (1, 3); swapping them would
  // mirror the projection.
  for (const Case& k : {Case{0, 2, 3}, Case{1, 3, 1}, Case{2, 1, 2}}) {
    KVXMathPoint2D q;
    ASSERT_EQ(p.GetPosition2D(k.axis, q), KVX_S_OK);
    EXPECT_EQ(q, KVXMathPoint2D(k.x, k.y)) << k.axis;
  }
  KVXMathPoint2D untouched(7, 7);
  // Axes run from 0 to 2. Only the sign of the result code is checked, and the output must keep
  // its old value.
  EXPECT_LT(p.GetPosition2D(3, untouched), 0);
  EXPECT_EQ(untouched, KVXMathPoint2D(7, 7));
}
