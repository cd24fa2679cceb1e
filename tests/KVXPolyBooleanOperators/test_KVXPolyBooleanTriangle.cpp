#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KVXBooleanTwoCubes.h"
#include "KVXPolyBars.h"
#include "KVXPolyBooleanMap.h"
#include "KVXPolyBooleanSegments1.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyBooleanTriangle.h"
#include "KVXPolyBooleanTriangleManager.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

KVXPolyMPointTopo Undefined() { return KVXPolyMPointTopo(); }

// A unit cube as operand 0, a second cube as operand 1, a segment set whose
// mesh points are given as positions, then the map and a manager on
// operand 0. Points added after Build go to both the segment set and the map.
struct Fixture : kvxtest::BooleanTwoCubes {
  // Starts the map and the manager over the points given so far.
  void Start() {
    map = std::make_unique<KVXPolyBooleanMap>(*arithmetic, &operand0, &operand1, nullptr, *segments);
    manager = std::make_unique<KVXPolyBooleanTriangleManager>(&operand0, segments.get(), map.get());
    triangle = std::make_unique<KVXPolyBooleanTriangle>(manager.get(), 1);
  }
  int Point(const KVXMathPoint& iAt) { return segments->AddPoint(Undefined(), Undefined(), iAt); }
  // A later mesh point of map point m.
  int Like(int iMeshPoint) {
    segments->AddPoint(Undefined(), Undefined(), map->GetMeshPointPosition(iMeshPoint));
    return map->AddMeshPointLike(iMeshPoint);
  }
  // The point at parameter t along bar k of the triangle.
  KVXMathPoint OnBar(int k, double t) const {
    const KVXMathPoint& a = triangle ? triangle->GetPoint(k) : corners[k];
    const KVXMathPoint& b = triangle ? triangle->GetPoint(k + 1) : corners[(k + 1) % 3];
    return {a.GetX() + t * (b.GetX() - a.GetX()), a.GetY() + t * (b.GetY() - a.GetY()),
            a.GetZ() + t * (b.GetZ() - a.GetZ())};
  }
  void ReadCorners() {
    int v[3];
    cube0->GetTriangle(1, v);
    for (int k = 0; k < 3; ++k) positions0.Get(v[k], corners[k]);
    vertices[0] = v[0];
    vertices[1] = v[1];
    vertices[2] = v[2];
  }
  std::vector<int> BarMeshPoints(int k) const {
    std::vector<int> out;
    for (int n : triangle->GetBarPoints(k)) out.push_back(triangle->GetMeshPoint(n));
    return out;
  }

  std::unique_ptr<KVXPolyBooleanMap> map;
  std::unique_ptr<KVXPolyBooleanTriangleManager> manager;
  std::unique_ptr<KVXPolyBooleanTriangle> triangle;
  KVXMathPoint corners[3];
  int vertices[3] = {0, 0, 0};
};

TEST(KVXPolyBooleanTriangle, CornersProjectionAndBarSigns) {
  Fixture f;
  f.Start();
  const KVXPolyBooleanTriangle& t = *f.triangle;
  EXPECT_EQ(f.manager->GetMeshIndex(), 0);
  EXPECT_EQ(t.GetTag(), f.cube0->GetTriangleTag(1));
  int v[3];
  f.cube0->GetTriangle(1, v);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(t.GetVertex(k), v[k]);
    EXPECT_EQ(t.GetBarIndex(v[k], v[(k + 1) % 3]), k);
    EXPECT_EQ(t.GetBarIndex(v[(k + 1) % 3], v[k]), k);
    for (int a = 0; a < 3; ++a) {
      const double d = t.GetPoint(k)[a] - t.GetPoint((k + 1) % 3)[a];
      EXPECT_EQ(t.GetBarSign(k, a), d > 0 ? 1 : (d < 0 ? -1 : 0));
    }
  }
  EXPECT_EQ(t.GetVertex(3), 0);
  EXPECT_EQ(t.GetBarIndex(v[0], v[0]), -1);
  // A cube face lies in a coordinate plane: one axis has sign 0 on every bar.
  int flat = 0;
  for (int a = 0; a < 3; ++a)
    if (t.GetBarSign(0, a) == 0 && t.GetBarSign(1, a) == 0 && t.GetBarSign(2, a) == 0) ++flat;
  EXPECT_EQ(flat, 1);
  // The projection is counter-clockwise.
  const KVXMathPoint2D &q0 = t.GetPoint2D(0), &q1 = t.GetPoint2D(1), &q2 = t.GetPoint2D(2);
  EXPECT_GT((q1.GetX() - q0.GetX()) * (q2.GetY() - q0.GetY()) - (q1.GetY() - q0.GetY()) * (q2.GetX() - q0.GetX()), 0.0);
}

