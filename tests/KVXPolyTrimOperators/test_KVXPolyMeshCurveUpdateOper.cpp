/*
 * Checks that KVXPolyMeshCurveUpdateOper keeps curves valid when the triangles under them are
 * split. The tests record curves with SetCurves while the mesh is still unsplit, edit the mesh
 * through SplitInThree or Bisect, which also enter each old triangle and its children in a
 * KVXPolyRefineMap, and then call Update with that map. Update rewrites the recorded curves in
 * place, so the tests read the result from their own curve objects. The last test calls
 * ConnectPoints directly, to join two points across a fan of very thin triangles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyMeshCurveUpdateOper.h"
#include "KVXPolyRefineMap.h"
#include "KVXTestMeshes.h"

namespace {

class CurveUpdate : public testing::Test {
 protected:
  void SetUp() override {
    mesh->GetTriangle(t, a, b, c);
    int n[3] = {0, 0, 0};
    mesh->GetTriangleNeighbors(t, n);
    // Tests bisect bar (a, b) and place points on both sides of it, so t must have a neighbour
    // there; the assertion ends the test otherwise.
    across = n[0];  // across (a, b)
    ASSERT_NE(across, 0);
  }
  KVXMathPoint Pos(int v) const {
    KVXMathPoint x;
    mesh->GetVertexPosition(v, x);
    return x;
  }
  KVXPolyMPoint BarPoint(int u, int v, double w) const {
    KVXPolyMPoint p;
    p.SetBar(u, v);
    p.SetPosition(Pos(u) + (Pos(v) - Pos(u)) * w);
    return p;
  }
  // wa and wb are the weights of the first and second corner, and the third gets the rest. With
  // 0.2 and 0.3 the point is 0.2 x + 0.3 y + 0.5 z. All three must be above 0 for the point to lie
  // strictly inside.
  KVXPolyMPoint Inside(int iTriangle, double wa, double wb) const {
    int x = 0, y = 0, z = 0;
    mesh->GetTriangle(iTriangle, x, y, z);
    KVXPolyMPoint p;
    p.SetTriangle(iTriangle);
    p.SetPosition(Pos(x) + (Pos(y) - Pos(x)) * wb + (Pos(z) - Pos(x)) * (1.0 - wa - wb));
    return p;
  }
  // Splits triangle iT into three around a new vertex at iP; returns the vertex.
  int SplitInThree(int iT, const KVXMathPoint& iP, KVXPolyRefineMap& ioMap) {
    int x = 0, y = 0, z = 0, m = 0, c1 = 0, c2 = 0, c3 = 0;
    mesh->GetTriangle(iT, x, y, z);
    mesh->RemoveTriangle(iT);
    mesh->AddVertex(iP, m);
    // Each child keeps one side of the parent in its original direction and ends at m, so the
    // children wind the same way as the parent.
    mesh->AddTriangle(x, y, m, c1);
    mesh->AddTriangle(y, z, m, c2);
    mesh->AddTriangle(z, x, m, c3);
    // The map is filled last because the child indices are known only once AddTriangle has
    // returned them.
    ioMap.UpdateTriangle(iT, KVXRawCollint({c1, c2, c3}));
    return m;
  }
  // Bisects the bar (u, v) and both its triangles; returns the middle vertex.
  int Bisect(int u, int v, KVXPolyRefineMap& ioMap) {
    KVXRawCollint around;
    // Collected before any change, since the loop below removes the very triangles that surround
    // the bar.
    mesh->GetTrianglesAroundBar(u, v, around);
    int m = 0;
    mesh->AddVertex(Pos(u) + (Pos(v) - Pos(u)) * 0.5, m);
    for (int i = 1; i <= around.Size(); ++i) {
      int w[3];
      mesh->GetTriangle(around[i], w[0], w[1], w[2]);
      // Finds the side of the triangle that lies on the bar, in either direction. If the bar joins
      // corners 1 and 2, k stops at 1, giving p = w[1], q = w[2] and r = w[0]. The search ends
      // only because each triangle in the list contains both u and v.
      int k = 0;
      while (!((w[k] == u || w[k] == v) && (w[(k + 1) % 3] == u || w[(k + 1) % 3] == v))) ++k;
      const int p = w[k], q = w[(k + 1) % 3], r = w[(k + 2) % 3];
      int c1 = 0, c2 = 0;
      mesh->RemoveTriangle(around[i]);
      // Putting m between p and q, with r kept last, preserves the winding in both children.
      mesh->AddTriangle(p, m, r, c1);
      mesh->AddTriangle(m, q, r, c2);
      ioMap.UpdateTriangle(around[i], KVXRawCollint({c1, c2}));
    }
    return m;
  }

  // Each test gets a fresh fixture and so its own grid, which matters because the tests split
  // triangles in it.
  kvxtest::MeshPtr mesh = kvxtest::Grid(4);
  int t = 10, a = 0, b = 0, c = 0, across = 0;
};

TEST_F(CurveUpdate, NoSplitKeepsTheCurvesAndTheRecord) {
  KVXPolyMCurve curve(mesh.get());
  curve.AppendPoint(BarPoint(a, b, 0.25));
  curve.AppendPoint(BarPoint(b, c, 0.5));
  const KVXPolyMCurve before(curve);
  KVXListPtrKVXPolyMCurve list;
  list.Append(&curve);
  KVXPolyMeshCurveUpdateOper op(nullptr);
  ASSERT_TRUE(op.SetCurves(list));
  KVXPolyRefineMap empty;
  // An empty map is a success that changes nothing, and it does not use up the record.
  EXPECT_TRUE(op.Update(&empty));
  EXPECT_TRUE(curve == before);
  // The record still serves the next edit.
  KVXPolyRefineMap map;
  const int m = Bisect(a, b, map);
  ASSERT_TRUE(op.Update(&map));
  KVXPolyMPoint p;
  // The point was a quarter of the way from a to b. The bar now ends at m, halfway, so the point
  // must lie on the half (a, m).
  curve.GetMeshPoint(1, p);
  int u = 0, v = 0;
  ASSERT_EQ(p.GetType(), KVXPoly::eBar);
  p.GetBar(u, v);
  EXPECT_TRUE((u == a && v == m) || (u == m && v == a));
  EXPECT_TRUE(curve.IsRegular());
  EXPECT_FALSE(op.Update(&map));  // nothing recorded any more
}

TEST_F(CurveUpdate, PointOnABisectedBar) {
  KVXPolyMCurve middle(mesh.get()), quarter(mesh.get());
  middle.AppendPoint(BarPoint(a, b, 0.5));
  middle.AppendPoint(Inside(t, 0.2, 0.3));
  quarter.AppendPoint(Inside(across, 0.3, 0.3));
  quarter.AppendPoint(BarPoint(b, a, 0.25));  // a quarter of the way from b
  quarter.AppendPoint(Inside(t, 0.3, 0.3));
  ASSERT_TRUE(middle.IsRegular() && quarter.IsRegular());
  KVXListPtrKVXPolyMCurve list;
  list.Append(&middle);
  list.Append(&quarter);
  KVXPolyMeshCurveUpdateOper op(nullptr);
  ASSERT_TRUE(op.SetCurves(list));
  KVXPolyRefineMap map;
  const int m = Bisect(a, b, map);
  ASSERT_TRUE(op.Update(&map));
  KVXPolyMPoint p;
  // This point sat exactly at the middle of (a, b), where m was added, so it must turn from a bar
  // point into a vertex point.
  middle.GetMeshPoint(1, p);
  int v = 0, w = 0;
  ASSERT_EQ(p.GetType(), KVXPoly::eVertex);
  p.GetVertex(v);
  EXPECT_EQ(v, m);
  ASSERT_EQ(quarter.GetNumPoints(), 3);
  // The bar was given as (b, a), so 0.25 is measured from b and the point belongs to the half (b,
  // m). The number of points stays 3, as the steps on both sides need no new crossing.
  quarter.GetMeshPoint(2, p);
  ASSERT_EQ(p.GetType(), KVXPoly::eBar);
  p.GetBar(v, w);
  EXPECT_TRUE((v == b && w == m) || (v == m && w == b)) << v << " " << w;
  for (const KVXPolyMCurve* curve : {&middle, &quarter}) EXPECT_TRUE(curve->IsRegular());
}

TEST_F(CurveUpdate, StepThroughATriangleSplitInThree) {
  // From side (a, b) to side (b, c) through t; t is split around its centroid.
  KVXPolyMCurve curve(mesh.get());
  // With a, b, c at (0, 0), (1, 0), (0, 1), the step runs from (0.3, 0) to (0.4, 0.6). At the
  // height of m, 0.333, it passes x = 0.356 while m is at 0.333. So b and m lie on opposite sides
  // of the step, and it must gain one point on bar (b, m).
  curve.AppendPoint(BarPoint(a, b, 0.3));
  curve.AppendPoint(BarPoint(b, c, 0.6));
  KVXPolyMCurve inner(mesh.get());
  const KVXMathPoint g = Pos(a) + ((Pos(b) - Pos(a)) + (Pos(c) - Pos(a))) * (1.0 / 3.0);
  KVXPolyMPoint center;
  center.SetTriangle(t);
  center.SetPosition(g);
  inner.AppendPoint(BarPoint(c, a, 0.5));
  inner.AppendPoint(center);
  KVXListPtrKVXPolyMCurve list;
  list.Append(&curve);
  list.Append(&inner);
  KVXPolyMeshCurveUpdateOper op(nullptr);
  ASSERT_TRUE(op.SetCurves(list));
  KVXPolyRefineMap map;
  // The new vertex is placed at g, exactly where the centre point of the inner curve lies.
  const int m = SplitInThree(t, g, map);
  ASSERT_TRUE(op.Update(&map));
  EXPECT_TRUE(curve.IsRegular());
  // The step crosses the new bar (b, m) between its ends.
  ASSERT_EQ(curve.GetNumPoints(), 3);
  KVXPolyMPoint p;
  curve.GetMeshPoint(2, p);
  ASSERT_EQ(p.GetType(), KVXPoly::eBar);
  int u = 0, v = 0;
  p.GetBar(u, v);
  EXPECT_TRUE((u == b && v == m) || (u == m && v == b)) << u << " " << v;
  // The point at the centroid became the new vertex.
  EXPECT_TRUE(inner.IsRegular());
  inner.GetEndPoint(p);
  ASSERT_EQ(p.GetType(), KVXPoly::eVertex);
  p.GetVertex(u);
  EXPECT_EQ(u, m);
}

TEST_F(CurveUpdate, CurvesThatAreNotRegularAreRefusedUnchanged) {
  KVXPolyMCurve regular(mesh.get()), jump(mesh.get());
  regular.AppendPoint(BarPoint(a, b, 0.3));
  regular.AppendPoint(BarPoint(b, c, 0.6));
  // Three points in separate triangles with no crossings between them. The middle one is in t, so
  // the split below does concern this curve.
  jump.AppendPoint(Inside(1, 0.3, 0.3));
  jump.AppendPoint(Inside(t, 0.3, 0.3));
  jump.AppendPoint(Inside(mesh->GetMaxTriangleIndex(), 0.3, 0.3));
  const KVXPolyMCurve before0(regular), before1(jump);
  KVXListPtrKVXPolyMCurve list;
  list.Append(&regular);
  list.Append(&jump);
  KVXPolyMeshCurveUpdateOper op(nullptr);
  ASSERT_TRUE(op.SetCurves(list));
  KVXPolyRefineMap map;
  SplitInThree(t, Pos(a) + ((Pos(b) - Pos(a)) + (Pos(c) - Pos(a))) * 0.25, map);
  EXPECT_FALSE(op.Update(&map));
  // The first curve could be updated by itself, yet it must stay as it was, because one bad curve
  // makes the whole update fail.
  EXPECT_TRUE(regular == before0);
  EXPECT_TRUE(jump == before1);
  // Bad records.
  KVXListPtrKVXPolyMCurve nullFirst;
  nullFirst.Append(nullptr);
  EXPECT_FALSE(op.SetCurves(nullFirst));
  // A record must hold curves of a single mesh; the second curve here lies on another grid.
  kvxtest::MeshPtr other = kvxtest::Grid(2);
  KVXPolyMCurve elsewhere(other.get());
  KVXListPtrKVXPolyMCurve mixed;
  mixed.Append(&regular);
  mixed.Append(&elsewhere);
  EXPECT_FALSE(op.SetCurves(mixed));
  // The refused SetCurves leaves nothing to update, so even a filled map is answered with false.
  EXPECT_FALSE(op.Update(&map));
  EXPECT_FALSE(op.Update(nullptr));
}

// A short step across a fan of thin triangles, the bars nearly along it: the
// tolerance keeps crossings of bars beyond its end, which the piece must not
// walk through and come back from.
TEST(CurveUpdateConnect, ShortStepAcrossAThinFanStopsAtItsEnd) {
  std::vector<KVXMathPoint> positions{KVXMathPoint(0, 0, 0)};
  std::vector<std::array<int, 3>> fan;
  const int bars = 20;
  // Vertex 1 is the centre, and vertices 2 to 22 stand on the line x = 1, only 2e-5 apart.
  // Triangle k of the loop below lies between bars k and k + 1.
  for (int k = 0; k <= bars; ++k) positions.emplace_back(1.0, 2e-5 * k, 0.0);
  for (int k = 0; k < bars; ++k) fan.push_back({1, k + 2, k + 3});
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh(positions, fan);
  ASSERT_TRUE(mesh);
  KVXRawCollint triangles;
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t)
    if (mesh->IsTriangle(t)) triangles.Append(t);
  // Bar k joins the centre (vertex 1) to vertex k + 2.
  auto barPoint = [&](int k, double x) {
    KVXPolyMPoint p;
    p.SetBar(1, k + 2);
    // x is also the fraction along the bar, since the bar starts at the origin and ends at x = 1.
    p.SetPosition(KVXMathPoint(x, 2e-5 * k * x, 0.0));
    return p;
  };
  KVXPolyMCurve record(mesh.get());
  record.AppendPoint(barPoint(1, 0.5));
  KVXListPtrKVXPolyMCurve list;
  list.Append(&record);
  KVXPolyMeshCurveUpdateOper op(nullptr);
  ASSERT_TRUE(op.SetCurves(list));
  for (int last : {3, 5, 9}) {
    SCOPED_TRACE(last);
    KVXPolyMCurve piece(mesh.get());
    // The step advances 3e-4 along the bars but only a few 1e-5 across them. For last = 3, y goes
    // from 1e-5 to about 3e-5, so the step crosses the bars at a very flat angle.
    ASSERT_TRUE(op.ConnectPoints(barPoint(1, 0.5), barPoint(last, 0.5003), triangles, piece, false));
    EXPECT_TRUE(piece.IsRegular());
    // One point per bar from the first to the last, in order.
    ASSERT_EQ(piece.GetNumPoints(), last);
    for (int j = 1; j <= piece.GetNumPoints(); ++j) {
      KVXPolyMPoint p;
      piece.GetMeshPoint(j, p);
      int u = 0, v = 0;
      ASSERT_EQ(p.GetType(), KVXPoly::eBar);
      p.GetBar(u, v);
      // One end of each bar is vertex 1, so the larger index names the bar. Point j must be on bar
      // j, whose outer vertex is j + 2; a walk past the end and back would break this order.
      EXPECT_EQ(std::max(u, v), j + 2) << "point " << j;
    }
  }
}

}  // namespace
