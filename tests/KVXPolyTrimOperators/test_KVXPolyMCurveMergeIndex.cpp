/*
 * Merges pieces into a curve twice, once with KVXPolyMCurve::Merge and once through a
 * KVXPolyMCurveMergeIndex, and requires both curves to stay equal. The plain merge is the
 * reference, so the vertex cases need no expected point lists. One index serves one curve through
 * all its pieces, so a result that depends on earlier merges is covered too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXTestMeshes.h"
#include "KVXTestVertexPaths.h"
#include "internal/KVXPolyMCurveMergeIndex.h"

namespace {

KVXPolyMCurve VertexCurve(KVXIPolyMesh* iMesh, const std::vector<int>& iVertices) {
  KVXPolyMCurve curve(iMesh);
  kvxtest::AppendVertexPoints(curve, iMesh, iVertices);
  return curve;
}

// Vertices count row by row, five to a row, so 3, 8, 13 lie in one column. The pieces are merged
// in the order listed, each onto the result of the one before.
struct MergeCase {
  const char* name;
  std::vector<int> start;
  std::vector<std::vector<int>> pieces;
};

// Every merge, one after the other on the same curve, must give what
// KVXPolyMCurve::Merge gives: the appended continuations as well as the
// overlaps, loops and unrelated pieces that go the general way.
TEST(KVXPolyMCurveMergeIndex, GivesWhatMergeGives) {
  kvxtest::MeshPtr grid = kvxtest::Grid(4);
  const std::vector<MergeCase> cases = {
      {"continuations", {1, 2, 3}, {{3, 4, 5}, {5, 10}, {10, 15, 20}, {20, 25}}},
      {"start seen twice on the curve", {1, 2, 3, 8, 7, 2}, {{2, 6}, {6, 11}}},
      {"closing the loop", {1, 2, 3}, {{3, 8, 7}, {7, 1}}},
      {"reversed piece", {1, 2, 3}, {{5, 4, 3}, {10, 5}}},
      {"unrelated piece", {1, 2, 3}, {{7, 8}, {3, 4}}},
      {"at the head", {1, 2, 3}, {{1, 6, 11}, {16, 11}}},
      {"head reversed", {1, 2, 3}, {{11, 6, 1}, {3, 4}}},
      {"longer overlap", {1, 2, 3, 4}, {{3, 4, 5}, {4, 5, 10}}},
      {"closed piece", {1, 2, 3, 4}, {{4, 5, 4}, {4, 9}}},
      {"one-point curve", {1}, {{1, 2}, {2, 3}}},
      {"empty curve", {}, {{1, 2}, {2, 3}}},
      {"piece ending inside", {1, 2, 3, 4}, {{4, 9, 8, 3}, {3, 13}}},
      {"piece running back", {1, 2, 3, 4}, {{4, 3, 8}, {8, 13}}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyMCurve expected = VertexCurve(grid.get(), c.start);
    KVXPolyMCurve merged = VertexCurve(grid.get(), c.start);
    KVXPolyMCurveMergeIndex index;
    for (std::size_t k = 0; k < c.pieces.size(); ++k) {
      SCOPED_TRACE(k);
      const KVXPolyMCurve piece = VertexCurve(grid.get(), c.pieces[k]);
      expected.Merge(piece);
      index.Merge(merged, piece);
      // A different point count ends the test here, since later pieces would only compare curves
      // that have already drifted apart.
      ASSERT_EQ(merged.GetNumPoints(), expected.GetNumPoints());
      EXPECT_TRUE(merged == expected);
    }
  }
}

// Bar points on one bar at different positions are different points: the
// table groups them by location and still tells them apart.
TEST(KVXPolyMCurveMergeIndex, BarPointsOfOneBarStayDistinct) {
  kvxtest::MeshPtr grid = kvxtest::Grid(4);
  KVXMathPoint a, b;
  grid->GetVertexPosition(1, a);
  grid->GetVertexPosition(2, b);
  auto barPoint = [&](double iT) {
    KVXPolyMPoint p;
    p.SetBar(1, 2);
    p.SetPosition(a + (b - a) * iT);
    return p;
  };
  KVXPolyMCurve expected(grid.get()), merged(grid.get());
  for (KVXPolyMCurve* curve : {&expected, &merged}) {
    curve->AppendPoint(barPoint(0.25));
    curve->AppendPoint(barPoint(0.5));
  }
  KVXPolyMCurveMergeIndex index;
  KVXPolyMCurve piece(grid.get());
  piece.AppendPoint(barPoint(0.5));
  piece.AppendPoint(barPoint(0.75));
  expected.Merge(piece);
  index.Merge(merged, piece);
  EXPECT_TRUE(merged == expected);
  // The points at 0.25, 0.5 and at 0.5, 0.75 share only the one at 0.5, so three remain. Matching
  // by bar alone would take all four for the same point.
  EXPECT_EQ(merged.GetNumPoints(), 3);
}

}  // namespace
