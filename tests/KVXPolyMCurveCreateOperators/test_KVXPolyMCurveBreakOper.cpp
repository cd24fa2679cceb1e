/*
 * Checks the splitting of curves at sharp turns, both for mesh curves and for plain lists of
 * vertex indices. The mesh geometry sets the turn angle, while the operator's threshold is a
 * cosine, so a sharper turn means a smaller value. The tests build input paths, run the operator
 * and compare the vertex numbers of the pieces in order; neighbouring pieces of a cut curve share
 * the vertex at the cut.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CreateTestHelpers.h"
#include "KVXListOfInt.h"
#include "KVXPolyMCurveBreakOper.h"
#include "KVXTestMeshes.h"

namespace {

using createtest::AllVertices;
using createtest::OwnedCurves;
using createtest::Path;
using Pieces = std::vector<std::vector<int>>;

constexpr double kRightAngle = 1.5707963267948966;

// Three vertices 1, 2, 3 making a turn of iTurnDegrees at vertex 2.
kvxtest::MeshPtr Turn(double iTurnDegrees) {
  const double a = iTurnDegrees * 3.14159265358979323846 / 180.0;
  // The first segment runs along x and the second leaves at the given angle from that direction,
  // so 0 means straight on and 180 straight back.
  return kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1 + std::cos(a), std::sin(a), 0}}, {{1, 2, 3}});
}

TEST(KVXPolyMCurveBreakOper, DefaultThresholdIsTheCosineOfNinetyRadians) {
  KVXPolyMCurveBreakOper op;
  // This cosine belongs to about 116.6 degrees, which is why the cases below keep a turn of 116
  // whole and cut one of 117.
  EXPECT_NEAR(op.GetThreshold(), -0.4480736161291701, 1e-15);
  // Zero and negative angles are ignored and leave the threshold as it was.
  op.SetTolerance(0);
  op.SetTolerance(-1);
  EXPECT_NEAR(op.GetThreshold(), -0.4480736161291701, 1e-15);
  op.SetTolerance(kRightAngle);
  EXPECT_NEAR(op.GetThreshold(), 6.1e-17, 1e-17);
}

struct TurnCase {
  const char* name;
  double turn;   // degrees
  double angle;  // SetTolerance argument, 0 for the default
  Pieces expected;
};

TEST(KVXPolyMCurveBreakOper, TurnsBreakBySharpness) {
  const std::vector<TurnCase> cases = {
      {"right angle, default", 90, 0, {{1, 2, 3}}},
      {"116 degrees, default", 116, 0, {{1, 2, 3}}},
      {"117 degrees, default", 117, 0, {{1, 2}, {2, 3}}},
      {"120 degrees, default", 120, 0, {{1, 2}, {2, 3}}},
      {"right angle, threshold a right angle", 90, kRightAngle, {{1, 2}, {2, 3}}},
      {"45 degrees, threshold a right angle", 45, kRightAngle, {{1, 2, 3}}},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr mesh = Turn(c.turn);
    KVXPolyMCurveBreakOper op;
    if (c.angle > 0) op.SetTolerance(c.angle);
    OwnedCurves in{Path(mesh.get(), {1, 2, 3})}, out;
    ASSERT_EQ(op.Run(in, out), 0);
    EXPECT_EQ(AllVertices(out), c.expected);
  }
}

TEST(KVXPolyMCurveBreakOper, ClosedSquareBreaksAtItsFourCorners) {
  // Grid(2): the border 1 2 3 6 9 8 7 4 with corners 1, 3, 9, 7; the loop
  // closes at corner 1.
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  const std::vector<int> loop = {1, 2, 3, 6, 9, 8, 7, 4, 1};
  {
    KVXPolyMCurveBreakOper op;
    OwnedCurves in{Path(grid.get(), loop)}, out;
    ASSERT_EQ(op.Run(in, out), 0);
    EXPECT_EQ(AllVertices(out), Pieces{loop});
  }
  KVXPolyMCurveBreakOper op;
  op.SetTolerance(kRightAngle);
  OwnedCurves in{Path(grid.get(), loop)}, out;
  ASSERT_EQ(op.Run(in, out), 0);
  // The first cut after the start is at 3, so the piece from there leads. The closing corner 1 is
  // cut too, which leaves {1, 2, 3} as a piece of its own at the end instead of a continuation of
  // {7, 4, 1}.
  EXPECT_EQ(AllVertices(out), (Pieces{{3, 6, 9}, {9, 8, 7}, {7, 4, 1}, {1, 2, 3}}));
}

TEST(KVXPolyMCurveBreakOper, ShortCurvesAndNullsAreCopiedOrSkipped) {
  kvxtest::MeshPtr mesh = Turn(170);
  KVXPolyMCurveBreakOper op;
  OwnedCurves in{Path(mesh.get(), {1, 2}), nullptr, Path(mesh.get(), {3})}, out;
  out.Append(nullptr);  // the output is appended to, never emptied
  ASSERT_EQ(op.Run(in, out), 0);
  EXPECT_EQ(AllVertices(out), (Pieces{{}, {1, 2}, {3}}));
  // Even a curve too short to have a turn comes out as a new object.
  EXPECT_NE(out[2], in[1]);
  OwnedCurves none, nothing;
  EXPECT_EQ(op.Run(none, nothing), 0);
  EXPECT_EQ(nothing.Size(), 0);
}

TEST(KVXPolyMCurveBreakOper, VertexPathsOfIndices) {
  kvxtest::MeshPtr mesh = Turn(120);
  struct Case {
    const char* name;
    KVXIPolyMesh* mesh;
    std::vector<int> path;
    Pieces expected;
  };
  const std::vector<Case> cases = {
      {"sharp turn", mesh.get(), {1, 2, 3}, {{1, 2}, {2, 3}}},
      {"no mesh: zero positions never break", nullptr, {1, 2, 3}, {{1, 2, 3}}},
      {"an index that is no vertex", mesh.get(), {1, 2, 7}, {{1, 2, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyMCurveBreakOper op(c.mesh);
    KVXListOfInt path;
    for (int v : c.path) path.Append(v);
    KVXListPtrKVXListOfInt in, out;
    in.Append(&path);
    in.Append(nullptr);
    ASSERT_EQ(op.RunTest(in, out), 0);
    Pieces got;
    for (int i = 1; i <= out.Size(); ++i) {
      auto* piece = static_cast<KVXListOfInt*>(out[i]);
      got.emplace_back(piece->begin(), piece->end());
      // The pieces are separate lists that the caller deletes; the input holds the address of a
      // local list, which is not deleted.
      delete piece;
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(KVXPolyMCurveBreakOper, BaseRunIsRefused) {
  KVXPolyMCurveBreakOper op;
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
}

}  // namespace
