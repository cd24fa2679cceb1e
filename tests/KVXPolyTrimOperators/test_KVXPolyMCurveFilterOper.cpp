#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveFilterOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"

namespace {

// A located point from a compact code: {1, v}, {2, a, b}, {3, t}.
struct Loc {
  int type, a, b;
};

KVXPolyMCurve MakeCurve(KVXIPolyMesh* iMesh, const std::vector<Loc>& iPoints) {
  KVXPolyMCurve c(iMesh);
  double x = 0;
  for (const Loc& l : iPoints) {
    KVXPolyMPoint p;
    if (l.type == 1) p.SetVertex(l.a);
    if (l.type == 2) p.SetBar(l.a, l.b);
    if (l.type == 3) p.SetTriangle(l.a);
    p.SetPosition({x, 0, 0});
    x += 1;
    c.AppendPoint(p);
  }
  return c;
}

std::vector<double> Positions(const KVXPolyMCurve& iCurve) {
  std::vector<double> x;
  for (int i = 1; i <= iCurve.GetNumPoints(); ++i) {
    KVXMathPoint p;
    iCurve.GetPoint(i, p);
    x.push_back(p.GetX());
  }
  return x;
}

TEST(KVXPolyMCurveFilterOper, RedundantPointsGo) {
  // Grid(2): vertices 1..9 row by row; the points are told apart by their x
  // position, which is their place in the input.
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  ASSERT_TRUE(grid);
  int t1v[3];
  grid->GetTriangle(1, t1v);
  struct Case {
    const char* name;
    std::vector<Loc> points;
    std::vector<double> kept;
  };
  const std::vector<Case> cases = {
      {"one point", {{1, 1, 0}}, {0}},
      {"two points on one bar", {{2, 1, 2}, {2, 1, 2}}, {0, 1}},
      {"several points on one bar", {{2, 1, 2}, {2, 2, 1}, {2, 1, 2}, {1, 2, 0}, {2, 1, 2}}, {0, 4}},
      {"vertex, bar point through it, same vertex", {{1, 5, 0}, {2, 5, 6}, {1, 5, 0}}, {0, 2}},
      {"vertex, bar point not through it, same vertex", {{1, 5, 0}, {2, 2, 3}, {1, 5, 0}}, {0, 1, 2}},
      {"vertex, bar point, other vertex", {{1, 5, 0}, {2, 5, 6}, {1, 6, 0}}, {0, 1, 2}},
      {"triangle point between bar points of its triangle",
       {{2, t1v[0], t1v[1]}, {3, 1, 0}, {2, t1v[1], t1v[2]}},
       {0, 2}},
      {"triangle point between bar points of other triangles", {{2, 1, 2}, {3, 8, 0}, {2, 8, 9}}, {0, 1, 2}},
      {"bar point, vertex off the bar, bar point", {{2, 1, 2}, {1, 5, 0}, {2, 1, 2}}, {0, 1, 2}},
  };
  KVXPolyMCurveFilterOper filter(grid.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyMCurve curve = MakeCurve(grid.get(), c.points);
    ASSERT_TRUE(filter.Run(&curve));
    EXPECT_EQ(Positions(curve), c.kept);
  }
}

// Removing a point makes its neighbours adjacent: the new triple is tested
// again, so a chain collapses back to the first point that starts it.
TEST(KVXPolyMCurveFilterOper, RemovalExposesEarlierTriples) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  KVXPolyMCurveFilterOper filter(grid.get());
  // b, b, v(end of b), b, b: all inner points lie on bar (1, 2).
  KVXPolyMCurve curve = MakeCurve(grid.get(), {{1, 4, 0}, {2, 1, 2}, {2, 1, 2}, {1, 1, 0}, {2, 2, 1}, {2, 1, 2},
                                                {1, 4, 0}});
  ASSERT_TRUE(filter.Run(&curve));
  EXPECT_EQ(Positions(curve), (std::vector<double>{0, 1, 5, 6}));
}

TEST(KVXPolyMCurveFilterOper, NullCurveOrMeshAnswersFalse) {
  kvxtest::MeshPtr grid = kvxtest::Grid(1);
  KVXPolyMCurveFilterOper filter(grid.get());
  EXPECT_FALSE(filter.Run(nullptr));
  kvxtest::CountFatalErrors errors;
  KVXPolyMCurveFilterOper none(nullptr);
  KVXPolyMCurve curve = MakeCurve(grid.get(), {{2, 1, 2}, {2, 1, 2}, {2, 1, 2}});
  EXPECT_FALSE(none.Run(&curve));
  EXPECT_EQ(curve.GetNumPoints(), 3);
  EXPECT_EQ(errors.Texts().size(), 1u);
  EXPECT_STREQ(KVXPolyMCurveFilterOper::ClassMetaObject()->GetName(), "KVXPolyMCurveFilterOper");
}

}  // namespace
