// Curves on a mesh: access, editing, tests, geometry, super-sampling, printing.
//
// Grid(2, s) has vertices 1..9 row by row (1 2 3 along y = 0, 4 5 6, 7 8 9)
// and triangles T1 (1,2,5), T2 (1,5,4), T3 (2,3,6), T4 (2,6,5), T5 (4,5,8),
// T6 (4,8,7), T7 (5,6,9), T8 (5,9,8).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "MCrvTestHelpers.h"
#include "KVXTestSelfAssign.h"

using mcrvtest::AtVertex;
using mcrvtest::InTriangle;
using mcrvtest::Locations;
using mcrvtest::MakeCurve;
using mcrvtest::OnBar;
using mcrvtest::P;
using mcrvtest::Points;

namespace {

// Neighbours in the list need not share a triangle, so this also builds curves that are not
// regular.
std::vector<KVXPolyMPoint> Vertices(const KVXIPolyMesh& iMesh, const std::vector<int>& iVertices) {
  std::vector<KVXPolyMPoint> v;
  for (int i : iVertices) v.push_back(AtVertex(iMesh, i));
  return v;
}

}  // namespace

TEST(KVXPolyMCurve, AccessAndEditing) {
  // Editing works on the points alone and needs no mesh.
  KVXPolyMCurve c(nullptr);
  KVXPolyMPoint p;
  EXPECT_FALSE(c.GetStartPoint(p));
  EXPECT_FALSE(c.GetEndPoint(p));
  EXPECT_FALSE(c.Reverse());
  c.AppendPoint(P(2));
  c.AppendPoint(P(4));
  c.PrependPoint(P(1));
  // The curve is 1, 2, 4 here, so inserting at 3 puts the new point before 4. The next call uses
  // position 5, one past the four points, which appends.
  c.InsertPoint(3, P(3));
  c.InsertPoint(5, P(5));
  ASSERT_EQ(c.GetNumPoints(), 5);
  EXPECT_EQ(Locations(c), "V1 V2 V3 V4 V5");
  ASSERT_TRUE(c.GetStartPoint(p));
  EXPECT_EQ(p, P(1));
  ASSERT_TRUE(c.GetEndPoint(p));
  EXPECT_EQ(p, P(5));
  KVXMathPoint x;
  ASSERT_TRUE(c.GetPoint(4, x));
  EXPECT_EQ(x, KVXMathPoint(4, 0, 0));
  // Replaces V2 by V7 without changing the count. Removing point 3 then takes out V3 and closes
  // the gap.
  ASSERT_TRUE(c.SetMeshPoint(2, P(7)));
  EXPECT_TRUE(c.RemovePoint(3));
  EXPECT_EQ(Locations(c), "V1 V7 V4 V5");
  EXPECT_TRUE(c.Reverse());
  EXPECT_EQ(Locations(c), "V5 V4 V7 V1");
  KVXMathSetOfPoints set;
  ASSERT_TRUE(c.GetPoints(set));
  ASSERT_EQ(set.GetNumberOfPoints(), 4);
  // The set counts from 0 while the curve counts from 1, so set point 0 is the first point of the
  // reversed curve.
  EXPECT_EQ(set.GetPoint(0), KVXMathPoint(5, 0, 0));
  EXPECT_EQ(set.GetPoint(3), KVXMathPoint(1, 0, 0));
  c.RemoveAllPoints();
  EXPECT_EQ(c.GetNumPoints(), 0);
  // An empty curve gives no points, and the refused call must leave the three points already in
  // the set.
  KVXMathSetOfPoints untouched(3);
  EXPECT_FALSE(c.GetPoints(untouched));
  EXPECT_EQ(untouched.GetNumberOfPoints(), 3);
}