TEST(KVXPolyBooleanTriangle, BarPointsOrderedAlongTheBar) {
  Fixture f;
  f.ReadCorners();
  const int far = f.Point(f.OnBar(0, 0.75));
  const int near = f.Point(f.OnBar(0, 0.25));
  const int mid = f.Point(f.OnBar(0, 0.5));
  f.Start();
  KVXPolyBooleanTriangle& t = *f.triangle;
  const int a = f.vertices[0], b = f.vertices[1];
  const int nFar = t.AddBarPoint(far, a, b);
  EXPECT_GT(nFar, 0);
  EXPECT_GT(t.AddBarPoint(near, b, a), 0);
  EXPECT_GT(t.AddBarPoint(mid, a, b), 0);
  EXPECT_EQ(f.BarMeshPoints(0), (std::vector<int>{near, mid, far}));
  // The same mesh point again: its polygon point, nothing added.
  EXPECT_EQ(t.AddBarPoint(far, a, b), nFar);
  EXPECT_EQ(t.GetNbPolygonPoints(), 3);
  // Not a bar of this triangle.
  EXPECT_EQ(t.AddBarPoint(far, a, a), 0);
  // A second mesh point of mid's map point goes just in front of it.
  const int twin = f.Like(mid);
  EXPECT_GT(t.AddBarPoint(twin, a, b), 0);
  EXPECT_EQ(f.BarMeshPoints(0), (std::vector<int>{near, twin, mid, far}));

  KVXRawCollint points;
  EXPECT_EQ(t.GetBarMeshPoints(0, points), KVX_S_OK);
  EXPECT_EQ(points.Size(), 4);
  KVXRawCollint vertices;
  t.GetBarVertices(0, vertices);
  // No bar point has a vertex yet (entry 0): one 0 between the corners.
  ASSERT_EQ(vertices.Size(), 3);
  EXPECT_EQ(vertices[1], a);
  EXPECT_EQ(vertices[2], 0);
  EXPECT_EQ(vertices[3], b);

  KVXMathBox box;
  t.GetNeighbourBox(0, f.map->GetMapIndex(mid), box);
  EXPECT_TRUE(box.IsContaining(f.OnBar(0, 0.25)));
  EXPECT_TRUE(box.IsContaining(f.OnBar(0, 0.75)));
  EXPECT_FALSE(box.IsContaining(f.OnBar(0, 0.1)));
  t.GetNeighbourBox(1, f.map->GetMapIndex(mid), box);
  EXPECT_TRUE(box.IsContaining(t.GetPoint(1)) && box.IsContaining(t.GetPoint(2)));

  EXPECT_EQ(t.FindBarPointBetween(0, near, far), twin);
  EXPECT_EQ(t.FindBarPointBetween(0, far, near), mid);
  EXPECT_EQ(t.FindBarPointBetween(0, near, twin), 0);
}

