/*
 * Checks how a mesh vertex is projected onto border bars near it that belong to other triangles.
 * Most tests build a small mesh, run the operator on vertex 4 and look at whether the resulting
 * point lies on a vertex or on a bar, and where. The operator answers in two forms, a list of
 * locations or a single point, and the two can describe the same place differently. The tolerance
 * decides which bars are near enough, and the caller may supply a spatial partition already filled
 * with the bars to search.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyBoundaryProjectOper.h"
#include "KVXPolyDistanceEpsilon.h"
#include "KVXTestMeshes.h"

namespace {

// Triangle 1 = (1, 2, 3) with its border bar (1, 2) from (0, 0, 0) to (1, 0, 0);
// triangle 2 = (4, 5, 6) has the query vertex 4 at iQuery, its other corners
// well away from triangle 1.
kvxtest::MeshPtr BarAndQuery(const KVXMathPoint& iQuery) {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0},
                                                     {1, 0, 0},
                                                     {0, -1, 0},
                                                     iQuery,
                                                     {iQuery.GetX() + 0.2, 1, 0},
                                                     {iQuery.GetX() - 0.2, 1, 0}},
                           {{1, 2, 3}, {4, 5, 6}});
}

// Runs the list form and copies its 1-based list into a vector, so found[0] is the first location.
// A vertex with nothing near it gives an empty vector and still has to return 0.
std::vector<KVXPolyMPoint> Locations(KVXPolyBoundaryProjectOper& oper, int v) {
  KVXListValKVXPolyMPoint list;
  EXPECT_EQ(oper.RunOnVertex(v, list), 0);
  std::vector<KVXPolyMPoint> out;
  for (int n = 1; n <= list.Size(); ++n) out.push_back(list[n]);
  return out;
}

TEST(KVXPolyBoundaryProjectOper, FootOfThePerpendicularOnABar) {
  const double h = 0.5 * KVXPolyDistanceEpsilon;
  kvxtest::MeshPtr mesh = BarAndQuery({0.5, h, 0});
  KVXPolyBoundaryProjectOper oper(mesh.get());
  const std::vector<KVXPolyMPoint> found = Locations(oper, 4);
  ASSERT_EQ(found.size(), 1u);
  int a = 0, b = 0;
  ASSERT_EQ(found[0].GetBar(a, b), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_NEAR(found[0].GetPosition().GetX(), 0.5, 1e-12);
  EXPECT_NEAR(found[0].GetPosition().GetY(), 0.0, 1e-12);

  KVXPolyMPoint single;
  ASSERT_EQ(oper.RunOnVertex(4, single), 0);
  EXPECT_TRUE(single.TopologyEqual(found[0]));
}

TEST(KVXPolyBoundaryProjectOper, NearAnEndListIsAVertexSingleIsABar) {
  const double h = 0.5 * KVXPolyDistanceEpsilon;
  // The query lies past the end (1, 0, 0) along the bar and 0.6 h above it, about 0.85 h or 0.42
  // of KVXPolyDistanceEpsilon from that end. The perpendicular foot falls outside the bar, so the
  // end is the nearest point.
  kvxtest::MeshPtr mesh = BarAndQuery({1.0 + 0.6 * h, 0.6 * h, 0});
  KVXPolyBoundaryProjectOper oper(mesh.get());
  const std::vector<KVXPolyMPoint> found = Locations(oper, 4);
  ASSERT_FALSE(found.empty());
  int v = 0;
  ASSERT_EQ(found[0].GetVertex(v), 0) << "the nearest is the end itself";
  EXPECT_EQ(v, 2);
  // Bars (4, 5) and (6, 4) are border bars too and pass through the query at distance zero; if
  // they were not left out, they would come before any real neighbour.
  for (const KVXPolyMPoint& p : found) {
    int x = 0, y = 0;
    if (p.GetBar(x, y) == 0) {
      EXPECT_TRUE(x != 4 && y != 4) << "bars of the vertex itself";
    }
  }
  KVXPolyMPoint single;
  ASSERT_EQ(oper.RunOnVertex(4, single), 0);
  int a = 0, b = 0;
  // The single form reports a bar even though the position is exactly its end. Bars (1, 2) and (2,
  // 3) both end there, so a and b are not compared.
  ASSERT_EQ(single.GetBar(a, b), 0);
  EXPECT_EQ(single.GetPosition(), KVXMathPoint(1, 0, 0));
}

TEST(KVXPolyBoundaryProjectOper, ToleranceAndBarEnds) {
  struct Case {
    const char* name;
    KVXMathPoint query;
    double tolerance;
    bool found;
  };
  const double eps = KVXPolyDistanceEpsilon;
  // The bar has length 1. From (1.005, 0.0001) its end is about 0.0050 away, more than 0.004 but
  // less than 0.006; from (1.0009, 0.003) it is about 0.0031 away, within 0.004.
  const std::vector<Case> cases = {
      {"twice the tolerance", {0.5, 2 * eps, 0}, eps, false},
      {"twice the tolerance, wider", {0.5, 2 * eps, 0}, 0.01, true},
      // Foot beyond the end by 0.005 of the length: the bar refuses unless
      // the end itself is near enough.
      {"foot past the end", {1.005, 0.0001, 0}, 0.004, false},
      {"end within the tolerance", {1.005, 0.0001, 0}, 0.006, true},
      {"foot just inside the margin", {1.0009, 0.003, 0}, 0.004, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr mesh = BarAndQuery(c.query);
    KVXPolyBoundaryProjectOper oper(mesh.get());
    oper.SetTolerance(c.tolerance);
    EXPECT_EQ(!Locations(oper, 4).empty(), c.found);
  }
}

TEST(KVXPolyBoundaryProjectOper, WithoutAMeshOrABorder) {
  KVXPolyBoundaryProjectOper none(nullptr);
  KVXListValKVXPolyMPoint list;
  KVXPolyMPoint single;
  EXPECT_EQ(none.RunOnVertex(1, list), KVX_E_FAIL);
  EXPECT_EQ(none.RunOnVertex(1, single), KVX_E_FAIL);

  // A closed mesh has no border bar, which is a success with nothing found, unlike the failure
  // without a mesh.
  kvxtest::MeshPtr closed = kvxtest::Cube();
  KVXPolyBoundaryProjectOper oper(closed.get());
  EXPECT_TRUE(Locations(oper, 1).empty());
  // The point is filled beforehand because the result code is 0 even when nothing is found: a
  // caller of the single form has to look at the point itself to tell.
  single.SetTriangle(7);
  ASSERT_EQ(oper.RunOnVertex(1, single), 0);
  int t = 0;
  EXPECT_EQ(single.GetTriangle(t), 0) << "left unchanged";
  EXPECT_EQ(t, 7);
}

TEST(KVXPolyBoundaryProjectOper, GivenPartitionAndSortedByDistance) {
  // Vertex 4 between two border bars, 0.0002 from bar (1, 2) and 0.0004 from
  // bar (7, 8).
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0},
                                                                      {1, 0, 0},
                                                                      {0, -1, 0},
                                                                      {0.5, 0.0002, 0},
                                                                      {0.7, 1, 0},
                                                                      {0.3, 1, 0},
                                                                      {1, 0.0006, 0},
                                                                      {0, 0.0006, 0},
                                                                      {0.5, 0.5, 1}},
                                            {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  KVXPolySpatialPartitionOper partition(4, 4, 4);
  partition.SetBox(KVXMathBox(KVXMathPoint(-1, -1, -1), KVXMathPoint(2, 2, 2)));
  // The two lists pair up by position into bars (7, 8) and (1, 2). The farther bar goes in first,
  // so the order expected below can come only from the distances, not from the order of insertion.
  ASSERT_TRUE(partition.AddVerticesAndBars(mesh.get(), KVXRawCollint{}, KVXRawCollint{7, 1}, KVXRawCollint{8, 2}));
  KVXPolyBoundaryProjectOper oper(mesh.get(), &partition);
  const std::vector<KVXPolyMPoint> found = Locations(oper, 4);
  ASSERT_EQ(found.size(), 2u);
  int a = 0, b = 0;
  ASSERT_EQ(found[0].GetBar(a, b), 0);
  // The bars share no vertex, so the first end alone tells them apart.
  EXPECT_EQ(a, 1);
  ASSERT_EQ(found[1].GetBar(a, b), 0);
  EXPECT_EQ(a, 7);
}

}  // namespace