TEST(KVXPolyMCurve, IndexBoundsAreAssertedWithTheirTexts) {
  KVXPolyMCurve c = MakeCurve({P(1), P(2)});
  kvxtest::CountFatalErrors errors;
  // These values are recognisable, so the checks at the end can show that refused calls didn't
  // write to their outputs.
  KVXPolyMPoint p = P(9);
  KVXMathPoint x(9, 9, 9);
  KVXMathVector n;
  EXPECT_FALSE(c.GetMeshPoint(0, p));
  EXPECT_FALSE(c.SetMeshPoint(3, P(5)));
  EXPECT_FALSE(c.GetPoint(3, x));
  EXPECT_FALSE(c.GetNextPoint(3, p));
  EXPECT_FALSE(c.GetPreviousPoint(0, p));
  // With two points, 3 is still a valid place to insert, so 4 is the first one refused. Access and
  // removal already stop at 3.
  EXPECT_FALSE(c.InsertPoint(4, P(5)));
  EXPECT_FALSE(c.RemovePoint(3));
  EXPECT_FALSE(c.GetMeshPointNormal(0, n));
  const std::string access = "AssertionFailed:iIndex >= 1 && iIndex <= GetNumPoints()";
  // One text per refused call, in call order. The first five calls share the access text, while
  // insertion, removal and the normal each have their own.
  EXPECT_EQ(errors.Texts(), (std::vector<std::string>{
                                access, access, access, access, access,
                                "AssertionFailed:1 <= iIndex && iIndex <= GetNumPoints () + 1",
                                "AssertionFailed:1 <= iIndex && iIndex <= GetNumPoints ()",
                                "AssertionFailed:index >= 1 && index <= GetNumPoints ()",
                            }));
  EXPECT_EQ(p, P(9));
  EXPECT_EQ(x, KVXMathPoint(9, 9, 9));
  EXPECT_EQ(Locations(c), "V1 V2");
}

TEST(KVXPolyMCurve, NextAndPreviousWrapOnlyOnClosedLoops) {
  // The last point lies 0.0005 from the first: close enough to close the loop, yet far enough for
  // x to tell which of the two was given.
  const KVXPolyMCurve closed = MakeCurve({P(1), P(2), P(3), P(4), P(1, 0.0005)});
  const KVXPolyMCurve open = MakeCurve({P(1), P(2), P(3), P(4), P(5)});
  ASSERT_TRUE(closed.IsClosedLoop());
  ASSERT_FALSE(open.IsClosedLoop());
  struct Case {
    const KVXPolyMCurve* curve;
    bool next;
    int index;
    bool found;
    double x;  // position of the point given
  };
  // Wrapping steps from the last point to the first and back, without skipping the one that
  // coincides. After point 5 comes point 1 at x = 1.0, not point 2.
  const Case cases[] = {
      {&closed, true, 4, true, 1.0005},  // point 5
      {&closed, true, 5, true, 1.0},     // wraps to point 1
      {&closed, false, 1, true, 1.0005}, // wraps to point 5
      {&closed, false, 3, true, 2.0},
      {&open, true, 5, false, 0},
      {&open, false, 1, false, 0},
      {&open, true, 1, true, 2.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.index) + (k.next ? " next" : " previous"));
    // Stays at x = 99 when no point is found, which shows that p is then left alone.
    KVXPolyMPoint p = P(99);
    const bool found = k.next ? k.curve->GetNextPoint(k.index, p) : k.curve->GetPreviousPoint(k.index, p);
    EXPECT_EQ(found, k.found);
    EXPECT_DOUBLE_EQ(p.GetPosition().GetX(), k.found ? k.x : 99.0);
  }
}

TEST(KVXPolyMCurve, ClosedLoops) {
  struct Case {
    std::vector<KVXPolyMPoint> points;
    bool closed;
  };
  // A loop needs at least two points whose ends are equal within the point tolerance of 0.001, so
  // an offset of 0.0009 closes it and 0.0011 does not. Two equal points are enough.
  const Case cases[] = {
      {{}, false},
      {{P(1)}, false},  // first and last are the same point, but one point is no loop
      {{P(1), P(1)}, true},
      {{P(1), P(2)}, false},
      {{P(1), P(2), P(1, 0.0009)}, true},
      {{P(1), P(2), P(1, 0.0011)}, false},
  };
  for (const Case& k : cases) EXPECT_EQ(MakeCurve(k.points).IsClosedLoop(), k.closed) << k.points.size();
}

