/*
 * Compares the triangle/segment intersector with answers written by hand and with a reference
 * routine, on grid and on floating arithmetic. Both tests take the same path: Intersect returns a
 * code, GetIntersectionPoints then gives the records of that call, and Matches compares the
 * features they name on the triangle and on the segment, not the point coordinates. The table test
 * also holds the reference's code to the table, which backs its use as judge of the random
 * segments.
 */
#include "KVXPolyTriangleSegmentIntersector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "KVXIntersectionReference.h"

namespace {

using P = KVXMathPoint;
using kvxref::Location;

// Side 0 of a record is the triangle, side 1 the segment. In the table below kind 1 is a vertex or
// segment end, 2 the inside of a bar or of the segment, 3 the face; {2, 1} is the bar from T[1] to
// T[2].
bool Matches(const KVXPolyIntersectionPoint& r, const Location& onTriangle, const Location& onSegment) {
  return r.GetKind(0) == onTriangle.kind && r.GetLocalIndex(0) == onTriangle.local && r.GetKind(1) == onSegment.kind &&
         r.GetLocalIndex(1) == onSegment.local;
}

struct TableCase {
  const char* name;
  P a, b;
  // A positive code is also the number of records; zero and negative codes come with none.
  int code;
  std::vector<std::pair<Location, Location>> records;  // in order from a to b
};

const P T[3] = {P(0, 0, 0), P(4, 0, 0), P(0, 4, 0)};

TEST(KVXPolyTriangleSegmentIntersector, TableOfCases) {
  const std::vector<TableCase> cases = {
      {"through the interior", P(1, 1, -1), P(1, 1, 1), 1, {{{3, 0}, {2, 0}}}},
      {"through a bar", P(2, 0, -1), P(2, 0, 1), 1, {{{2, 0}, {2, 0}}}},
      {"through a vertex", P(4, 0, 3), P(4, 0, -3), 1, {{{1, 1}, {2, 0}}}},
      {"first end on the face", P(1, 1, 0), P(3, 3, 5), 1, {{{3, 0}, {1, 0}}}},
      {"second end on the hypotenuse", P(7, 7, 5), P(2, 2, 0), 1, {{{2, 1}, {1, 1}}}},
      {"beside the triangle", P(3, 3, -1), P(3, 3, 1), 0, {}},
      {"above, parallel", P(1, 1, 1), P(2, 1, 1), 0, {}},
      {"ends on the same side", P(1, 1, 1), P(1, 1, 2), 0, {}},
      {"in the plane, across", P(-1, 1, 0), P(5, 1, 0), 2, {{{2, 2}, {2, 0}}, {{2, 1}, {2, 0}}}},
      {"in the plane, from inside out", P(1, 1, 0), P(1, -3, 0), 2, {{{3, 0}, {1, 0}}, {{2, 0}, {2, 0}}}},
      {"in the plane, along a bar beyond both vertices", P(-2, 0, 0), P(6, 0, 0), 2,
       {{{1, 0}, {2, 0}}, {{1, 1}, {2, 0}}}},
      {"in the plane, touching a vertex", P(3, -1, 0), P(5, 1, 0), 1, {{{1, 1}, {2, 0}}}},
      {"in the plane, apart", P(5, 5, 0), P(6, 5, 0), 0, {}},
      {"in the plane, inside", P(1, 1, 0), P(2, 1, 0), 2, {{{3, 0}, {1, 0}}, {{3, 0}, {1, 1}}}},
      {"degenerate segment", P(1, 1, 0), P(1, 1, 0), -5, {}},
  };
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, 0);
  const KVXPolyExactArithmetic floating;
  for (const TableCase& c : cases) {
    for (const KVXPolyExactArithmetic* arithmetic : {&grid, &floating}) {
      SCOPED_TRACE(std::string(c.name) + (arithmetic == &grid ? " (grid)" : " (floating)"));
      KVXPolyTriangleSegmentIntersector intersector(*arithmetic);
      ASSERT_EQ(intersector.Intersect(T, c.a, c.b), c.code);
      // Starts at -1 so that a call that leaves count untouched fails the next check, which must
      // pass before c.records is indexed.
      int count = -1;
      const KVXPolyIntersectionPoint* records = intersector.GetIntersectionPoints(count);
      ASSERT_EQ(count, static_cast<int>(c.records.size()));
      for (int i = 0; i < count; ++i)
        EXPECT_TRUE(Matches(records[i], c.records[i].first, c.records[i].second)) << i;
      EXPECT_EQ(kvxref::IntersectTriangleSegmentReference(T, c.a, c.b).code, c.code);
    }
  }
  KVXPolyTriangleSegmentIntersector intersector(grid);
  const P flat[3] = {P(0, 0, 0), P(1, 1, 1), P(2, 2, 2)};
  EXPECT_EQ(intersector.Intersect(flat, P(0, 0, 1), P(1, 0, 0)), -6);
  EXPECT_EQ(intersector.Intersect(T, P(0, 0, NAN), P(1, 0, 0)), -2);
}

TEST(KVXPolyTriangleSegmentIntersector, RandomSegmentsMatchTheRationalReference) {
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -2);
  const KVXPolyExactArithmetic floating;
  for (double scale : {0.25, 0.1}) {
    for (const KVXPolyExactArithmetic* arithmetic : {&grid, &floating}) {
      SCOPED_TRACE(std::to_string(scale) + (arithmetic == &grid ? " grid" : " floating"));
      // Reseeded for each arithmetic, so at a given scale the grid and floating runs get the same
      // segments.
      std::mt19937_64 rng(23);
      std::uniform_int_distribution<int> coord(-2, 2), pick(0, 5);
      KVXPolyTriangleSegmentIntersector intersector(*arithmetic);
      int counts[10] = {};
      const int n = scale == 0.25 ? 8000 : 2000;
      for (int i = 0; i < n; ++i) {
        P t[3], e[2];
        for (P& p : t) p = P(coord(rng), coord(rng), coord(rng));
        for (P& p : e) {
          const int k = pick(rng);
          // Half the draws of k are below 3 and a third of the second draws are below 2, so about
          // one end in six is put exactly on a vertex. The copy is made before scaling; both then
          // go through the same multiplication and stay equal.
          p = k < 3 && pick(rng) < 2 ? t[k] : P(coord(rng), coord(rng), coord(rng));
        }
        if (i % 4 == 0)
          for (P* p : {&t[0], &t[1], &t[2], &e[0], &e[1]}) p->SetZ(0);
        for (P* p : {&t[0], &t[1], &t[2], &e[0], &e[1]})
          *p = P(p->GetX() * scale, p->GetY() * scale, p->GetZ() * scale);
        const kvxref::RefAnswer ref = kvxref::IntersectTriangleSegmentReference(t, e[0], e[1]);
        const int code = intersector.Intersect(t, e[0], e[1]);
        ASSERT_EQ(code, ref.code) << i;
        ++counts[code + 6];
        int count = -1;
        const KVXPolyIntersectionPoint* records = intersector.GetIntersectionPoints(count);
        ASSERT_EQ(count, code > 0 ? code : 0);
        for (int k = 0; k < count; ++k) ASSERT_TRUE(Matches(records[k], ref.points[k].on0, ref.points[k].on1)) << i;
      }
      if (scale == 0.25) {
        // Without these floors the comparison could pass on draws that hardly reach the degenerate
        // and coplanar cases.
        for (int code : {-6, -5, 0, 1, 2}) EXPECT_GT(counts[code + 6], 50) << code;
      }
    }
  }
}

}  // namespace
