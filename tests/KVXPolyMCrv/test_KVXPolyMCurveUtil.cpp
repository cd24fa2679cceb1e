/*
 * Exercises the curve utilities on a small triangulated grid whose vertex numbers can be worked
 * out by hand: cutting, splicing and chopping curves, measuring and hashing them, and querying
 * lists of curves. The tests on the fixture turn vertex numbers into curves on its mesh, call a
 * utility, and turn the result back into vertex numbers for comparison. Positions along a curve
 * count from 1. Utilities that fill a list with new curves or index lists leave them to the
 * caller, so the tests release them before the list is used afresh.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXListOfInt.h"
#include "KVXPolyMCurveUtil.h"
#include "KVXPolyUtil.h"
#include "KVXTestMeshes.h"
#include "MCrvTestHelpers.h"

namespace {

using mcrvtest::AtVertex;
using mcrvtest::InTriangle;
using mcrvtest::OnBar;

// Grid(3, 3): vertex V(i, j) = 4 j + i + 1 at (i, j, 0); quad (i, j) holds the
// triangles (V(i,j), V(i+1,j), V(i+1,j+1)) and (V(i,j), V(i+1,j+1), V(i,j+1)),
// numbered 6 j + 2 i + 1 and + 2.
class CurveUtil : public ::testing::Test {
 protected:
  // Three cells over a side of 3.0 give grid edges of length 1, so lengths along the edges can be
  // read off the vertex numbers.
  CurveUtil() : _mesh(kvxtest::Grid(3, 3.0)) {}

  // Points are appended without a check that neighbours share a triangle, so irregular curves such
  // as (1, 16) can be built on purpose.
  KVXPolyMCurve VertexCurve(const std::vector<int>& iVertices) {
    KVXPolyMCurve c(_mesh.get());
    for (int v : iVertices) c.AppendPoint(AtVertex(*_mesh, v));
    return c;
  }
  // Gives -1 for a point that is not at a vertex, because GetVertex leaves its argument alone when
  // it fails. A point on a bar or inside a triangle therefore shows up in the result instead of
  // repeating the vertex before it.
  static std::vector<int> Vertices(const KVXPolyMCurve& iCurve) {
    std::vector<int> out;
    for (int i = 1; i <= iCurve.GetNumPoints(); ++i) {
      KVXPolyMPoint p;
      iCurve.GetMeshPoint(i, p);
      int v = -1;
      p.GetVertex(v);
      out.push_back(v);
    }
    return out;
  }
  static std::vector<std::vector<int>> VerticesOf(const KVXListPtrKVXPolyMCurve& iCurves) {
    std::vector<std::vector<int>> out;
    for (int i = 1; i <= iCurves.Size(); ++i) out.push_back(Vertices(*iCurves[i]));
    return out;
  }

  // The curves take the raw pointer from here. As a fixture member the mesh outlives the curves
  // that are local to a test body.
  kvxtest::MeshPtr _mesh;
};

// The collection stores untyped pointers, so the cast holds only for collections whose entries are
// KVXListOfInt. The numbers are copied out, and the entries still have to be released by the
// caller.
std::vector<std::vector<int>> Lists(const KVXRawCollPV& iLists) {
  std::vector<std::vector<int>> out;
  for (void* entry : iLists) {
    const auto* list = static_cast<const KVXListOfInt*>(entry);
    out.emplace_back(list->begin(), list->end());
  }
  return out;
}

// Breaks are positions in the path, not its values, and the element at a break ends one piece and
// starts the next. Breaks {4, 2} are taken as 2 then 4: 10 11, then 11 12 13, then 13 14. A break
// on the last position leaves a final piece of one element.
TEST(KVXPolyMCurveUtilLists, BreakIndexListSharesTheCuts) {
  const KVXRawCollint path{10, 11, 12, 13, 14};
  struct Case {
    const char* name;
    KVXRawCollint breaks;
    bool result;
    std::vector<std::vector<int>> pieces;
  } cases[] = {
      {"unsorted breaks", {4, 2}, true, {{10, 11}, {11, 12, 13}, {13, 14}}},
      {"no break", {}, true, {{10, 11, 12, 13, 14}}},
      {"break at the end", {5}, true, {{10, 11, 12, 13, 14}, {14}}},
      {"break past the end", {2, 9}, false, {{10, 11}}},
      // A break below 1 stops the cutting, yet the last cut still moves there.
      {"break below 1", {0, 3}, true, {{12, 13, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXRawCollPV pieces;
    EXPECT_EQ(KVXPolyMCurveUtil::BreakMeshCurve(path, c.breaks, pieces), c.result);
    EXPECT_EQ(Lists(pieces), c.pieces);
    // Needed after a false result too: with breaks {2, 9} the piece 10 11 is already in the
    // collection when 9 is refused.
    KVXPolyUtil::ReleaseKVXListOfInt(pieces);
  }
}

TEST_F(CurveUtil, BreakCurveOpenAndClosed) {
  KVXPolyMCurve open = VertexCurve({1, 2, 3, 4, 8, 12});
  KVXListPtrKVXPolyMCurve curves;
  ASSERT_TRUE(KVXPolyMCurveUtil::BreakMeshCurve(&open, KVXRawCollint{3}, curves));
  EXPECT_EQ(VerticesOf(curves), (std::vector<std::vector<int>>{{1, 2, 3}, {3, 4, 8, 12}}));
  KVXPolyUtil::ReleaseObjects(curves);

  // The loop repeats its first vertex as its sixth point. Breaks 4 and 2 are vertices 7 and 2, and
  // the second piece runs on through the seam, 7 6 1 2, with vertex 1 taken once.
  KVXPolyMCurve loop = VertexCurve({1, 2, 3, 7, 6, 1});
  ASSERT_TRUE(loop.IsClosedLoop());
  ASSERT_TRUE(KVXPolyMCurveUtil::BreakMeshCurve(&loop, KVXRawCollint{4, 2}, curves));
  EXPECT_EQ(VerticesOf(curves), (std::vector<std::vector<int>>{{2, 3, 7}, {7, 6, 1, 2}}));
  KVXPolyUtil::ReleaseObjects(curves);

  // One break: the loop opened there, whole.
  ASSERT_TRUE(KVXPolyMCurveUtil::BreakMeshCurve(&loop, KVXRawCollint{3}, curves));
  EXPECT_EQ(VerticesOf(curves), (std::vector<std::vector<int>>{{3, 7, 6, 1, 2, 3}}));
  KVXPolyUtil::ReleaseObjects(curves);

  // A closed loop cannot be cut without a break.
  EXPECT_FALSE(KVXPolyMCurveUtil::BreakMeshCurve(&loop, KVXRawCollint{}, curves));
  // The list was emptied by the release above, so a size of 0 shows that the refused call added
  // nothing.
  EXPECT_EQ(curves.Size(), 0);
  EXPECT_FALSE(KVXPolyMCurveUtil::BreakMeshCurve(nullptr, KVXRawCollint{1}, curves));
}

TEST_F(CurveUtil, LengthsAlongTheCurve) {
  KVXPolyMCurve c = VertexCurve({1, 2, 3, 4});
  // The point inserted at position 2 splits the first edge into 0.25 and 0.75, which puts the five
  // points at distances 0, 0.25, 1, 2 and 3.
  c.InsertPoint(2, OnBar(*_mesh, 1, 2, 0.25));  // 1, (0.25), 2, 3, 4
  EXPECT_DOUBLE_EQ(KVXPolyMCurveUtil::GetDistanceFromIndex(&c, 1), 0.0);
  EXPECT_DOUBLE_EQ(KVXPolyMCurveUtil::GetDistanceFromIndex(&c, 2), 0.25);
  EXPECT_DOUBLE_EQ(KVXPolyMCurveUtil::GetDistanceFromIndex(&c, 5), 3.0);
  // A position past the end gives 0.0, the same value as the first point, so the result alone does
  // not tell the two apart.
  EXPECT_DOUBLE_EQ(KVXPolyMCurveUtil::GetDistanceFromIndex(&c, 6), 0.0);
  // The result is a segment number, and a distance right on a point belongs to the segment that
  // ends there. 1.5 lies between the points at 1 and 2, which is segment 3. Beyond the end the
  // last segment, 4, is given; a negative distance gives 0.
  EXPECT_EQ(KVXPolyMCurveUtil::GetIndexFromDistance(&c, 0.25), 1);  // the end of the first segment
  EXPECT_EQ(KVXPolyMCurveUtil::GetIndexFromDistance(&c, 0.0), 1);
  EXPECT_EQ(KVXPolyMCurveUtil::GetIndexFromDistance(&c, 1.5), 3);
  EXPECT_EQ(KVXPolyMCurveUtil::GetIndexFromDistance(&c, 3.0), 4);
  EXPECT_EQ(KVXPolyMCurveUtil::GetIndexFromDistance(&c, 7.0), 4);
  EXPECT_EQ(KVXPolyMCurveUtil::GetIndexFromDistance(&c, -0.1), 0);
  EXPECT_DOUBLE_EQ(KVXPolyMCurveUtil::GetMinSegmentLength(&c), 0.25);
  KVXPolyMCurve single = VertexCurve({5});
  // One point makes no segment, so there is no index to give, not even for distance 0.
  EXPECT_EQ(KVXPolyMCurveUtil::GetIndexFromDistance(&single, 0.0), 0);
  EXPECT_DOUBLE_EQ(KVXPolyMCurveUtil::GetMinSegmentLength(&single), 0.0);
  EXPECT_DOUBLE_EQ(KVXPolyMCurveUtil::GetMinSegmentLength(nullptr), 0.0);
}

// Curves that pass through the same locations must hash alike, whatever the order of a bar's ends
// or the place along the bar. Equal hashes therefore do not mean equal curves: c and swapped
// differ in position.
TEST_F(CurveUtil, HashFollowsLocationsOnly) {
  KVXPolyMCurve c = VertexCurve({1, 2, 6});
  c.AppendPoint(OnBar(*_mesh, 6, 7));
  c.AppendPoint(InTriangle(*_mesh, 10));
  KVXPolyMCurve copy(c);
  EXPECT_EQ(KVXPolyMCurveUtil::Hash(&c), KVXPolyMCurveUtil::Hash(&copy));
  // The bar with its ends swapped, at another position along it.
  KVXPolyMCurve swapped = VertexCurve({1, 2, 6});
  swapped.AppendPoint(OnBar(*_mesh, 7, 6, 0.9));
  swapped.AppendPoint(InTriangle(*_mesh, 10));
  EXPECT_EQ(KVXPolyMCurveUtil::Hash(&c), KVXPolyMCurveUtil::Hash(&swapped));
  KVXPolyMCurve other = VertexCurve({1, 2, 7});
  EXPECT_NE(KVXPolyMCurveUtil::Hash(&c), KVXPolyMCurveUtil::Hash(&other));
  KVXPolyMCurve empty(_mesh.get());
  EXPECT_EQ(KVXPolyMCurveUtil::Hash(&empty), 0u);
  EXPECT_EQ(KVXPolyMCurveUtil::Hash(nullptr), 0u);
  // One vertex 1: ((0 + 1) * 1025) ^ (1025 >> 6), then the final mix.
  unsigned int h = 1025u;
  // Worked through: 1025 ^ 16 = 1041, times 9 = 9369, then 9369 ^ 4 = 9373, times 32769 =
  // 307143837. The arithmetic is unsigned, so larger values would wrap rather than overflow.
  h ^= h >> 6;
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  KVXPolyMCurve one = VertexCurve({1});
  EXPECT_EQ(KVXPolyMCurveUtil::Hash(&one), h);
}

// The smaller position stays and everything after it up to and including the larger one is
// replaced. The order of the two arguments sets the direction of the inserted curve: 5, 2 puts 8 7
// 6 in as 6 7 8.
TEST_F(CurveUtil, SpliceReplacesTheStretchBetweenTwoPositions) {
  KVXPolyMCurve c = VertexCurve({1, 2, 3, 4, 8, 12, 16});
  KVXPolyMCurve d = VertexCurve({8, 7, 6});
  // Reversed, between c's points 2 and 6; c's points 3 to 5 go.
  ASSERT_TRUE(KVXPolyMCurveUtil::Splice(&c, &d, 5, 2));
  EXPECT_EQ(Vertices(c), (std::vector<int>{1, 2, 6, 7, 8, 12, 16}));
  // In order when i < j.
  KVXPolyMCurve e = VertexCurve({1, 2, 3, 4});
  KVXPolyMCurve f = VertexCurve({6, 7});
  // Position 1 stays and positions 2 to 4 go, the last point included, so the curve now ends with
  // the inserted 6 7.
  ASSERT_TRUE(KVXPolyMCurveUtil::Splice(&e, &f, 1, 4));
  EXPECT_EQ(Vertices(e), (std::vector<int>{1, 6, 7}));
  // A result that is not regular leaves the curve as it was.
  KVXPolyMCurve far = VertexCurve({16, 15});
  // Would put vertex 16 right after vertex 1, and no triangle holds both.
  EXPECT_FALSE(KVXPolyMCurveUtil::Splice(&e, &far, 1, 2));
  EXPECT_EQ(Vertices(e), (std::vector<int>{1, 6, 7}));
  // Positions run from 1 to the number of points. The curve has three points by now, so 0 and 4
  // are both out of range.
  EXPECT_FALSE(KVXPolyMCurveUtil::Splice(&e, &f, 0, 2));
  EXPECT_FALSE(KVXPolyMCurveUtil::Splice(&e, &f, 2, 4));
  EXPECT_FALSE(KVXPolyMCurveUtil::Splice(&e, nullptr, 1, 2));
}

// Vertex 2 is at position 2 of the loop and vertex 7 at position 4. The piece takes the points
// between them in curve order; the rest goes the other way round, back over the seam, with vertex
// 1 once.
TEST_F(CurveUtil, ChopGivesBothArcsFromTheSmallerPosition) {
  KVXPolyMCurve loop = VertexCurve({1, 2, 3, 7, 6, 1});
  KVXPolyMCurve piece(_mesh.get()), rest(_mesh.get());
  // Points given in either order: both arcs run from vertex 2 to vertex 7.
  ASSERT_TRUE(KVXPolyMCurveUtil::Chop(&loop, &piece, &rest, AtVertex(*_mesh, 7), AtVertex(*_mesh, 2), 1));
  EXPECT_EQ(Vertices(piece), (std::vector<int>{2, 3, 7}));
  EXPECT_EQ(Vertices(rest), (std::vector<int>{2, 1, 6, 7}));

  // Without iBoth the rest is emptied.
  ASSERT_TRUE(KVXPolyMCurveUtil::Chop(&loop, &piece, &rest, AtVertex(*_mesh, 2), AtVertex(*_mesh, 6), 0));
  EXPECT_EQ(Vertices(piece), (std::vector<int>{2, 3, 7, 6}));
  EXPECT_EQ(rest.GetNumPoints(), 0);

  // A point inside a segment starts the piece after its position.
  KVXPolyMCurve open = VertexCurve({1, 2, 3, 4});
  const KVXPolyMPoint mid = OnBar(*_mesh, 2, 3, 0.5);
  // A point inside a segment reports the position where that segment starts, here vertex 2. The
  // piece therefore begins with the point itself and goes on with position 3.
  EXPECT_EQ(KVXPolyMCurveUtil::GetMeshPointIndex(&open, mid), 2);
  ASSERT_TRUE(KVXPolyMCurveUtil::Chop(&open, &piece, &rest, mid, AtVertex(*_mesh, 4), 0));
  ASSERT_EQ(piece.GetNumPoints(), 3);
  KVXPolyMPoint first;
  piece.GetMeshPoint(1, first);
  EXPECT_EQ(first, mid);
  // The vector counts from 0, so this is the piece's second point. The first lies on a bar and
  // would read -1.
  EXPECT_EQ(Vertices(piece)[1], 3);

  // A point off the curve cannot be found.
  EXPECT_FALSE(KVXPolyMCurveUtil::Chop(&open, &piece, &rest, AtVertex(*_mesh, 16), AtVertex(*_mesh, 4), 1));
  EXPECT_FALSE(KVXPolyMCurveUtil::Chop(&open, nullptr, &rest, AtVertex(*_mesh, 1), AtVertex(*_mesh, 4), 1));
}

// The lookup goes by distance: 0.0005 off the segment is still found, 0.01 is not. An irregular
// curve gives 0 even for its own first point.
TEST_F(CurveUtil, MeshPointIndexAndTriangles) {
  KVXPolyMCurve c = VertexCurve({1, 2, 3, 7});
  EXPECT_EQ(KVXPolyMCurveUtil::GetMeshPointIndex(&c, AtVertex(*_mesh, 3)), 3);
  EXPECT_EQ(KVXPolyMCurveUtil::GetMeshPointIndex(&c, OnBar(*_mesh, 3, 7, 0.3)), 3);
  KVXPolyMPoint near = OnBar(*_mesh, 1, 2, 0.5);
  near.SetPosition({0.5, 0.0005, 0});
  EXPECT_EQ(KVXPolyMCurveUtil::GetMeshPointIndex(&c, near), 1);
  near.SetPosition({0.5, 0.01, 0});
  EXPECT_EQ(KVXPolyMCurveUtil::GetMeshPointIndex(&c, near), 0);
  KVXPolyMCurve irregular = VertexCurve({1, 16});
  EXPECT_EQ(KVXPolyMCurveUtil::GetMeshPointIndex(&irregular, AtVertex(*_mesh, 1)), 0);

  // Touching one corner is enough. By the numbering above, triangle 9 is the first of quad (1, 1),
  // and the curve meets it only at vertex 7. Triangle 18 is (11, 16, 15), none of which is on the
  // curve.
  EXPECT_TRUE(KVXPolyMCurveUtil::HasTriangle(&c, 1));   // (1, 2, 6)
  EXPECT_TRUE(KVXPolyMCurveUtil::HasTriangle(&c, 9));   // (6, 7, 11): vertex 7
  EXPECT_FALSE(KVXPolyMCurveUtil::HasTriangle(&c, 18)); // far corner
}

// Both conditions count. The loop 6 7 11 10 is closed but runs along inner edges, and 1 2 3 4
// follows the border but does not close. Without a mesh there is no border to test against.
TEST_F(CurveUtil, HoleCurvesAreClosedBorderPaths) {
  KVXPolyMCurve border = VertexCurve({1, 2, 3, 4, 8, 12, 16, 15, 14, 13, 9, 5, 1});
  EXPECT_TRUE(KVXPolyMCurveUtil::IsHoleCurve(&border));
  KVXPolyMCurve inner = VertexCurve({6, 7, 11, 10, 6});
  EXPECT_FALSE(KVXPolyMCurveUtil::IsHoleCurve(&inner));
  KVXPolyMCurve open = VertexCurve({1, 2, 3, 4});
  EXPECT_FALSE(KVXPolyMCurveUtil::IsHoleCurve(&open));
  KVXPolyMCurve meshless = mcrvtest::MakeCurve({mcrvtest::P(1), mcrvtest::P(2), mcrvtest::P(1)});
  EXPECT_FALSE(KVXPolyMCurveUtil::IsHoleCurve(&meshless));
}

TEST_F(CurveUtil, CommonEndpoints) {
  KVXPolyMCurve a = VertexCurve({1, 2, 3});
  // Ends in the opposite order still count as common, and the points in between play no part.
  KVXPolyMCurve reversed = VertexCurve({3, 6, 1});
  KVXPolyMCurve oneEnd = VertexCurve({3, 7});
  KVXPolyMCurve none = VertexCurve({6, 7});
  KVXPolyMCurve empty(_mesh.get());
  EXPECT_TRUE(KVXPolyMCurveUtil::HasCommonEndpoints(&a, &reversed));
  EXPECT_EQ(KVXPolyMCurveUtil::GetNumCommonEndpoints(&a, &reversed), 2);
  EXPECT_FALSE(KVXPolyMCurveUtil::HasCommonEndpoints(&a, &oneEnd));
  EXPECT_EQ(KVXPolyMCurveUtil::GetNumCommonEndpoints(&a, &oneEnd), 1);
  EXPECT_EQ(KVXPolyMCurveUtil::GetNumCommonEndpoints(&a, &none), 0);
  EXPECT_EQ(KVXPolyMCurveUtil::GetNumCommonEndpoints(&a, &empty), 0);
  EXPECT_FALSE(KVXPolyMCurveUtil::HasCommonEndpoints(&a, nullptr));
}

TEST_F(CurveUtil, ListsOfCurves) {
  KVXPolyMCurve longest = VertexCurve({1, 2, 3, 4, 8});
  KVXPolyMCurve shortest = VertexCurve({6, 7});
  KVXPolyMCurve middle = VertexCurve({13, 14, 15});
  // Placed second in the list so that the queries have to step over a curve without points: it
  // must not disturb the box and adds nothing to the count 5 + 0 + 2 + 3.
  KVXPolyMCurve empty(_mesh.get());
  KVXListPtrKVXPolyMCurve list;
  for (KVXPolyMCurve* c : {&longest, &empty, &shortest, &middle}) list.Append(c);
  KVXMathBox box;
  EXPECT_TRUE(KVXPolyMCurveUtil::GetBox(list, box));
  EXPECT_EQ(box.GetMin(), KVXMathPoint(0, 0, 0));
  EXPECT_EQ(box.GetMax(), KVXMathPoint(3, 3, 0));
  EXPECT_EQ(KVXPolyMCurveUtil::GetNumPoints(list), 10);
  EXPECT_EQ(KVXPolyMCurveUtil::GetPolyMesh(list), _mesh.get());

  KVXPolyMCurveUtil::SortByLength(list);
  ASSERT_EQ(list.Size(), 4);
  // Compares addresses: sorting rearranges the pointers in the caller's list, shortest first, and
  // the curves stay where they are.
  EXPECT_EQ(list[1], &empty);
  EXPECT_EQ(list[2], &shortest);
  EXPECT_EQ(list[3], &middle);
  EXPECT_EQ(list[4], &longest);

  kvxtest::MeshPtr other = kvxtest::Grid(1);
  KVXPolyMCurve elsewhere(other.get());
  // A null entry after the first curve is passed over, while a null in first place gives no mesh,
  // as does a curve on a second mesh, even one without points.
  list.Append(nullptr);
  EXPECT_EQ(KVXPolyMCurveUtil::GetPolyMesh(list), _mesh.get());
  list.Append(&elsewhere);
  EXPECT_EQ(KVXPolyMCurveUtil::GetPolyMesh(list), nullptr);
  KVXListPtrKVXPolyMCurve nullFirst;
  nullFirst.Append(nullptr);
  nullFirst.Append(&middle);
  EXPECT_EQ(KVXPolyMCurveUtil::GetPolyMesh(nullFirst), nullptr);
  EXPECT_EQ(KVXPolyMCurveUtil::GetPolyMesh(KVXListPtrKVXPolyMCurve()), nullptr);
}

// Each pair of neighbours becomes a curve of its own on the same mesh, so n points give n - 1
// curves and inner points appear twice. A one-point curve gives one curve holding that point.
TEST_F(CurveUtil, DecomposeIntoSegments) {
  KVXPolyMCurve c = VertexCurve({1, 2, 6, 7});
  KVXListPtrKVXPolyMCurve curves;
  ASSERT_TRUE(KVXPolyMCurveUtil::Decompose(&c, curves));
  EXPECT_EQ(VerticesOf(curves), (std::vector<std::vector<int>>{{1, 2}, {2, 6}, {6, 7}}));
  EXPECT_EQ(curves[1]->GetPolyMesh(), _mesh.get());
  KVXPolyMCurve single = VertexCurve({5});
  ASSERT_TRUE(KVXPolyMCurveUtil::Decompose(&single, curves));
  // Results are added to the list: three segments from before plus one.
  EXPECT_EQ(curves.Size(), 4);
  EXPECT_EQ(Vertices(*curves[4]), std::vector<int>{5});
  KVXPolyUtil::ReleaseObjects(curves);
}

TEST_F(CurveUtil, RunsInsideATriangle) {
  // Triangle 1 is (1, 2, 6). Along its bar 1-2, then across it to bar 2-6...
  KVXPolyMCurve c(_mesh.get());
  c.AppendPoint(AtVertex(*_mesh, 1));             // 1
  c.AppendPoint(OnBar(*_mesh, 1, 2));             // 2: along the bar from 1
  c.AppendPoint(InTriangle(*_mesh, 1));           // 3: crosses
  c.AppendPoint(OnBar(*_mesh, 2, 6));             // 4: crosses (from a triangle)
  c.AppendPoint(AtVertex(*_mesh, 6));             // 5: along bar 2-6
  c.AppendPoint(OnBar(*_mesh, 1, 2, 0.8));        // 6: vertex to a bar not ending at it: crosses
  ASSERT_TRUE(c.IsRegular());
  KVXRawCollPV runs;
  ASSERT_TRUE(KVXPolyMCurveUtil::GetMeshCurveInsideTriangle(1, &c, KVXRawCollint{1, 2, 3, 4, 5, 6}, runs));
  // A run is a stretch of steps that cross the interior. Steps 1 to 2 and 4 to 5 follow a bar and
  // so separate the runs, leaving 2 3 4 and 5 6.
  EXPECT_EQ(Lists(runs), (std::vector<std::vector<int>>{{2, 3, 4}, {5, 6}}));
  KVXPolyUtil::ReleaseKVXListOfInt(runs);
  // Listed positions are translated: a subset of the points.
  ASSERT_TRUE(KVXPolyMCurveUtil::GetMeshCurveInsideTriangle(1, &c, KVXRawCollint{1, 5}, runs));
  EXPECT_TRUE(runs.Size() == 0);
  ASSERT_TRUE(KVXPolyMCurveUtil::GetMeshCurveInsideTriangle(1, &c, KVXRawCollint{2, 6}, runs));
  EXPECT_TRUE(runs.Size() == 0);  // two points of one bar
  // A point not on the triangle, or not on the curve, is refused.
  KVXPolyMCurve d = VertexCurve({1, 2, 3});
  // Vertex 3 is not a corner of triangle 1, and position 7 is past the six points of c. Neither
  // refused call leaves a run behind.
  EXPECT_FALSE(KVXPolyMCurveUtil::GetMeshCurveInsideTriangle(1, &d, KVXRawCollint{1, 2, 3}, runs));
  EXPECT_FALSE(KVXPolyMCurveUtil::GetMeshCurveInsideTriangle(1, &c, KVXRawCollint{1, 7}, runs));
  EXPECT_EQ(runs.Size(), 0);
}

}  // namespace