TEST(KVXPolyMCurve, RemoveDuplicatesShrinksRunsOfEqualPoints) {
  struct Case {
    const char* what;
    std::vector<KVXPolyMPoint> before;
    std::vector<double> after;  // x of the points kept
  };
  // Only neighbours are compared, so in P P Q P the last P stays: Q stands between it and its
  // equal. The first point of a run is the one kept.
  const Case cases[] = {
      {"P P Q P", {P(1), P(1), P(2), P(1)}, {1, 2, 1}},
      {"one point", {P(1)}, {1}},
      {"all equal", {P(1), P(1, 0.0005), P(1)}, {1}},
      {"none equal", {P(1), P(2), P(3)}, {1, 2, 3}},
      // Each step is below 0.001 but the third point is 0.0014 from the first
      // kept: it is compared with the last point kept, so it stays.
      {"creeping run", {P(1), P(1, 0.0007), P(1, 0.0014)}, {1, 1.0014}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KVXPolyMCurve c = MakeCurve(k.before);
    // The result is true even when nothing had to be removed, as in the cases with one point or
    // none equal.
    EXPECT_TRUE(c.RemoveDuplicates());
    std::vector<double> xs;
    for (const KVXPolyMPoint& p : Points(c)) xs.push_back(p.GetPosition().GetX());
    EXPECT_EQ(xs, k.after);
  }
  // Equal positions on different locations are not duplicates.
  KVXPolyMPoint onBar = P(1);
  // The position is still that of P(1), but the location is now a bar instead of a vertex, so the
  // points are not equal.
  onBar.SetBar(1, 2);
  KVXPolyMCurve c = MakeCurve({P(1), onBar});
  c.RemoveDuplicates();
  EXPECT_EQ(c.GetNumPoints(), 2);
}

TEST(KVXPolyMCurve, SubCurve) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  const KVXPolyMCurve c = MakeCurve({P(1), P(2), P(3), P(4)}, grid.get());
  struct Case {
    int start, end;
    const char* result;  // "" when refused
  };
  // The first three are refused: start after end, start below 1, and end past the four points.
  // Both ends are included, so 1..1 gives a single point.
  for (const Case& k : {Case{3, 2, ""}, Case{0, 2, ""}, Case{2, 5, ""}, Case{2, 4, "V2 V3 V4"}, Case{1, 1, "V1"}}) {
    SCOPED_TRACE(std::to_string(k.start) + ".." + std::to_string(k.end));
    // Starts with V9, which must remain when the range is refused and vanish when it is accepted.
    KVXPolyMCurve sub = MakeCurve({P(9)});
    const bool ok = c.GetSubMeshCurve(k.start, k.end, sub);
    // A non-empty result text means that the call must succeed.
    EXPECT_EQ(ok, *k.result != 0);
    EXPECT_EQ(Locations(sub), ok ? k.result : "V9");
    EXPECT_EQ(sub.GetPolyMesh(), nullptr);  // the target keeps its own mesh
  }
  // Source and target are the same curve, so the points must be read before the target is emptied.
  KVXPolyMCurve self = c;
  ASSERT_TRUE(self.GetSubMeshCurve(2, 3, self));
  EXPECT_EQ(Locations(self), "V2 V3");
}

