// Comparison and merging of curves: FindPoint, Contains, the overlap tests and
// Merge / Append. Curves are written with P(i), the point on vertex i at
// (i, 0, 0); "1 2 3" stands for the curve (P1, P2, P3).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXTestMeshes.h"
#include "MCrvTestHelpers.h"

using mcrvtest::MakeCurve;
using mcrvtest::P;
using mcrvtest::Points;

namespace {

// Builds a curve from blank-separated vertex numbers, so a table row can hold a whole curve as a
// literal. An empty string gives a curve without points. The mesh pointer goes on to MakeCurve as
// it is; with the default the curve has no mesh.
KVXPolyMCurve C(const std::string& iPoints, KVXIPolyMesh* iMesh = nullptr) {
  std::istringstream in(iPoints);
  std::vector<KVXPolyMPoint> points;
  // The extraction is itself the loop condition, so reading ends at the end of the text or at the
  // first thing that is not an integer.
  for (int i; in >> i;) points.push_back(P(i));
  return MakeCurve(points, iMesh);
}

// The vertex numbers of a curve's points, as C writes them.
std::string Text(const KVXPolyMCurve& iCurve) {
  std::ostringstream s;
  // Empty before the first number and a blank afterwards, so the text has no blank at either end
  // and an empty curve gives "". The results are compared as exact strings.
  const char* separator = "";
  for (const KVXPolyMPoint& p : Points(iCurve)) {
    int v = 0;
    p.GetVertex(v);
    s << separator << v;
    separator = " ";
  }
  return s.str();
}

// The four integers an overlap query returns, held together so that one EXPECT_EQ compares them
// all and a failure shows them all.
struct Outputs {
  int o[4];
  bool operator==(const Outputs& b) const {
    return o[0] == b.o[0] && o[1] == b.o[1] && o[2] == b.o[2] && o[3] == b.o[3];
  }
};
// GoogleTest finds this operator by argument-dependent lookup, so it has to stay in the same
// namespace as Outputs; otherwise a failure would print raw bytes.
std::ostream& operator<<(std::ostream& os, const Outputs& x) {
  return os << "(" << x.o[0] << ", " << x.o[1] << ", " << x.o[2] << ", " << x.o[3] << ")";
}

}  // namespace

TEST(KVXPolyMCurveCompare, FindPointAndEquality) {
  // Vertex 4 is at positions 1 and 3, which shows that FindPoint gives the first match. Positions
  // count from 1, which leaves 0 to mean "not found".
  const KVXPolyMCurve a = C("4 7 4 9");
  EXPECT_EQ(a.FindPoint(P(4)), 1);
  // The two offsets lie on either side of the 0.001 distance tolerance: 0.0009 still matches the
  // point at position 4, 0.0011 no longer does.
  EXPECT_EQ(a.FindPoint(P(9, 0.0009)), 4);
  EXPECT_EQ(a.FindPoint(P(9, 0.0011)), 0);
  EXPECT_EQ(a.FindPoint(P(5)), 0);

  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  EXPECT_TRUE(C("1 2 3") == C("1 2 3"));
  EXPECT_TRUE(C("1 2 3") == MakeCurve({P(1), P(2, 0.0005), P(3)}));
  EXPECT_TRUE(C("1 2 3") != C("1 2"));
  // Equality follows the order of the points, so a curve differs from its own reverse, although
  // Contains below accepts a reverse.
  EXPECT_TRUE(C("1 2 3") != C("3 2 1"));
  EXPECT_TRUE(C("1 2 3") != C("1 2 3", grid.get()));  // another mesh
  EXPECT_TRUE(C("", grid.get()) == C("", grid.get()));
}

TEST(KVXPolyMCurveCompare, Contains) {
  struct Case {
    const char *a, *b;
    bool contains;
  };
  const Case cases[] = {
      {"1 2 3 4 5", "1 2 3 4 5", true},  // itself
      {"1 2 3 4 5", "5 4 3 2 1", true},  // its reverse
      {"1 2 3 4 5", "3", true},          // one point on it
      {"1 2 3 4 5", "6", false},
      {"1 2 3 4 5", "2 3 4", true},
      {"1 2 3 4 5", "4 3 2", true},
      {"1 2 3 4 5", "2 4", false},       // the ends are on A, the walk is not
      {"1 2 3 4 5", "2 3 9", false},
      {"1 2 3 4 5", "4 5 6 5", true},    // runs off A's tail still counts
      {"1 2 3 4 5", "2 1 0 1", true},    // runs off A's head still counts
      {"1 2 3 4 5", "2 7 2", true},      // both ends at one place: true at once
      {"1 2 3", "1 2 3 4", false},       // longer than A
      {"1 2 3", "", false},
      {"", "", false},
  };
  for (const Case& k : cases) {
    // All rows share one expectation, so the trace is what tells which pair of curves failed.
    SCOPED_TRACE(std::string(k.a) + " / " + k.b);
    EXPECT_EQ(C(k.a).Contains(C(k.b)), k.contains);
  }
}