TEST(KVXPolyBooleanTriangle, InconsistentBarPointsAreReconciled) {
  // On the diagonal bar of a cube face, a second point ahead of the first on
  // one axis and behind it on the other contradicts the order along the bar:
  // it is reconciled through the map (the feasible boxes default to the box
  // of both positions, so the smaller difference goes first).
  Fixture f;
  f.ReadCorners();
  int k = -1, a1 = -1, a2 = -1;
  for (int b = 0; b < 3 && k < 0; ++b) {
    std::vector<int> axes;
    for (int a = 0; a < 3; ++a)
      if (f.corners[b][a] != f.corners[(b + 1) % 3][a]) axes.push_back(a);
    if (axes.size() == 2) {
      k = b;
      a1 = axes[0];
      a2 = axes[1];
    }
  }
  ASSERT_GE(k, 0);
  const KVXMathPoint p = f.OnBar(k, 0.5);
  KVXMathPoint q = p;
  q[a1] += 0.25 * (f.corners[(k + 1) % 3][a1] - f.corners[k][a1]);
  q[a2] -= 0.125 * (f.corners[(k + 1) % 3][a2] - f.corners[k][a2]);
  const int first = f.Point(p);
  const int second = f.Point(q);
  f.Start();
  KVXPolyBooleanTriangle& t = *f.triangle;
  const int va = t.GetVertex(k), vb = t.GetVertex((k + 1) % 3);
  ASSERT_GT(t.AddBarPoint(first, va, vb), 0);
  EXPECT_FALSE(t.AreConsistentOnBar(p, q, k));
  kvxtest::CaptureOutput out;
  EXPECT_GT(t.AddBarPoint(second, va, vb), 0);
  EXPECT_NE(out.Text().find("** Inconsistency between two bar points: "), std::string::npos);
  EXPECT_TRUE(t.AreConsistentOnBar(f.map->GetMeshPointPosition(first), f.map->GetMeshPointPosition(second), k));
  EXPECT_EQ(f.map->GetMeshPointPosition(first)[a2], q[a2]);
  EXPECT_EQ(f.BarMeshPoints(k), (std::vector<int>{first, second}));
}

TEST(KVXPolyBooleanTriangle, SegmentsListedOncePerDirection) {
  Fixture f;
  f.ReadCorners();
  const int onBar = f.Point(f.OnBar(0, 0.5));
  const int inside = f.Point({(f.corners[0][0] + f.corners[1][0] + f.corners[2][0]) / 3,
                              (f.corners[0][1] + f.corners[1][1] + f.corners[2][1]) / 3,
                              (f.corners[0][2] + f.corners[1][2] + f.corners[2][2]) / 3});
  const int corner = f.Point(f.corners[2]);
  f.Start();
  KVXPolyBooleanTriangle& t = *f.triangle;
  const int a = f.vertices[0], b = f.vertices[1];
  EXPECT_EQ(t.AddSegment(onBar, a, b, inside, 0, 0), 1);
  EXPECT_EQ(t.AddSegment(onBar, a, b, inside, 0, 0), 1);
  EXPECT_EQ(t.GetSegmentList().size(), 1u);
  EXPECT_EQ(t.AddSegment(inside, 0, 0, onBar, a, b), 1);
  EXPECT_EQ(t.AddSegment(inside, 0, 0, corner, f.vertices[2], 0), 1);
  EXPECT_EQ(t.GetSegmentList().size(), 3u);
  // The triangle point is the same polygon point in every segment.
  EXPECT_EQ(t.GetTrianglePoints().size(), 1u);
  EXPECT_EQ(t.AddTrianglePoint(inside), t.GetTrianglePoints()[0]);
  EXPECT_EQ(t.GetVertexPoints().size(), 1u);
  // An end on a bar that is not the triangle's cannot be placed.
  EXPECT_EQ(t.AddSegment(corner, f.vertices[2], 0, onBar, a, a + 100), KVX_E_FAIL);

  KVXRawCollint ends;
  t.GetSegmentEnds(inside, ends, false);
  EXPECT_EQ(ends.Size(), 3);
  KVXRawCollint at, others;
  t.GetSegmentsAt(f.map->GetMapIndex(onBar), at, others);
  ASSERT_EQ(at.Size(), 2);
  EXPECT_EQ(at[1], onBar);
  EXPECT_EQ(others[1], inside);

  t.RemoveSegment(onBar, inside);
  ends.RemoveAll();
  t.GetSegmentEnds(inside, ends, false);
  EXPECT_EQ(ends.Size(), 2);
}