TEST(KVXPolyMCurve, VertexPathOfTheLocations) {
  struct Case {
    std::vector<KVXPolyMPoint> points;
    std::vector<int> path;
  };
  KVXPolyMPoint bar, triangle;
  bar.SetBar(1, 2);
  triangle.SetTriangle(3);
  // A point that is not at a vertex repeats the last vertex met before it, or gives 0 if there was
  // none. So V1, bar, V2, triangle gives 1, 1, 2, 2.
  const Case cases[] = {
      {{P(1), bar, P(2), triangle}, {1, 1, 2, 2}},
      {{bar, P(4)}, {0, 4}},
      {{}, {}},
  };
  for (const Case& k : cases) {
    // The 55 must be gone afterwards: the path replaces what the array held, unlike the triangle
    // list of IsRegular, which is added to.
    KVXRawCollint path{55};
    EXPECT_TRUE(MakeCurve(k.points).GetVertexPath(path));
    EXPECT_EQ(std::vector<int>(path.begin(), path.end()), k.path);
  }
}

TEST(KVXPolyMCurve, RegularCurvesAndVertexPaths) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  const KVXIPolyMesh& m = *grid;
  struct Case {
    const char* what;
    std::vector<KVXPolyMPoint> points;
    bool regular, vertexPath;
    int listed;  // triangles listed by IsRegular with a list
  };
  // One triangle is listed per pair that shares one, repeats included: the mixed curve has three
  // pairs and lists T1, T4, T4. A vertex path must be regular and have all its points at vertices,
  // which also holds for an empty curve.
  const Case cases[] = {
      {"empty", {}, true, true, 0},
      {"one point", {AtVertex(m, 9)}, true, true, 0},
      {"vertex path", Vertices(m, {1, 2, 5, 9, 8}), true, true, 4},
      {"mixed", {AtVertex(m, 1), OnBar(m, 2, 5), InTriangle(m, 4), AtVertex(m, 6)}, true, false, 3},
      {"second pair apart", Vertices(m, {1, 2, 9, 8}), false, false, 2},
      {"undefined point", {AtVertex(m, 1), KVXPolyMPoint()}, false, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const KVXPolyMCurve c = MakeCurve(k.points, grid.get());
    EXPECT_EQ(c.IsRegular(), k.regular);
    EXPECT_EQ(c.IsAVertexPath(), k.vertexPath);
    KVXRawCollint triangles{77};  // not emptied first
    // Asking for the list must not change the answer. In the curve with a pair apart, the scan
    // goes on after the failure, so triangles are listed even when the result is false.
    EXPECT_EQ(c.IsRegular(&triangles), k.regular);
    ASSERT_EQ(triangles.Size(), k.listed + 1);
    EXPECT_EQ(triangles[1], 77);
  }
  // The listed triangles hold their pairs: 1-2 and 9-8 around the missing 2-9.
  const KVXPolyMCurve apart = MakeCurve(Vertices(m, {1, 2, 9, 8}), grid.get());
  KVXRawCollint triangles;
  apart.IsRegular(&triangles);
  ASSERT_EQ(triangles.Size(), 2);
  EXPECT_EQ(triangles[1], 1);
  EXPECT_EQ(triangles[2], 8);
  // Without a mesh no pair shares a triangle.
  EXPECT_FALSE(MakeCurve(Vertices(m, {1, 2})).IsRegular());
}

TEST(KVXPolyMCurve, LengthAndBox) {
  // The points go from x = 1 to 4 and back to 2, so the length is 3 + 2 = 5, although the ends are
  // only 1 apart.
  const KVXPolyMCurve c = MakeCurve({P(1), P(4), P(2)});
  EXPECT_DOUBLE_EQ(c.GetLength(), 5.0);
  EXPECT_DOUBLE_EQ(MakeCurve({P(3)}).GetLength(), 0.0);
  // Starts away from the curve: a call that extended the box instead of replacing it would leave
  // the minimum at -5.
  KVXMathBox box(KVXMathPoint(-5, -5, -5), KVXMathPoint(-4, -4, -4));
  ASSERT_TRUE(c.GetBox(box));
  EXPECT_EQ(box.GetMin(), KVXMathPoint(1, 0, 0));
  EXPECT_EQ(box.GetMax(), KVXMathPoint(4, 0, 0));
  KVXMathBox untouched(KVXMathPoint(-5, -5, -5), KVXMathPoint(-4, -4, -4));
  EXPECT_FALSE(KVXPolyMCurve(nullptr).GetBox(untouched));
  EXPECT_EQ(untouched.GetMin(), KVXMathPoint(-5, -5, -5));
}