// On success the outputs are the first and last position of the shared stretch in A, then those in
// B, counted from 1. For "1 2 3" and "2 3 4" the stretch 2-3 is at positions 2 to 3 of A and 1 to
// 2 of B, giving (2, 3, 1, 2). Both ranges are ascending even where the curves run in opposite
// directions.
TEST(KVXPolyMCurveCompare, OverlapAtOneEnd) {
  struct Case {
    const char* what;
    const char *a, *b;
    bool overlaps;
    Outputs out;
  };
  const Case cases[] = {
      {"A's tail is B's head", "1 2 3", "3 4", true, {{3, 3, 1, 1}}},
      {"only the shared end counts", "1 2 3 4", "4 3 5", true, {{4, 4, 1, 1}}},
      {"A's tail is B's head, two points", "1 2 3", "2 3 4", true, {{2, 3, 1, 2}}},
      {"heads, opposite directions", "1 2 3", "2 1 7", true, {{1, 2, 1, 2}}},
      {"A's head is B's tail", "3 4 5", "1 2 3 4", true, {{1, 2, 3, 4}}},
      {"tails, opposite directions", "1 2 3", "5 3 2", true, {{2, 3, 2, 3}}},
      {"stretch of the wrong length", "1 2 3 4", "3 9 4 5", false, {}},
      {"difference inside the stretch", "1 2 3 4 5", "3 9 5 6", false, {}},
      {"both ends of B on A", "1 2 3 4", "2 3", false, {}},
      {"both ends of A on B", "2 3", "1 2 3 4", false, {}},
      {"disjoint", "1 2", "3 4", false, {}},
      {"empty B", "1 2", "", false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // No position can be -7, so a refused query that still wrote to an output would show up in the
    // comparison below.
    Outputs out{{-7, -7, -7, -7}};
    EXPECT_EQ(C(k.a).GetOverlap(C(k.b), out.o[0], out.o[1], out.o[2], out.o[3]), k.overlaps);
    EXPECT_EQ(C(k.a).Overlaps(C(k.b)), k.overlaps);
    EXPECT_EQ(out, (k.overlaps ? k.out : Outputs{{-7, -7, -7, -7}}));
  }
}

// Here the outputs are the inner limits of two stretches: where the one at A's head ends and the
// one at A's tail starts, then the matching limits in B. For "1 2 3 4" and "3 4 5 1 2", A's head
// 1-2 ends at position 2 and its tail 3-4 starts at 3; in B vertex 1 is at position 4 and vertex 4
// at position 2, giving (2, 3, 4, 2).
TEST(KVXPolyMCurveCompare, OverlapAtBothEnds) {
  struct Case {
    const char* what;
    const char *a, *b;
    bool overlaps;
    Outputs out;
  };
  const Case cases[] = {
      {"loop halves", "1 2 3", "3 4 1", true, {{1, 3, 3, 1}}},
      {"loop halves, reversed", "1 2 3", "1 4 3", true, {{1, 3, 1, 3}}},
      {"halves overlapping on two points", "1 2 3 4", "3 4 5 1 2", true, {{2, 3, 4, 2}}},
      {"reversed, overlapping on two points", "1 2 3 4", "2 1 5 4 3", true, {{2, 3, 2, 4}}},
      // B's start is seen again near A's end: the tail overlap starts there.
      {"start of B seen twice", "1 3 4 5 3", "3 6 1", true, {{1, 5, 3, 1}}},
      {"one end only", "1 2 3", "3 4", false, {}},
      {"head does not match", "1 2 3", "3 1 9 2", false, {}},
      {"disjoint", "1 2", "3 4", false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Outputs out{{-7, -7, -7, -7}};
    EXPECT_EQ(C(k.a).GetDoubleOverlap(C(k.b), out.o[0], out.o[1], out.o[2], out.o[3]), k.overlaps);
    EXPECT_EQ(C(k.a).DoubleOverlaps(C(k.b)), k.overlaps);
    EXPECT_EQ(out, (k.overlaps ? k.out : Outputs{{-7, -7, -7, -7}}));
  }
}

// A's points come through each successful merge, but their direction may turn: where the curves
// meet at A's head, some rows expect A reversed so that B can follow. When both ends meet, the
// result repeats its first vertex at the end and so is closed. A refused merge must leave A as it
// was.
TEST(KVXPolyMCurveCompare, Merge) {
  struct Case {
    const char* what;
    const char *a, *b;
    bool merged;
    const char* result;
  };
  const Case cases[] = {
      {"end to end", "1 2 3", "3 4", true, "1 2 3 4"},
      {"shared end only", "1 2 3 4", "4 3 5", true, "1 2 3 4 3 5"},
      {"loop halves close", "1 2 3", "3 4 1", true, "1 2 3 4 1"},
      {"reversed loop halves close", "1 2 3", "1 4 3", true, "1 2 3 4 1"},
      {"loop halves overlapping", "1 2 3 4", "3 4 5 1 2", true, "1 2 3 4 5 1"},
      {"reversed halves overlapping", "1 2 3 4", "2 1 5 4 3", true, "1 2 3 4 5 1"},
      {"start of B seen twice", "1 3 4 5 3", "3 6 1", true, "1 3 4 5 3 6 1"},
      {"overlap at A's tail", "1 2 3", "2 3 4", true, "1 2 3 4"},
      {"heads overlap: runs against A", "1 2 3", "2 1 7", true, "3 2 1 7"},
      {"A's head is B's tail: runs against A", "3 4 5", "1 2 3 4", true, "5 4 3 2 1"},
      {"tails overlap", "1 2 3", "5 3 2", true, "1 2 3 5"},
      {"A's last is B's first", "1 2 3 4", "4 9 2", true, "1 2 3 4 9 2"},
      {"A's last is B's last", "1 2 3", "2 9 3", true, "1 2 3 9 2"},
      {"A's first is B's last", "1 2 3", "2 9 1", true, "2 9 1 2 3"},
      {"A's first is B's first", "1 2 3", "1 9 3 8", true, "8 3 9 1 2 3"},
      {"one-point A on B's head", "1", "1 2", true, "1 2"},
      {"one-point A on B's tail", "2", "1 2", true, "1 2"},
      {"empty A", "", "1 2", true, "1 2"},
      {"empty B", "1 2", "", true, "1 2"},
      {"closed B", "1 2", "2 3 2", true, "1 2"},
      {"disjoint", "1 2", "3 4", false, "1 2"},
      {"A with itself", "1 2 3", "1 2 3", true, "1 2 3 2 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KVXPolyMCurve a = C(k.a);
    EXPECT_EQ(a.Merge(C(k.b)), k.merged);
    EXPECT_EQ(Text(a), k.result);
  }
  // Unlike the last table row, which merges two equal curves, target and argument are one object
  // here, so changing the target must not disturb the points still to be read.
  KVXPolyMCurve self = C("1 2 3");
  EXPECT_TRUE(self.Merge(self));
  EXPECT_EQ(Text(self), "1 2 3 2 1");
}

TEST(KVXPolyMCurveCompare, MergeKeepsAsCopiesAndTakesTheMesh) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  // B's copy of the shared point is 0.0005 away from A's: A's stays.
  KVXPolyMCurve a = C("1 2 3");
  const KVXPolyMCurve b = MakeCurve({P(3, 0.0005), P(4)}, grid.get());
  ASSERT_TRUE(a.Merge(b));
  // 3 + 2 points less the shared one.
  ASSERT_EQ(a.GetNumPoints(), 4);
  KVXMathPoint shared;
  a.GetPoint(3, shared);
  EXPECT_EQ(shared, KVXMathPoint(3, 0, 0));
  EXPECT_EQ(a.GetPolyMesh(), grid.get());  // an overlap merge lies on B's mesh

  // Starts without a mesh and must end equal to B; since equality also compares meshes, this
  // covers the points and the mesh together.
  KVXPolyMCurve empty(nullptr);
  ASSERT_TRUE(empty.Merge(b));
  EXPECT_EQ(empty.GetPolyMesh(), grid.get());
  EXPECT_TRUE(empty == b);
}

// Append needs no common point: "1 2" and "3 4" are simply joined, where Merge refuses them. If
// A's last point equals B's first, it is kept once, so appending "2" to "1 2" adds nothing.
TEST(KVXPolyMCurveCompare, Append) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  struct Case {
    const char *a, *b, *result;
  };
  for (const Case& k : {Case{"1 2 3", "3 4", "1 2 3 4"}, Case{"1 2", "3 4", "1 2 3 4"}, Case{"", "3 4", "3 4"},
                        Case{"1", "", "1"}, Case{"1 2", "2", "1 2"}}) {
    SCOPED_TRACE(std::string(k.a) + " + " + k.b);
    KVXPolyMCurve a = C(k.a);
    EXPECT_TRUE(a.Append(C(k.b, grid.get())));
    EXPECT_EQ(Text(a), k.result);
    EXPECT_EQ(a.GetPolyMesh(), nullptr);  // the mesh is not taken
  }
  // Self-append must add just the two points present at the start. The last point 2 differs from
  // the first point 1, so none is dropped at the joint.
  KVXPolyMCurve self = C("1 2");
  EXPECT_TRUE(self.Append(self));
  EXPECT_EQ(Text(self), "1 2 1 2");
}
