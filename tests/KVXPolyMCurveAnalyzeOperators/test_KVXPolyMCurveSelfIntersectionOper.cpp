#include <gtest/gtest.h>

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
  EXPECT_EQ(Groups({Vertex(1), Vertex(5), Vertex(9), Vertex(8), Vertex(5), Vertex(3)}), Groups_t({{2, 5}}));
  EXPECT_EQ(Groups({Vertex(4), Vertex(5), Vertex(6), Vertex(5), Vertex(2), Vertex(5), Vertex(8)}),
            Groups_t({{2, 4, 6}}));
  EXPECT_EQ(Groups({Vertex(1), Vertex(2), Vertex(5), Vertex(1)}), Groups_t({{1, 4}}));  // closed
  // A vertex and a bar point at the same position do not coincide.
  KVXPolyMPoint onBar = Vertex(5);
  onBar.SetBar(4, 6);
  EXPECT_EQ(Groups({Vertex(1), Vertex(5), Vertex(6), onBar, Vertex(7)}), Groups_t());
}

TEST_F(SelfIntersection, MapRulesAndRefusals) {
  KVXPolyMCurveSelfIntersectionMap map;
  map.SetCurveSize(6);
  EXPECT_EQ(map.AddIntersection(1, 3), 0);
  EXPECT_EQ(map.AddIntersection(2, 4), 0);
  EXPECT_EQ(map.AddIntersection(3, 5), 0);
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
  EXPECT_LT(base.Run(static_cast<KVXPolyMCurve*>(nullptr)), 0);
  EXPECT_LT(base.Run(KVXListPtrKVXPolyMCurve()), 0);
}

}  // namespace
