/*
 * Checks the triangle-triangle test by its return code (-6 degenerate, -2 a NaN coordinate, 0
 * apart, 1 a point, 2 a segment, 3 a coplanar overlap with area) and by the contact records the
 * intersector holds after a call. A hand-written table and random pairs go through both grid and
 * floating arithmetic and are compared with a separate reference, which also settles the order of
 * a segment's two ends. Intersect has to run before the records are read from the same object. The
 * last tests take the record type alone: its six fields, its undefined state and its index checks.
 */
#include "KVXPolyTriangleIntersector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "KVXIntersectionReference.h"
#include "KVXTestDiagnostics.h"

namespace {

using P = KVXMathPoint;
using kvxref::Location;

std::string Describe(const KVXPolyIntersectionPoint& r) {
  std::ostringstream s;
  s << "(" << r.GetKind(0) << "," << r.GetLocalIndex(0) << " | " << r.GetKind(1) << "," << r.GetLocalIndex(1) << ")";
  return s.str();
}

// Both element numbers must be 0 as well: the tests pass bare corners and never number the
// triangles.
bool Matches(const KVXPolyIntersectionPoint& r, const Location& on0, const Location& on1) {
  return r.GetKind(0) == on0.kind && r.GetLocalIndex(0) == on0.local && r.GetKind(1) == on1.kind &&
         r.GetLocalIndex(1) == on1.local && r.GetElement(0) == 0 && r.GetElement(1) == 0;
}

// ---------------------------------------------------------------------------
// A table of touching cases, on the unit grid.

struct TableCase {
  // Not just a label: IgnoredCoplanarPairsAnswerZero picks its rows by the prefix "coplanar", so a
  // row must start with that word exactly when code 0 is expected once coplanar pairs are ignored.
  const char* name;
  P t0[3], t1[3];
  int code;
  // Expected records as (kind, local) on triangle 0 and on triangle 1, in order.
  std::vector<std::pair<Location, Location>> records;
  bool ordered = true;  // false: a coplanar segment, whose two records may come either way
};

// In the order O, X4, Y4 the normal is +z. The record order in the table follows from that, so
// swapping two corners would reverse the segments.
const P O(0, 0, 0), X4(4, 0, 0), Y4(0, 4, 0);

// A location is a kind (1 vertex, 2 bar, 3 face) and a local index; bar i runs from corner i to
// the next one, and a face has index 0. In "vertex on a bar", (2,0,0) lies between O and X4, hence
// {2, 0} on the first triangle, and is corner 0 of the second, hence {1, 0}. Codes 3 and -6 come
// with no records.
std::vector<TableCase> TouchingCases() {
  return {
      {"disjoint, parallel planes", {O, X4, Y4}, {P(0, 0, 1), P(4, 0, 1), P(0, 4, 1)}, 0, {}},
      {"disjoint, the second crosses the first plane beside it",
       {O, X4, Y4},
       {P(5, 5, -1), P(6, 5, -1), P(5, 5, 1)},
       0,
       {}},
      {"shared vertex only", {O, X4, Y4}, {O, P(-1, 0, 1), P(0, -1, 1)}, 1, {{{1, 0}, {1, 0}}}},
      {"shared vertex, other local indices", {X4, Y4, O}, {P(-1, 0, 1), P(0, -1, 1), O}, 1, {{{1, 2}, {1, 2}}}},
      // Bar (O, X4) shared; N0 = +z, N1 = +y, so N0 x N1 = -x: X4 comes first.
      {"shared bar, folded up", {O, X4, Y4}, {X4, O, P(0, 0, 4)}, 2, {{{1, 1}, {1, 0}}, {{1, 0}, {1, 1}}}},
      {"vertex on the face", {O, X4, Y4}, {P(1, 1, 0), P(1, 2, 3), P(2, 1, 3)}, 1, {{{3, 0}, {1, 0}}}},
      {"vertex on a bar", {O, X4, Y4}, {P(2, 0, 0), P(2, -1, 2), P(3, -1, 2)}, 1, {{{2, 0}, {1, 0}}}},
      {"vertex on a vertex", {O, X4, Y4}, {P(1, 2, 3), X4, P(2, 1, 3)}, 1, {{{1, 1}, {1, 1}}}},
      // The second, in the plane x = 2, meets z = 0 from (2,0,0) (inside its bar 0,
      // inside the first's bar 0) to (2,-2,0), outside the first.
      {"bar through bar", {O, X4, Y4}, {P(2, -1, 2), P(2, 1, -2), P(2, -3, -2)}, 1, {{{2, 0}, {2, 0}}}},
      // The second stands across the first in the plane y = 1: its bar 0 pierces
      // the first's interior at (1,1,0), the first's bar 2 pierces its interior
      // at (0,1,0); N0 x N1 points along +x.
      {"crossing through the interiors",
       {O, X4, Y4},
       {P(1, 1, -2), P(1, 1, 2), P(-2, 1, 0)},
       2,
       {{{2, 2}, {3, 0}}, {{3, 0}, {2, 0}}}},
      {"a bar of the second lying on the first's face",
       {O, X4, Y4},
       {P(1, 1, 0), P(2, 1, 0), P(1, 1, 3)},
       2,
       {{{3, 0}, {1, 0}}, {{3, 0}, {1, 1}}}},
      {"coplanar overlap", {O, X4, Y4}, {P(1, 1, 0), P(5, 1, 0), P(1, 5, 0)}, 3, {}},
      {"coplanar, sharing a bar, opposite sides",
       {O, X4, Y4},
       {X4, O, P(0, -4, 0)},
       2,
       {{{1, 0}, {1, 1}}, {{1, 1}, {1, 0}}},
       false},
      {"coplanar, touching at a vertex", {O, X4, Y4}, {X4, P(6, 0, 0), P(5, -2, 0)}, 1, {{{1, 1}, {1, 0}}}},
      {"coplanar, a vertex on a bar", {O, X4, Y4}, {P(2, 0, 0), P(3, -2, 0), P(1, -2, 0)}, 1, {{{2, 0}, {1, 0}}}},
      {"coplanar, apart", {O, X4, Y4}, {P(5, 5, 0), P(6, 5, 0), P(5, 6, 0)}, 0, {}},
      {"degenerate first (colinear)", {O, X4, P(8, 0, 0)}, {O, X4, Y4}, -6, {}},
      {"degenerate second (two equal corners)", {O, X4, Y4}, {P(1, 1, 1), P(1, 1, 1), P(2, 3, 4)}, -6, {}},
  };
}

TEST(KVXPolyTriangleIntersector, TableOfTouchingCases) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, 0);
  const KVXPolyExactArithmetic floating;
  for (const TableCase& c : TouchingCases()) {
    // Both arithmetics have to give the same code and the same records, in the same order where
    // the row is ordered.
    for (const KVXPolyExactArithmetic* arithmetic : {&grid, &floating}) {
      SCOPED_TRACE(std::string(c.name) + (arithmetic == &grid ? " (grid)" : " (floating)"));
      KVXPolyTriangleIntersector intersector(*arithmetic);
      ASSERT_EQ(intersector.Intersect(c.t0, c.t1), c.code);
      // Starting at -1 makes a call that leaves the count unset fail, even on rows that expect no
      // records.
      int count = -1;
      const KVXPolyIntersectionPoint* records = intersector.GetIntersectionPoints(count);
      ASSERT_EQ(count, static_cast<int>(c.records.size()));
      for (int i = 0; i < count; ++i) {
        bool found = false;
        // An ordered row accepts record i only at place i; an unordered one accepts it at either
        // place.
        for (int j = 0; j < count && !found; ++j)
          found = (c.ordered ? i == j : true) && Matches(records[i], c.records[j].first, c.records[j].second);
        EXPECT_TRUE(found) << "record " << i << " " << Describe(records[i]);
      }
      // The reference agrees with the table, so the table's order is N0 x N1.
      const kvxref::RefAnswer ref = kvxref::IntersectTrianglesReference(c.t0, c.t1, false);
      EXPECT_EQ(ref.code, c.code);
      if (c.ordered) {
        // Only the code of the reference has been compared so far, so its own size bounds the loop
        // too.
        for (int i = 0; i < count && i < static_cast<int>(ref.points.size()); ++i)
          EXPECT_TRUE(Matches(records[i], ref.points[i].on0, ref.points[i].on1)) << i;
      }
    }
  }
}

