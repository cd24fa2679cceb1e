/*
 * Checks how bars, triangles and whole curves are cut by the plane z = 0. KVXPolyPlanarSectionUtil
 * answers for single bars and triangles, while KVXPolyMCurvePlaneSplitter divides a curve into
 * stretches in the plane and off it. Both need SetPlane before they are asked. The test shapes are
 * chosen so that the expected points can be worked out by hand, and curves are compared through
 * their x coordinates alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyPlanarSectionUtil.h"
#include "KVXPolyUtil.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

// Through the origin with normal +z, so the signed distance of a point is simply its z.
const KVXMathPlane kZ0({0, 0, 0}, KVXMathVector(0, 0, 1));

// Bar from (0, 0, z1) to (2, 0, z2). Where ok is false, vertex and x are not looked at.
struct BarCase {
  const char* name;
  double z1, z2;
  bool ok;
  int vertex;  // expected crossing vertex (0: interpolated)
  double x;    // expected x of the point
};

TEST(KVXPolyPlanarSectionUtil, BarsMeetThePlane) {
  // An end within 1e-6 of the plane counts as lying on it and is returned as a vertex; at -1e-5 it
  // is already off. In the crossing row z goes from 1 to -3, so the plane is met at 1/4 of the
  // bar, x = 2 * 1/4 = 0.5.
  const std::vector<BarCase> cases = {
      {"both ends within 1e-6: the first", 5e-7, -5e-7, true, 1, 0},
      {"second end at 1e-7", 1.0, 1e-7, true, 2, 2},
      {"first end on the plane", 0, 1, true, 1, 0},
      {"crossing", 1, -3, true, 0, 0.5},
      {"both above", 1, 2, false, 0, 0},
      {"both below", -1, -1e-5, false, 0, 0},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The third vertex only completes the triangle; its height does not matter for bar (1, 2).
    kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, c.z1}, {2, 0, c.z2}, {0, 1, 5}}, {{1, 2, 3}});
    ASSERT_TRUE(mesh);
    kvxtest::RefPtr<KVXPolyPlanarSectionUtil> util(new KVXPolyPlanarSectionUtil(mesh.get()));
    KVXMathPoint p;
    int vertex = -1;
    EXPECT_FALSE(util->IntersectBar(1, 2, p, vertex));  // no plane yet
    util->SetPlane(kZ0);
    ASSERT_EQ(util->IntersectBar(1, 2, p, vertex), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(vertex, c.vertex);
    EXPECT_NEAR(p.GetX(), c.x, 1e-12);
    if (!c.vertex) {
      EXPECT_NEAR(p.GetZ(), 0.0, 1e-12);
    }
  }
}

TEST(KVXPolyPlanarSectionUtil, TrianglesMeetThePlane) {
  // Triangle 1: vertices 2 and 3 on the plane; triangle 2: crossed through
  // two bars; triangle 3 above the plane.
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh(
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {5, 0, 1}, {6, 0, -1}, {5, 1, -1}, {9, 0, 1}, {10, 0, 1}, {9, 1, 2}},
      {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  ASSERT_TRUE(mesh);
  kvxtest::RefPtr<KVXPolyPlanarSectionUtil> util(new KVXPolyPlanarSectionUtil(mesh.get()));
  util->SetPlane(kZ0);
  KVXMathPoint p;
  int a = 0, b = 0;
  ASSERT_TRUE(util->GetTrianglePlanePoint(1, p, a, b));
  // A point on a vertex is reported as a bar with equal ends, here 2 and 2, the first of the two
  // vertices on the plane.
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 2);
  // Bars (4, 5) and (6, 4) cross; the later one in the order (a, b), (b, c),
  // (c, a) wins.
  ASSERT_TRUE(util->GetTrianglePlanePoint(2, p, a, b));
  EXPECT_EQ(a, 6);
  EXPECT_EQ(b, 4);
  // Bar (6, 4) runs from z = -1 to z = 1 and from y = 1 to y = 0, so it is met halfway.
  EXPECT_NEAR(p.GetY(), 0.5, 1e-12);
  EXPECT_FALSE(util->GetTrianglePlanePoint(3, p, a, b));
  // There is no triangle 99; the call fails like one that misses the plane.
  EXPECT_FALSE(util->GetTrianglePlanePoint(99, p, a, b));
  EXPECT_DOUBLE_EQ(util->GetSignedDistance({3, 4, -2.5}), -2.5);

  kvxtest::RefPtr<KVXPolyPlanarSectionUtil> none(new KVXPolyPlanarSectionUtil(nullptr));
  none->SetPlane(kZ0);
  EXPECT_FALSE(none->GetTrianglePlanePoint(1, p, a, b));
}

KVXPolyMPoint At(const KVXMathPoint& iP, int iVertex) {
  KVXPolyMPoint p;
  p.SetVertex(iVertex);
  p.SetPosition(iP);
  return p;
}

// Points are placed at x = 0, 1, 2, ..., so the result reads as the list of point numbers in a
// piece.
std::vector<double> Xs(const KVXPolyMCurve& iCurve) {
  std::vector<double> x;
  for (int i = 1; i <= iCurve.GetNumPoints(); ++i) {
    KVXMathPoint p;
    iCurve.GetPoint(i, p);
    x.push_back(p.GetX());
  }
  return x;
}

// Each inner list of in and off is one expected piece, given by the x values of its points.
struct SplitCase {
  const char* name;
  std::vector<double> z;  // heights of points at x = 0, 1, 2, ...
  std::vector<std::vector<double>> in, off;
};

TEST(KVXPolyMCurvePlaneSplitter, SplitsIntoInAndOffPlaneStretches) {
  // The last point in the plane belongs to both neighbouring pieces: heights 0, 0, 1, 1, 0, 0 give
  // the in-plane pieces 0-1 and 4-5 and the off-plane piece 1-2-3-4, so no segment is lost. In the
  // last row the middle point leaves only single points on either side, and these make no piece.
  const std::vector<SplitCase> cases = {
      {"wholly within 0.001", {0, 5e-4, -5e-4, 0}, {{0, 1, 2, 3}}, {}},
      {"leaves and comes back", {0, 0, 1, 1, 0, 0}, {{0, 1}, {4, 5}}, {{1, 2, 3, 4}}},
      {"ends off the plane", {0, 0, 1}, {{0, 1}}, {{1, 2}}},
      {"starts off the plane", {1, 1, 0, 0}, {{2, 3}}, {{0, 1, 2}}},
      {"wholly off", {1, 2, 3}, {}, {{0, 1, 2}}},
      {"a point at exactly the tolerance adds nothing", {0, 0.001, 0}, {}, {}},
  };
  kvxtest::MeshPtr grid = kvxtest::Grid(1);
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyMCurve curve(grid.get());
    for (std::size_t i = 0; i < c.z.size(); ++i)
      curve.AppendPoint(At({static_cast<double>(i), 0, c.z[i]}, static_cast<int>(i) + 1));
    KVXPolyMCurvePlaneSplitter splitter(grid.get());
    splitter.SetPlane(kZ0);
    KVXListPtrKVXPolyMCurve in, off;
    ASSERT_TRUE(splitter.Split(&curve, in, off));
    ASSERT_EQ(in.Size(), static_cast<int>(c.in.size()));
    ASSERT_EQ(off.Size(), static_cast<int>(c.off.size()));
    for (int i = 1; i <= in.Size(); ++i) EXPECT_EQ(Xs(*in[i]), c.in[static_cast<std::size_t>(i - 1)]);
    for (int i = 1; i <= off.Size(); ++i) EXPECT_EQ(Xs(*off[i]), c.off[static_cast<std::size_t>(i - 1)]);
    // The pieces are new curves that the caller has to release.
    KVXPolyUtil::ReleaseObjects(in);
    KVXPolyUtil::ReleaseObjects(off);
    KVXListPtrKVXPolyMCurve pieces;
    ASSERT_TRUE(splitter.GetInPlanePieces(&curve, pieces));
    // Must find as many in-plane pieces as Split did for the same curve.
    EXPECT_EQ(pieces.Size(), static_cast<int>(c.in.size()));
    KVXPolyUtil::ReleaseObjects(pieces);
  }
  KVXPolyMCurvePlaneSplitter splitter(grid.get());
  KVXListPtrKVXPolyMCurve in, off;
  EXPECT_FALSE(splitter.Split(nullptr, in, off));
  KVXPolyMCurve single(grid.get());
  single.AppendPoint(At({0, 0, 0}, 1));
  // A single point has no segment to sort: the run succeeds and yields no piece.
  EXPECT_TRUE(splitter.Split(&single, in, off));
  EXPECT_EQ(in.Size() + off.Size(), 0);
}

}  // namespace