TEST(KVXPolyMCurve, SuperSampleInsertsPointsOnTheSharedElement) {
  // Spacing 2.5: vertices 1 (0, 0) and 2 (2.5, 0), 5 (2.5, 2.5).
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 5.0);
  const KVXIPolyMesh& m = *grid;
  struct Case {
    const char* what;
    std::vector<KVXPolyMPoint> points;
    double step;
    const char* locations;     // of the result
    // Left empty where only the locations and the upper limit on the gaps are checked.
    std::vector<double> gaps;  // distances between consecutive result points
  };
  // About 3.536, the distance from vertex 1 to vertex 5. Steps of 1.5 leave a last gap of about
  // 0.536.
  const double diagonal = 2.5 * std::sqrt(2.0);
  // New points lie at whole steps from the start of each segment, and the remainder falls in the
  // last gap. When the step divides the gap, as 1.25 does 2.5, no point is added on top of the
  // end. A new point is located on the bar that holds both ends if there is one, otherwise in
  // their shared triangle.
  const Case cases[] = {
      {"gap of 2.5 steps", Vertices(m, {1, 2}), 1.0, "V1 B(1,2) B(1,2) V2", {1, 1, 0.5}},
      {"gap of exactly 2 steps", Vertices(m, {1, 2}), 1.25, "V1 B(1,2) V2", {1.25, 1.25}},
      {"gap within the step", Vertices(m, {1, 2}), 2.5, "V1 V2", {2.5}},
      {"diagonal bar", Vertices(m, {1, 5}), 1.5, "V1 B(1,5) B(1,5) V5", {1.5, 1.5, diagonal - 3.0}},
      {"vertex to a bar it does not end", {AtVertex(m, 1), OnBar(m, 2, 5)}, 1.0, "V1 T1 T1 B(2,5)", {}},
      {"vertex to a bar it ends", {AtVertex(m, 2), OnBar(m, 2, 5)}, 0.5, "V2 B(2,5) B(2,5) B(2,5)", {}},
      {"bar to a vertex", {OnBar(m, 2, 5), AtVertex(m, 1)}, 1.0, "B(2,5) T1 T1 V1", {}},
      {"two bars of one triangle", {OnBar(m, 1, 2), OnBar(m, 2, 5)}, 1.0, "B(1,2) T1 B(2,5)", {}},
      {"one bar both ways", {OnBar(m, 1, 2, 0.1), OnBar(m, 2, 1, 0.1)}, 1.0, "B(1,2) B(1,2) B(2,1)", {}},
      {"vertex to a triangle", {AtVertex(m, 1), InTriangle(m, 1)}, 1.0, "V1 T1 T1", {}},
      {"triangle to a vertex", {InTriangle(m, 1), AtVertex(m, 5)}, 1.0, "T1 T1 V5", {}},
      {"three points", Vertices(m, {1, 2, 3}), 1.0, "V1 B(1,2) B(1,2) V2 B(2,3) B(2,3) V3", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KVXPolyMCurve c = MakeCurve(k.points, grid.get());
    // Taken first, since SuperSample changes the curve in place.
    const double length = c.GetLength();
    ASSERT_TRUE(c.SuperSample(k.step));
    EXPECT_EQ(Locations(c), k.locations);
    // The new locations must still let each pair of neighbours share a triangle.
    EXPECT_TRUE(c.IsRegular());
    EXPECT_NEAR(c.GetLength(), length, 1e-12);  // new points lie on the old segments
    const std::vector<KVXPolyMPoint> out = Points(c);
    for (std::size_t i = 1; i < out.size(); ++i) {
      const double gap = out[i - 1].GetPosition().DistanceTo(out[i].GetPosition());
      EXPECT_LE(gap, k.step + 1e-12);
      // gaps[0] is the distance between the first two points, hence the i - 1.
      if (!k.gaps.empty()) {
        EXPECT_NEAR(gap, k.gaps[i - 1], 1e-12) << i;
      }
    }
  }
}

