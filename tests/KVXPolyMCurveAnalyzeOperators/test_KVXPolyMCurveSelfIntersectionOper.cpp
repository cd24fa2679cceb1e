/*
 * Checks how the points of a curve are grouped when they coincide, on a small grid mesh. A helper
 * turns a list of points into a curve, runs the operator and reads its map back as plain vectors
 * of 1-based point positions, so the tests compare whole groupings at once. Expected groups are
 * either written by hand or built by adding pairs straight to the map class, in the order the pair
 * test meets them. The last test drives the map and the refusals without a valid curve.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveSelfIntersectionOper.h"
#include "KVXTestMeshes.h"

namespace {

class SelfIntersection : public testing::Test {
 protected:
  // Grid(2): vertices 1..9 row by row.
  KVXPolyMPoint Vertex(int v) const {
    KVXMathPoint x;
    mesh->GetVertexPosition(v, x);
    KVXPolyMPoint p;
    p.SetVertex(v);
    p.SetPosition(x);
    return p;
  }
  // Reads the map in both directions: each group lists its points, and each of those points must
  // name the same group. The operator stays in scope while the map is read, because the map is
  // held by reference.
  std::vector<std::vector<int>> Groups(const std::vector<KVXPolyMPoint>& iPoints) {
    KVXPolyMCurve curve(mesh.get());
    for (const KVXPolyMPoint& p : iPoints) curve.AppendPoint(p);
    KVXPolyMCurveSelfIntersectionOper op;
    EXPECT_EQ(op.SetMeshCurve(&curve), 0);
    EXPECT_EQ(op.Run(), 0);
    EXPECT_EQ(op.Run(), 0);  // a second run adds nothing
    const KVXPolyMCurveSelfIntersectionMap& map = op.GetIntersectionMap();
    std::vector<std::vector<int>> groups;
    for (int k = 1; k <= map.GetNumberOfIntersections(); ++k) {
      KVXRawCollint g;
      EXPECT_TRUE(map.GetIntersectionsFromIndex(k, g));
      groups.emplace_back();
      for (int i = 1; i <= g.Size(); ++i) {
        groups.back().push_back(g[i]);
        EXPECT_EQ(map.GetIntersectionIndex(g[i]), k);
      }
    }
    return groups;
  }

  kvxtest::MeshPtr mesh = kvxtest::Grid(2);
};

TEST_F(SelfIntersection, GroupsOfCoincidingPoints) {
  using Groups_t = std::vector<std::vector<int>>;
  EXPECT_EQ(Groups({Vertex(1), Vertex(1)}), Groups_t());  // two points: never tested
  // The numbers in the result are positions along the curve, not vertices: vertex 5 stands second
  // and fifth, hence {2, 5}.
  EXPECT_EQ(Groups({Vertex(1), Vertex(5), Vertex(9), Vertex(8), Vertex(5), Vertex(3)}), Groups_t({{2, 5}}));
  EXPECT_EQ(Groups({Vertex(4), Vertex(5), Vertex(6), Vertex(5), Vertex(2), Vertex(5), Vertex(8)}),
            Groups_t({{2, 4, 6}}));
  EXPECT_EQ(Groups({Vertex(1), Vertex(2), Vertex(5), Vertex(1)}), Groups_t({{1, 4}}));  // closed
  // A vertex and a bar point at the same position do not coincide.
  KVXPolyMPoint onBar = Vertex(5);
  onBar.SetBar(4, 6);
  EXPECT_EQ(Groups({Vertex(1), Vertex(5), Vertex(6), onBar, Vertex(7)}), Groups_t());
}

// The groups are those of the pair test over every i < j, i <= n - 2: random
// curves with many coincidences, bars given both ways, -0 against 0, points
// that are not a number and undefined locations.
TEST_F(SelfIntersection, GroupsAreThoseOfThePairTest) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<KVXPolyMPoint> points;
    const int n = 2 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) {
      KVXPolyMPoint p = Vertex(1 + static_cast<int>(rng() % 4));
      KVXMathPoint x = p.GetPosition();
      switch (rng() % 6) {
        case 0:
          p.SetBar(2, 3);
          break;
        case 1:
          p.SetBar(3, 2);
          break;
        case 2:
          // -0.0 == 0 holds for doubles, so this change of sign must not part two points that
          // otherwise coincide.
          x.SetX(x.GetX() == 0 ? -0.0 : x.GetX());
          break;
        case 3:
          // A NaN equals nothing, itself included, so such a point can join no group.
          if (rng() % 4 == 0) x.SetY(std::nan(""));
          break;
        case 4:
          // Several such points share position zero, so the topology comparison decides whether
          // they group.
          p = KVXPolyMPoint();
          x = KVXMathPoint(0, 0, 0);
          break;
        default:
          break;
      }
      p.SetPosition(x);
      points.push_back(p);
    }
    KVXPolyMCurveSelfIntersectionMap expected;
    expected.SetCurveSize(n);
    // For n = 3 this tests (1, 2) and (1, 3) but not (2, 3). The order of the pairs matters too,
    // since a later pair does not join two groups that already exist.
    for (int i = 1; i <= n - 2; ++i)
      for (int j = i + 1; j <= n; ++j) {
        const KVXPolyMPoint& p = points[static_cast<std::size_t>(i - 1)];
        const KVXPolyMPoint& q = points[static_cast<std::size_t>(j - 1)];
        const KVXMathPoint& a = p.GetPosition();
        const KVXMathPoint& b = q.GetPosition();
        if (p.TopologyEqual(q) && a.GetX() == b.GetX() && a.GetY() == b.GetY() && a.GetZ() == b.GetZ())
          expected.AddIntersection(i, j);
      }
    std::vector<std::vector<int>> want;
    for (int k = 1; k <= expected.GetNumberOfIntersections(); ++k) {
      KVXRawCollint g;
      expected.GetIntersectionsFromIndex(k, g);
      want.emplace_back(g.begin(), g.end());
    }
    EXPECT_EQ(Groups(points), want);
  }
}

TEST_F(SelfIntersection, MapRulesAndRefusals) {
  KVXPolyMCurveSelfIntersectionMap map;
  map.SetCurveSize(6);
  EXPECT_EQ(map.AddIntersection(1, 3), 0);
  EXPECT_EQ(map.AddIntersection(2, 4), 0);
  EXPECT_EQ(map.AddIntersection(3, 5), 0);
  // By now 3 has brought 5 into the first group, giving {1, 3, 5} and {2, 4}.
  EXPECT_EQ(map.AddIntersection(1, 4), 0);  // two groups: never merged
  EXPECT_EQ(map.AddIntersection(0, 9), 0);  // out of range: nothing
  EXPECT_EQ(map.GetNumberOfIntersections(), 2);
  KVXRawCollint g;
  EXPECT_EQ(map.GetIntersectionsFromPoint(5, g), 1);
  EXPECT_EQ(g.Size(), 3);
  EXPECT_EQ(map.GetIntersectionsFromPoint(6, g), 0);
  EXPECT_EQ(map.GetIntersectionIndex(7), 0);
  EXPECT_FALSE(map.GetIntersectionsFromIndex(3, g));
  map.Init();
  EXPECT_EQ(map.GetNumberOfIntersections(), 0);
  EXPECT_EQ(map.GetIntersectionIndex(1), 0);
  KVXPolyMCurveSelfIntersectionOper op;
  EXPECT_LT(op.SetMeshCurve(nullptr), 0);
  EXPECT_EQ(op.Run(), 0);
  KVXPolyMCurveAnalyzeOper& base = op;
  // The typed null selects the overload taking one curve; an empty list is refused as well.
  EXPECT_LT(base.Run(static_cast<KVXPolyMCurve*>(nullptr)), 0);
  EXPECT_LT(base.Run(KVXListPtrKVXPolyMCurve()), 0);
}

}  // namespace
