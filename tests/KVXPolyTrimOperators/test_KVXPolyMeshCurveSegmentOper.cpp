/*
 * Checks how KVXPolyMeshCurveSegmentOper cuts a curve on a mesh into runs of consecutive point
 * indices, one set of runs per triangle. The fixture picks triangle t of a grid and its neighbour
 * across side (a, b), and builds curve points on bars, on vertices or inside triangles. Each test
 * passes a triangle list and a curve to Run, which must succeed before GetSegments can answer for
 * a listed triangle. A point on a shared bar or vertex counts for the listed triangles that touch
 * it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyMeshCurveSegmentOper.h"
#include "KVXTestMeshes.h"

namespace {

class GridCurve : public testing::Test {
 protected:
  void SetUp() override {
    mesh->GetTriangle(t, a, b, c);
    // The zeros stand if no neighbour is written, so the assertion below stops the test before its
    // body runs with an unusable neighbour.
    int n[3] = {0, 0, 0};
    mesh->GetTriangleNeighbors(t, n);
    across = n[0];  // the triangle across side (a, b)
    ASSERT_NE(across, 0);
  }

  // w is the fraction of the way from u to v, so swapping u and v with the same w gives another
  // point unless w is 0.5.
  KVXPolyMPoint BarPoint(int u, int v, double w) const {
    KVXMathPoint x, y;
    mesh->GetVertexPosition(u, x);
    mesh->GetVertexPosition(v, y);
    KVXPolyMPoint p;
    p.SetBar(u, v);
    p.SetPosition(x + (y - x) * w);
    return p;
  }
  KVXPolyMPoint VertexPoint(int v) const {
    KVXMathPoint x;
    mesh->GetVertexPosition(v, x);
    KVXPolyMPoint p;
    p.SetVertex(v);
    p.SetPosition(x);
    return p;
  }
  KVXPolyMPoint Inside(int iTriangle) const {
    KVXMathPoint corners[3];
    mesh->GetTrianglePositions(iTriangle, corners);
    KVXPolyMPoint p;
    p.SetTriangle(iTriangle);
    // Adding a third of both edge vectors to the first corner gives the centroid, which lies off
    // every side.
    p.SetPosition(corners[0] + ((corners[1] - corners[0]) + (corners[2] - corners[0])) * (1.0 / 3.0));
    return p;
  }

  // The segments of triangle iTriangle, as index lists; deletes the runs.
  std::vector<std::vector<int>> Segments(const KVXPolyMeshCurveSegmentOper& iOp, int iTriangle, bool& oOk) const {
    KVXRawCollPV list;
    oOk = iOp.GetSegments(iTriangle, list);
    std::vector<std::vector<int>> out;
    for (int i = 1; i <= list.Size(); ++i) {
      // The list holds untyped pointers to runs that the caller owns, so each is copied out and
      // then deleted here.
      const KVXRawCollint* run = static_cast<KVXRawCollint*>(list[i]);
      out.emplace_back();
      for (int k = 1; k <= run->Size(); ++k) out.back().push_back((*run)[k]);
      delete run;
    }
    return out;
  }

  kvxtest::MeshPtr mesh = kvxtest::Grid(4);
  int t = 10, a = 0, b = 0, c = 0, across = 0;
};

TEST_F(GridCurve, CrossingLeavingAndComingBack) {
  // Into t across (a, b), out across (b, c); then a closed curve that leaves
  // t into its neighbour across (a, b) and comes back.
  KVXPolyMCurve crossing(mesh.get());
  crossing.AppendPoint(BarPoint(a, b, 0.5));
  crossing.AppendPoint(Inside(t));
  crossing.AppendPoint(BarPoint(b, c, 0.5));
  ASSERT_TRUE(crossing.IsRegular());
  KVXRawCollint listed;
  listed.Append(t);
  listed.Append(across);
  KVXPolyMeshCurveSegmentOper op(mesh.get());
  ASSERT_TRUE(op.Run(listed, &crossing));
  bool ok = false;
  // All three points touch t, two on its sides and one inside, so they form a single run. The
  // neighbour touches only point 1, on the shared bar.
  EXPECT_EQ(Segments(op, t, ok), std::vector<std::vector<int>>({{1, 2, 3}}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(Segments(op, across, ok), std::vector<std::vector<int>>({{1}}));

  KVXPolyMCurve loop(mesh.get());
  loop.AppendPoint(Inside(t));
  loop.AppendPoint(BarPoint(a, b, 0.3));
  loop.AppendPoint(Inside(across));
  loop.AppendPoint(BarPoint(a, b, 0.7));
  loop.AppendPoint(Inside(t));
  ASSERT_TRUE(loop.IsRegular());
  // The same operator runs again, and its answers must now describe the loop and no longer the
  // first curve.
  ASSERT_TRUE(op.Run(listed, &loop));
  // Point 3 lies inside the neighbour and breaks the run in t, giving {1, 2} and {4, 5}. Points 2
  // and 4 are on the shared bar, so they also belong to the neighbour's run {2, 3, 4}.
  EXPECT_EQ(Segments(op, t, ok), std::vector<std::vector<int>>({{1, 2}, {4, 5}}));
  EXPECT_EQ(Segments(op, across, ok), std::vector<std::vector<int>>({{2, 3, 4}}));
}

TEST_F(GridCurve, VertexOfATriangleNotEntered) {
  KVXPolyMCurve curve(mesh.get());
  curve.AppendPoint(BarPoint(a, b, 0.5));
  curve.AppendPoint(VertexPoint(c));
  ASSERT_TRUE(curve.IsRegular());
  KVXRawCollint around;
  mesh->GetTrianglesAroundVertex(c, around);
  KVXPolyMeshCurveSegmentOper op(mesh.get());
  ASSERT_TRUE(op.Run(around, &curve));
  for (int k = 1; k <= around.Size(); ++k) {
    SCOPED_TRACE(around[k]);
    bool ok = false;
    const std::vector<std::vector<int>> segments = Segments(op, around[k], ok);
    EXPECT_TRUE(ok);
    // The step from side (a, b) to c crosses t alone. The other triangles around c touch the curve
    // at its last point only, so their run is that single index.
    if (around[k] == t)
      EXPECT_EQ(segments, std::vector<std::vector<int>>({{1, 2}}));
    else
      EXPECT_EQ(segments, std::vector<std::vector<int>>({{2}}));
  }
}

TEST_F(GridCurve, RefusedInputsAndUnlistedTriangles) {
  KVXPolyMeshCurveSegmentOper op(mesh.get());
  KVXRawCollPV list;
  EXPECT_FALSE(op.GetSegments(t, list));  // no table yet
  KVXRawCollint listed;
  listed.Append(t);
  EXPECT_FALSE(op.Run(listed, nullptr));
  // The two points lie in triangles far apart with nothing joining them, so the curve is not
  // regular and Run refuses it.
  KVXPolyMCurve jump(mesh.get());
  jump.AppendPoint(Inside(1));
  jump.AppendPoint(Inside(mesh->GetMaxTriangleIndex()));
  EXPECT_FALSE(op.Run(listed, &jump));
  KVXPolyMCurve curve(mesh.get());
  curve.AppendPoint(Inside(t));
  ASSERT_TRUE(op.Run(listed, &curve));
  // The neighbour exists in the mesh but was not in the list given to Run, so it has no segments
  // to return.
  EXPECT_FALSE(op.GetSegments(across, list));
  bool ok = false;
  EXPECT_TRUE(Segments(op, t, ok) == std::vector<std::vector<int>>({{1}}));
  EXPECT_TRUE(ok);
  // The same list went into both refused GetSegments calls, and neither may leave a run in it.
  EXPECT_EQ(list.Size(), 0);
}

}  // namespace