TEST(KVXPolyMCurve, SuperSampleRefusesWithoutChangingTheCurve) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 5.0);
  const KVXIPolyMesh& m = *grid;
  struct Case {
    const char* what;
    std::vector<KVXPolyMPoint> points;
    double step;
  };
  // Vertices 1 and 9 are opposite corners and share no triangle. One point or none has no segment
  // to sample, so those curves are refused although IsRegular accepts them. Not-a-number makes
  // every ordered comparison false, so a check for step <= 0 alone would let it through. With a
  // step of 1e-300 the gap of 2.5 would need about 2.5e300 points, far beyond what an int can
  // count.
  const Case cases[] = {
      {"not regular", Vertices(m, {1, 9}), 1.0},
      {"one point", Vertices(m, {1}), 1.0},
      {"empty", {}, 1.0},
      // A step of zero or below, or not a number, would never end the insertion.
      {"zero step", Vertices(m, {1, 2}), 0.0},
      {"negative step", Vertices(m, {1, 2}), -1.0},
      {"step not a number", Vertices(m, {1, 2}), std::numeric_limits<double>::quiet_NaN()},
      // A positive step so small that the new points would not fit in a list.
      {"step far below the gap", Vertices(m, {1, 2}), 1e-300},
      {"denormal step", Vertices(m, {1, 2}), std::numeric_limits<double>::denorm_min()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KVXPolyMCurve c = MakeCurve(k.points, grid.get());
    // A full copy, so that the comparison after the refusal covers every point and not just their
    // number.
    const KVXPolyMCurve before = c;
    EXPECT_FALSE(c.SuperSample(k.step));
    EXPECT_TRUE(c == before);
  }
  // A point at an infinite distance from the next one.
  KVXPolyMPoint far = AtVertex(m, 2);
  // Only the position changes. The point is still located at vertex 2, which shares T1 with vertex
  // 1, so the infinite gap is what remains to be refused.
  far.SetPosition(KVXMathPoint(std::numeric_limits<double>::infinity(), 0, 0));
  KVXPolyMCurve c = MakeCurve({AtVertex(m, 1), far}, grid.get());
  EXPECT_FALSE(c.SuperSample(1.0));
  EXPECT_EQ(c.GetNumPoints(), 2);
}

TEST(KVXPolyMCurve, NormalAtAPoint) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  // One point for each kind of location: vertex, bar and triangle. The grid is flat and its
  // triangles run counterclockwise, so the normal points along +z at all three.
  const KVXPolyMCurve c = MakeCurve({AtVertex(*grid, 5), OnBar(*grid, 5, 9), InTriangle(*grid, 8)}, grid.get());
  for (int i = 1; i <= 3; ++i) {
    KVXMathVector n;
    ASSERT_TRUE(c.GetMeshPointNormal(i, n)) << i;
    EXPECT_NEAR(n.GetZ(), 1.0, 1e-12);
  }
  KVXMathVector n;
  // The normal comes from the mesh, so the same vertex that worked above is refused when the curve
  // has none.
  EXPECT_FALSE(MakeCurve({AtVertex(*grid, 5)}).GetMeshPointNormal(1, n));  // no mesh
}