TEST(KVXPolyTriangleIntersector, IgnoredCoplanarPairsAnswerZero) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, 0);
  KVXPolyTriangleIntersector intersector(grid);
  EXPECT_FALSE(intersector.AreCoplanarTrianglesIgnored());
  intersector.IgnoreCoplanarTriangles();
  EXPECT_TRUE(intersector.AreCoplanarTrianglesIgnored());
  for (const TableCase& c : TouchingCases()) {
    SCOPED_TRACE(c.name);
    // True when the name starts with the word. The row "degenerate first (colinear)" also has all
    // its corners in z = 0 but still expects -6: ignoring coplanar pairs must not hide a
    // degenerate triangle.
    const bool coplanar = std::string(c.name).rfind("coplanar", 0) == 0;
    const int code = intersector.Intersect(c.t0, c.t1);
    EXPECT_EQ(code, coplanar ? 0 : c.code);
  }
}

TEST(KVXPolyTriangleIntersector, ErrorsAndPosition) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, 0);
  KVXPolyTriangleIntersector intersector(grid);
  const P bad[3] = {O, X4, P(NAN, 0, 1)};
  const P good[3] = {O, X4, Y4};
  EXPECT_EQ(intersector.Intersect(bad, good), -2);
  EXPECT_EQ(intersector.Intersect(good, bad), -2);
  int count = -1;
  intersector.GetIntersectionPoints(count);
  // A refused call leaves no records to read.
  EXPECT_EQ(count, 0);
  // The sign tells the side of the plane, positive where the normal of the three corners points.
  // (1,1,2) is above O, X4, Y4, giving 1; swapping two corners turns the normal and gives -1.
  // (9,-3,0) is outside the triangle but in its plane, giving 0.
  EXPECT_EQ(intersector.GetPosition(O, X4, Y4, P(1, 1, 2)), 1);
  EXPECT_EQ(intersector.GetPosition(O, Y4, X4, P(1, 1, 2)), -1);
  EXPECT_EQ(intersector.GetPosition(O, X4, Y4, P(9, -3, 0)), 0);
}

