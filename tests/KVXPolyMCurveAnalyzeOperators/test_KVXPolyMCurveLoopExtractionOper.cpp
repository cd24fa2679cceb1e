#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveLoopExtractionOper.h"
#include "KVXPolyMCurveSelfIntersectionOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshCurves.h"
#include "KVXTestMeshes.h"

namespace {

using Pieces = std::vector<std::vector<int>>;

// Curves through grid vertices, written as vertex numbers: the loop
// extraction sees the coincidences that the self-intersection operator finds.
class LoopExtraction : public testing::Test {
 protected:
  struct Result {
    KVXResult rc = 0;
    KVXResult resultsRc = 0;
    Pieces loops;  // as vertex numbers
    Pieces opens;
  };

  Result Extract(const std::vector<int>& iVertices) {
    KVXPolyMCurve curve(mesh.get());
    kvxtest::SetVertexCurve(curve, iVertices);
    KVXPolyMCurveSelfIntersectionOper intersections;
    EXPECT_EQ(intersections.SetMeshCurve(&curve), 0);
    intersections.Run();
    KVXPolyMCurveLoopExtractionOper op;
    op.SetParameters(curve.GetNumPoints(), &intersections.GetIntersectionMap(), curve.IsClosedLoop());
    Result r;
    r.rc = op.Run();
    if (r.rc < 0) return r;
    KVXRawCollPV loops, opens;
    r.resultsRc = op.GetResults(loops, opens);
    auto toVertices = [&](const KVXRawCollPV& iLists, Pieces& oPieces) {
      for (void* l : iLists) {
        oPieces.emplace_back();
        for (int i : *static_cast<const KVXRawCollint*>(l))
          oPieces.back().push_back(iVertices[static_cast<std::size_t>(i - 1)]);
      }
    };
    toVertices(loops, r.loops);
    toVertices(opens, r.opens);
    return r;
  }

  // Grid(4): vertex (x, y), x and y in 0..4, is number 5 y + x + 1.
  kvxtest::MeshPtr mesh = kvxtest::Grid(4);
};

struct Case {
  const char* name;
  std::vector<int> vertices;
  Pieces loops;
  Pieces opens;
};

TEST_F(LoopExtraction, SplitsWhereTheCurveRunsBackOverItself) {
  const Case cases[] = {
      // Nothing to split: nothing handed out.
      {"simple closed", {1, 2, 7, 6, 1}, {}, {}},
      {"simple open", {1, 2, 3, 8}, {}, {}},
      {"figure eight through one vertex", {7, 8, 13, 12, 7, 6, 1, 2, 7}, {}, {}},
      {"open curve crossing itself", {1, 7, 13, 12, 7, 3}, {}, {}},
      // Out to a point and straight back.
      {"closed with a spike", {1, 2, 3, 4, 3, 8, 7, 1}, {{1, 2, 3, 8, 7}}, {{3, 4}}},
      {"open with a spike", {1, 2, 3, 2, 7}, {}, {{1, 2, 3}, {2, 7}}},
      // A stretch walked out and back to reach a loop.
      {"loop on a stalk", {1, 7, 8, 13, 12, 7, 1}, {{7, 8, 13, 12}}, {{1, 7}}},
      {"two loops joined by a stalk",
       {7, 8, 13, 12, 7, 9, 10, 15, 14, 9, 7},
       {{7, 8, 13, 12}, {9, 10, 15, 14}},
       {{7, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::CountFatalErrors fatal;
    const Result r = Extract(c.vertices);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.resultsRc, 0);
    EXPECT_EQ(r.loops, c.loops);
    EXPECT_EQ(r.opens, c.opens);
    EXPECT_EQ(fatal.Count(), 0) << fatal.Last();
  }
}

// Curves that go back and forth many times: the walk may run along segments
// it has taken already, but it ends, without a fatal error, and every piece
// lists valid indices.
TEST_F(LoopExtraction, BackAndForthWalksEnd) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::vector<int> v = kvxtest::RandomGridWalk(rng, 5, 3 + static_cast<int>(rng() % 14), rng() % 2 == 0);
    SCOPED_TRACE(::testing::PrintToString(v));
    kvxtest::CountFatalErrors fatal;
    const Result r = Extract(v);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.resultsRc, 0);
    ASSERT_EQ(fatal.Count(), 0) << fatal.Last();
    for (const Pieces* pieces : {&r.loops, &r.opens})
      for (const std::vector<int>& piece : *pieces) ASSERT_GE(piece.size(), 2u);
  }
}

TEST_F(LoopExtraction, RefusesMissingInputs) {
  KVXPolyMCurveSelfIntersectionMap map;
  map.SetCurveSize(3);
  KVXPolyMCurveLoopExtractionOper op;
  KVXRawCollPV loops, opens;
  EXPECT_EQ(op.Run(), KVX_E_FAIL);  // never given parameters
  op.SetParameters(3, nullptr, false);
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  op.SetParameters(0, &map, false);
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  EXPECT_EQ(op.GetResults(loops, opens), KVX_E_FAIL);
  // One point: no segment, so neither loop nor stretch.
  op.SetParameters(1, &map, false);
  EXPECT_EQ(op.Run(), 0);
  EXPECT_EQ(op.GetResults(loops, opens), KVX_E_FAIL);
  EXPECT_EQ(loops.Size() + opens.Size(), 0);
  // A second run gives the same results, not twice as many.
  map.SetCurveSize(5);
  map.AddIntersection(2, 4);  // 1 2 3 2 5: a spike at point 2
  op.SetParameters(5, &map, false);
  EXPECT_EQ(op.Run(), 0);
  EXPECT_EQ(op.Run(), 0);
  EXPECT_EQ(op.GetResults(loops, opens), 0);
  EXPECT_EQ(loops.Size(), 0);
  ASSERT_EQ(opens.Size(), 2);
  EXPECT_EQ(*static_cast<const KVXRawCollint*>(opens[1]), KVXRawCollint({1, 2, 3}));
  EXPECT_EQ(*static_cast<const KVXRawCollint*>(opens[2]), KVXRawCollint({4, 5}));
}

}  // namespace