TEST(KVXPolyMCurve, CopiesAndClassIdentity) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  const KVXPolyMCurve c = MakeCurve({P(1), P(2)}, grid.get());
  KVXPolyMCurve copy(c);
  EXPECT_EQ(copy.GetPolyMesh(), grid.get());
  EXPECT_TRUE(copy == c);
  // Has no mesh of its own. Assignment must bring the mesh along with the points, whereas
  // GetSubMeshCurve leaves the mesh of its target as it is.
  KVXPolyMCurve assigned = MakeCurve({P(7)});
  assigned = c;
  EXPECT_EQ(assigned.GetPolyMesh(), grid.get());
  EXPECT_EQ(Locations(assigned), "V1 V2");
  kvxtest::AssignToItself(assigned);
  EXPECT_EQ(Locations(assigned), "V1 V2");
  // The copies share the mesh but not the points, so c must keep its two.
  copy.AppendPoint(P(3));
  EXPECT_EQ(c.GetNumPoints(), 2);

  // Must be made with new, as the last Release deletes it. The count starts at 1, AddRef makes it
  // 2, and the two calls of Release give 1 and then 0.
  KVXPolyMCurve* heap = new KVXPolyMCurve(grid.get());
  EXPECT_STREQ(heap->IsA(), "KVXPolyMCurve");
  EXPECT_TRUE(heap->IsAKindOf("KVXPolyMCurve"));
  EXPECT_TRUE(heap->IsAKindOf("KVXBaseUnknown"));
  EXPECT_FALSE(heap->IsAKindOf("KVXPolyMPoint"));
  EXPECT_EQ(heap->GetMetaObject(), KVXPolyMCurve::MetaObject());
  EXPECT_STREQ(KVXPolyMCurve::ClassId(), "KVXPolyMCurve");
  EXPECT_EQ(KVXPolyMCurve::CreateItself(), nullptr);
  heap->AddRef();
  EXPECT_EQ(heap->Release(), 1u);
  EXPECT_EQ(heap->Release(), 0u);  // deleted: the sanitizers see a leak or a double free
}

TEST(KVXPolyMCurve, Print) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2, 2.0);
  KVXPolyMPoint bar = OnBar(*grid, 1, 2, 0.25);
  const KVXPolyMCurve c = MakeCurve({AtVertex(*grid, 1), bar, InTriangle(*grid, 1)}, grid.get());
  {
    // Each capture has its own block, so it ends before the next one starts and their texts don't
    // mix.
    kvxtest::CaptureOutput capture;
    c.Print(KVXGMQOutput::GetOut());
    // The grid spacing is 1, so a bar point at 0.25 has x = 0.25. The triangle point is the middle
    // of (0, 0), (1, 0) and (1, 1), which is (2/3, 1/3), shown with six digits.
    EXPECT_EQ(capture.Text(),
              "Poly Mesh Curve\nNumber of points: 3\nCurve is regular.\n"
              "1:(0, 0, 0); Vertex 1 \n"
              "2:(0.25, 0, 0); Bar (1, 2) \n"
              "3:(0.666667, 0.333333, 0); Triangle 1 \n"
              "End curve.\n");
  }
  {
    kvxtest::CaptureOutput capture;
    // Vertices 1 and 9 share no triangle, and the line about regularity is then left out
    // altogether.
    MakeCurve({AtVertex(*grid, 1), AtVertex(*grid, 9)}, grid.get()).Print(KVXGMQOutput::GetOut());
    EXPECT_EQ(capture.Text().find("regular"), std::string::npos);
  }
  {
    kvxtest::CaptureOutput capture;
    // Read before printing, since PrintForDebug writes with more digits and must put the stream's
    // precision back.
    const std::streamsize before = KVXGMQOutput::GetOut().precision();
    KVXPolyMPoint undefined;
    undefined.SetPosition(KVXMathPoint(0.1, 0, 0));
    EXPECT_TRUE(MakeCurve({bar, InTriangle(*grid, 1), undefined}).PrintForDebug(KVXGMQOutput::GetOut()));
    // The number of points comes first, then one line per point with its location and coordinates.
    // 20 significant digits are written, which is why 0.1 shows its binary rounding. The undefined
    // point has coordinates only, and an empty line ends the text.
    EXPECT_EQ(capture.Text(),
              "3\n"
              "bar 1 2 0.25 0 0\n"
              "triangle 1 0.66666666666666662966 0.33333333333333331483 0\n"
              "0.10000000000000000555 0 0\n"
              "\n");
    EXPECT_EQ(KVXGMQOutput::GetOut().precision(), before);
  }
}