// The four- and five-point forms of the collapse check: shared bar, shared corner.
TEST(KVXPolyTriangleIntersector, SharedBarAndSharedCornerForms) {
  const KVXPolyExactArithmetic floating;
  KVXPolyTriangleIntersector intersector(floating);
  const P p(0, 0, 0), q(2, 0, 0);
  struct BarCase {
    const char* name;
    P r0, r1;
    int code;
  };
  // The triangles are (p, q, r0) and (p, q, r1). In a common plane the side of the bar decides: r1
  // = (1,-1,0) is opposite r0 = (1,1,0), so only the bar is shared (2), while r1 = (1,3,0) is on
  // the same side and the areas overlap (3).
  const BarCase bars[] = {{"open book", P(1, 1, 0), P(1, 0, 1), 2},
                          {"flat, opposite sides", P(1, 1, 0), P(1, -1, 0), 2},
                          {"folded onto each other", P(1, 1, 0), P(1, 3, 0), 3},
                          {"folded, the same triangle twice", P(1, 1, 0), P(1, 1, 0), 3},
                          {"folded, one inside the other", P(1, 2, 0), P(1, 1, 0), 3}};
  for (const BarCase& c : bars) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(intersector.Intersect(p, q, c.r0, c.r1), c.code);
  }
  const P s(0, 0, 0);
  struct CornerCase {
    const char* name;
    P a0, b0, a1, b1;
    int code;
  };
  // In "crossing from the corner" the second triangle stands in the plane x = y and cuts z = 0
  // from s to (1,1,0), which is on the first's far side x + y = 2, so the contact is a segment.
  // The side-by-side fans share the side from s to (0,2,0), also a segment.
  const CornerCase corners[] = {
      {"only the corner", P(2, 0, 0), P(0, 2, 0), P(-2, 0, 1), P(0, -2, 1), 1},
      {"crossing from the corner", P(2, 0, 0), P(0, 2, 0), P(1, 1, -1), P(1, 1, 1), 2},
      {"coplanar fans side by side", P(2, 0, 0), P(0, 2, 0), P(0, 2, 0), P(-2, 0, 0), 2},
      {"coplanar overlap", P(2, 0, 0), P(0, 2, 0), P(2, 1, 0), P(1, 2, 0), 3},
      {"degenerate", P(2, 0, 0), P(4, 0, 0), P(1, 1, -1), P(1, 1, 1), -6},
  };
  for (const CornerCase& c : corners) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(intersector.Intersect(s, c.a0, c.b0, c.a1, c.b1), c.code);
  }
}