TEST(KVXPolyBooleanTriangle, ReclassifiedPoints) {
  Fixture f;
  f.ReadCorners();
  const int inside = f.Point(f.OnBar(1, 0.5));
  const int onBar = f.Point(f.OnBar(0, 0.5));
  const int alone = f.Point(f.OnBar(2, 0.5));
  f.Start();
  KVXPolyBooleanTriangle& t = *f.triangle;
  t.AddTrianglePoint(inside);
  EXPECT_EQ(t.ReclassifyTrianglePointAsBarPoint(inside, f.vertices[1], f.vertices[2]), 0);
  EXPECT_EQ(f.BarMeshPoints(1), std::vector<int>{inside});
  EXPECT_EQ(t.GetTrianglePoints(), std::vector<int>{0});
  EXPECT_EQ(f.map->GetSlot(0, inside), 0);
  // No longer a triangle point.
  EXPECT_EQ(t.ReclassifyTrianglePointAsVertexPoint(inside), KVX_E_FAIL);

  t.AddBarPoint(onBar, f.vertices[0], f.vertices[1]);
  EXPECT_EQ(t.ReclassifyBarPointAsVertexPoint(onBar), 0);
  EXPECT_TRUE(f.BarMeshPoints(0).empty());
  EXPECT_EQ(t.GetVertexPoints().size(), 1u);
  kvxtest::CaptureOutput out;
  EXPECT_EQ(t.ReclassifyBarPointAsVertexPoint(alone), KVX_E_FAIL);
  EXPECT_NE(out.Text().find("** Bar-point-to-vertex-point-upate failed. **"), std::string::npos);

  t.AddTrianglePoint(alone);
  EXPECT_EQ(t.ReclassifyTrianglePointAsVertexPoint(alone), 0);
  EXPECT_EQ(t.GetVertexPoints().size(), 2u);
}

TEST(KVXPolyBooleanTriangle, CornerFoldAndSegmentOverABarPoint) {
  // A segment from a point of bar 0 to a point of bar 0 with a third point
  // between them on the bar runs over that point.
  Fixture f;
  f.ReadCorners();
  const int p = f.Point(f.OnBar(0, 0.25));
  const int c = f.Point(f.OnBar(0, 0.5));
  const int q = f.Point(f.OnBar(0, 0.75));
  f.Start();
  KVXPolyBooleanTriangle& t = *f.triangle;
  const int a = f.vertices[0], b = f.vertices[1];
  f.segments->SetBar(0, p, a, b);
  f.segments->SetBar(0, c, a, b);
  f.segments->SetBar(0, q, a, b);
  t.AddBarPoint(c, a, b);
  ASSERT_EQ(t.AddSegment(p, a, b, q, a, b), 1);
  int x = 0, y = 0, z = 0;
  ASSERT_TRUE(t.FindSegmentOverBarPoint(x, y, z));
  EXPECT_EQ(x, p);
  EXPECT_EQ(y, q);
  EXPECT_EQ(z, c);

  // No bar point at a corner's other vertex and no shared map point: no fold.
  int start = -1, end = -1;
  EXPECT_FALSE(t.GetCornerFold(1, start, end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, static_cast<int>(t.GetBarPoints(0).size()) + 1);
  // A point of bar 1 at the map point of one on bar 0 folds corner 1.
  f.segments->AddPoint(Undefined(), Undefined(), f.map->GetMeshPointPosition(q));
  const int qTwin = f.map->AddMeshPointLike(q);
  t.AddBarPoint(qTwin, f.vertices[1], f.vertices[2]);
  EXPECT_TRUE(t.GetCornerFold(1, start, end));
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 3);
}

}  // namespace