// ---------------------------------------------------------------------------
// Random pairs against the reference: small integer coordinates give every
// kind of touching contact, coplanar pairs and degenerate triangles.

std::vector<std::pair<std::vector<P>, std::vector<P>>> RandomPairs(unsigned seed, int count, double scale) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> coord(-2, 2), pick(0, 5), flat(0, 3);
  std::vector<std::pair<std::vector<P>, std::vector<P>>> pairs;
  for (int n = 0; n < count; ++n) {
    std::vector<P> t0(3), t1(3);
    for (P& p : t0) p = P(coord(rng), coord(rng), coord(rng));
    for (P& p : t1) {
      const int k = pick(rng);
      // A corner is copied from t0 with probability 1/2 x 1/3 = 1/6, so that shared vertices and
      // bars turn up often.
      p = k < 3 && pick(rng) < 2 ? t0[k] : P(coord(rng), coord(rng), coord(rng));
    }
    // One pair in four is flattened, both triangles together, so a corner they share stays shared.
    if (flat(rng) == 0) {  // many coplanar pairs
      for (int i = 0; i < 3; ++i) {
        t0[i].SetZ(0);
        t1[i].SetZ(0);
      }
    }
    // Scaling comes last and treats both triangles alike, so equal corners stay equal and z = 0
    // stays 0.
    for (P& p : t0) p = P(p.GetX() * scale, p.GetY() * scale, p.GetZ() * scale);
    for (P& p : t1) p = P(p.GetX() * scale, p.GetY() * scale, p.GetZ() * scale);
    pairs.push_back({t0, t1});
  }
  return pairs;
}

void CheckAgainstReference(const KVXPolyExactArithmetic& iArithmetic, double iScale, unsigned iSeed, int iCount,
                           int* oCodeCounts) {
  KVXPolyTriangleIntersector intersector(iArithmetic);
  for (const auto& [t0, t1] : RandomPairs(iSeed, iCount, iScale)) {
    const kvxref::RefAnswer ref = kvxref::IntersectTrianglesReference(t0.data(), t1.data(), false);
    const int code = intersector.Intersect(t0.data(), t1.data());
    ASSERT_EQ(code, ref.code) << "pair starting at (" << t0[0].GetX() << ", " << t0[0].GetY() << ", "
                              << t0[0].GetZ() << ")";
    // Maps -6 to slot 0 and 3 to slot 9: the caller must pass at least ten zeroed counters.
    ++oCodeCounts[code + 6];
    int count = -1;
    const KVXPolyIntersectionPoint* records = intersector.GetIntersectionPoints(count);
    if (code == 3 || code == -6) {
      ASSERT_EQ(count, 0);
      continue;
    }
    ASSERT_EQ(count, static_cast<int>(ref.points.size()));
    // With all of t0 in the plane of t1 the normals are parallel and N0 x N1 is zero, so a segment
    // has no preferred direction and its records may come either way. A degenerate t1 would pass
    // this test too, but has already left through code -6.
    const bool coplanar = kvxref::Orient3D(t1[0], t1[1], t1[2], t0[0]) == 0 &&
                          kvxref::Orient3D(t1[0], t1[1], t1[2], t0[1]) == 0 &&
                          kvxref::Orient3D(t1[0], t1[1], t1[2], t0[2]) == 0;
    for (int i = 0; i < count; ++i) {
      bool found = false;
      for (int j = 0; j < count && !found; ++j)
        found = (coplanar || i == j) && Matches(records[i], ref.points[j].on0, ref.points[j].on1);
      ASSERT_TRUE(found) << "record " << i << " " << Describe(records[i]);
    }
    // The same pair the other way round: the same contact, elements swapped,
    // and a segment reversed (N1 x N0 = -N0 x N1).
    KVXPolyTriangleIntersector swapped(iArithmetic);
    // A second intersector, because the records of the first are still read below.
    ASSERT_EQ(swapped.Intersect(t1.data(), t0.data()), code);
    int swappedCount = -1;
    const KVXPolyIntersectionPoint* back = swapped.GetIntersectionPoints(swappedCount);
    ASSERT_EQ(swappedCount, count);
    for (int i = 0; i < count && !coplanar; ++i) {
      // With two records, record 0 is compared with back[1]; with one, both indices are 0.
      const KVXPolyIntersectionPoint& r = back[count - 1 - i];
      ASSERT_EQ(r.GetKind(0), records[i].GetKind(1));
      ASSERT_EQ(r.GetLocalIndex(0), records[i].GetLocalIndex(1));
      ASSERT_EQ(r.GetKind(1), records[i].GetKind(0));
      ASSERT_EQ(r.GetLocalIndex(1), records[i].GetLocalIndex(0));
    }
  }
}

TEST(KVXPolyTriangleIntersector, RandomPairsMatchTheRationalReference) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -2);
  const KVXPolyExactArithmetic floating;
  struct Case {
    const char* name;
    const KVXPolyExactArithmetic* arithmetic;
    double scale;
  };
  // 0.25 keeps the grid (integer path); 0.1 leaves it (every coordinate
  // rounded, near-degenerate configurations decided on expansions).
  const Case cases[] = {{"grid", &grid, 0.25}, {"floating on grid values", &floating, 0.25},
                        {"off the grid", &grid, 0.1}, {"floating off the grid", &floating, 0.1}};
  // The seed is the same for all cases, so both arithmetics see identical pairs at a given scale.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int counts[10] = {};
    // The reference is slow on the long rationals of the off-grid values.
    CheckAgainstReference(*c.arithmetic, c.scale, 17, c.scale == 0.25 ? 6000 : 1000, counts);
    if (c.scale == 0.25) {
      // Every outcome shows up in numbers.
      for (int code : {-6, 0, 1, 2, 3}) EXPECT_GT(counts[code + 6], 100) << "code " << code;
    }
  }
}

}  // namespace

namespace {

TEST(KVXPolyIntersectionPoint, FieldsUndefinedAndList) {
  KVXPolyIntersectionPoint r;
  EXPECT_TRUE(r.IsUndefined());
  r.SetElement(0, 12);
  r.SetElement(1, 40);
  r.SetLocation(0, KVXPolyIntersectionPoint::OnBar, 2);
  r.SetLocation(1, KVXPolyIntersectionPoint::OnVertex, 1);
  // The six ints in their order: elements, kinds, local indices.
  const int expected[6] = {12, 40, 2, 1, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.GetField(i), expected[i]);
  EXPECT_FALSE(r.IsUndefined());
  const KVXPolyIntersectionPoint copy = r;
  EXPECT_EQ(copy, r);
  KVXListValKVXPolyIntersectionPoint list;
  list.Append(KVXPolyIntersectionPoint());
  list.Append(r);
  // Positions in the list count from 1: the undefined record is first, r second.
  EXPECT_EQ(list.Locate(copy), 2);
  r.SetUndefinedIntersection();
  EXPECT_TRUE(r.IsUndefined());
  EXPECT_EQ(r.GetElement(0), 0);
  // The copy keeps its values when r is reset.
  EXPECT_NE(copy, r);
}

TEST(KVXPolyIntersectionPoint, ElementOutOfRangeIsABrokenInvariant) {
  // Has to be alive before the calls below, so that a fatal error reaches EXPECT_THROW as an
  // exception. Sides run from 0 to 1 and fields from 0 to 5, so 2 and 6 are the first indices out
  // of range.
  kvxtest::ThrowOnFatalError guard;
  KVXPolyIntersectionPoint r;
  EXPECT_THROW(r.GetKind(2), kvxtest::FatalErrorException);
  EXPECT_THROW(r.SetField(6, 1), kvxtest::FatalErrorException);
}

}  // namespace
