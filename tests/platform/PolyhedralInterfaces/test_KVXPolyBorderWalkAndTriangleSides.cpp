// The border walk of the topology utility and the side lengths and corner
// cosines of the triangle helpers.
//
// Grid(2): vertices 1..9 row by row; its border runs 1 2 3 6 9 8 7 4 with the
// triangles' orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "KVXPolyTopoUtil.h"
#include "KVXPolyTriangleUtil.h"
#include "KVXTestMeshes.h"

namespace {

std::vector<int> WalkBorder(const KVXPolyTopoUtil& iTopo, int iFrom, int iTo, int iMaxSteps = 100) {
  std::vector<int> walk = {iFrom, iTo};
  int previous = iFrom, current = iTo;
  while (static_cast<int>(walk.size()) < iMaxSteps) {
    const int next = iTopo.GetNextHoleVertex(current, previous);
    if (next == 0 || next == iFrom) break;
    walk.push_back(next);
    previous = current;
    current = next;
  }
  return walk;
}

TEST(KVXPolyTopoUtilBorderWalk, WalksTheBorderBothWays) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(2);
  KVXPolyTopoUtil topo(mesh.get());
  EXPECT_EQ(WalkBorder(topo, 1, 2), (std::vector<int>{1, 2, 3, 6, 9, 8, 7, 4}));
  EXPECT_EQ(WalkBorder(topo, 2, 1), (std::vector<int>{2, 1, 4, 7, 8, 9, 6, 3}));
  int next = -1;
  EXPECT_EQ(topo.GetNextHoleVertex(3, 2, next), KVX_S_OK);
  EXPECT_EQ(next, 6);
  // An interior vertex has no border bar; a number that is no vertex neither.
  EXPECT_EQ(topo.GetNextHoleVertex(5, 2, next), KVX_E_FAIL);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(topo.GetNextHoleVertex(42, 1), 0);
  KVXPolyTopoUtil none(nullptr);
  EXPECT_EQ(none.GetNextHoleVertex(1, 2), 0);
}

TEST(KVXPolyTopoUtilBorderWalk, HoleLoopsCloseOnThemselves) {
  kvxtest::MeshPtr mesh = kvxtest::SphereWithHoles(2, 3);
  ASSERT_TRUE(mesh);
  KVXPolyTopoUtil topo(mesh.get());
  int loops = 0;
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    KVXRawCollint around;
    mesh->GetVerticesAroundVertex(v, around);
    for (int w : around) {
      if (w < v || !mesh->IsBoundaryBar(v, w)) continue;
      const std::vector<int> walk = WalkBorder(topo, v, w);
      ASSERT_EQ(walk.size(), 3u);  // each hole is one removed triangle
      EXPECT_EQ(topo.GetNextHoleVertex(walk[2], walk[1]), v);
      ++loops;
    }
  }
  EXPECT_EQ(loops, 9);  // from each of the three bars of the three holes
}

// Two triangles touching at vertex 1 only: (1, 2, 3) and (1, 4, 5). Coming to
// 1 along the border of either, the walk goes on in the same sense: out of 1
// along a triangle's orientation, never back against it.
TEST(KVXPolyTopoUtilBorderWalk, KeepsItsSenseWhereBordersTouch) {
  kvxtest::MeshPtr mesh =
      kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {{1, 2, 3}, {1, 4, 5}});
  KVXPolyTopoUtil topo(mesh.get());
  for (int from : {3, 5}) {
    SCOPED_TRACE(from);
    const int next = topo.GetNextHoleVertex(1, from);  // from -> 1 runs with the orientation
    EXPECT_TRUE(next == 2 || next == 4) << next;
  }
  for (int from : {2, 4}) {
    SCOPED_TRACE(from);
    const int next = topo.GetNextHoleVertex(1, from);  // against it
    EXPECT_TRUE(next == 3 || next == 5) << next;
  }
}

TEST(KVXPolyTriangleUtilSides, LengthsAndCosinesOfARightTriangle) {
  const KVXMathPoint p0(0, 0, 0), p1(3, 0, 0), p2(0, 4, 0);
  double lengths[3], cosines[3];
  KVXPolyTriangleUtil::GetTriangleEdgeLengths(p0, p1, p2, lengths);
  EXPECT_EQ(lengths[0], 3);
  EXPECT_EQ(lengths[1], 5);
  EXPECT_EQ(lengths[2], 4);
  EXPECT_EQ(KVXPolyTriangleUtil::GetTriangleEdgeLengthsAngleCosines(p0, p1, p2, lengths, cosines), KVX_S_OK);
  EXPECT_EQ(lengths[1], 5);
  EXPECT_NEAR(cosines[0], 0.0, 1e-15);
  EXPECT_NEAR(cosines[1], 0.6, 1e-15);
  EXPECT_NEAR(cosines[2], 0.8, 1e-15);
}

TEST(KVXPolyTriangleUtilSides, DegenerateCornersCountAsZeroAngles) {
  double lengths[3], cosines[3];
  const KVXMathPoint a(1, 2, 3), b(4, 6, 3);
  EXPECT_EQ(KVXPolyTriangleUtil::GetTriangleEdgeLengthsAngleCosines(a, a, b, lengths, cosines), KVX_E_FAIL);
  EXPECT_EQ(lengths[0], 0);
  EXPECT_EQ(lengths[1], 5);
  EXPECT_EQ(cosines[0], 1);
  EXPECT_EQ(cosines[1], 1);
  EXPECT_NEAR(cosines[2], 1, 1e-15);
  // Colinear but distinct: angles of 0, 0 and pi, all defined.
  EXPECT_EQ(KVXPolyTriangleUtil::GetTriangleEdgeLengthsAngleCosines({0, 0, 0}, {1, 0, 0}, {3, 0, 0}, lengths, cosines),
            KVX_S_OK);
  EXPECT_EQ(cosines[0], 1);
  EXPECT_EQ(cosines[1], -1);
  EXPECT_EQ(cosines[2], 1);
}

TEST(KVXPolyTriangleUtilSides, CosinesAgreeWithTheAngles) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(-2, 2);
  for (int i = 0; i < 200; ++i) {
    const KVXMathPoint p[3] = {{d(rng), d(rng), d(rng)}, {d(rng), d(rng), d(rng)}, {d(rng), d(rng), d(rng)}};
    double lengths[3], cosines[3];
    ASSERT_EQ(KVXPolyTriangleUtil::GetTriangleEdgeLengthsAngleCosines(p[0], p[1], p[2], lengths, cosines), KVX_S_OK);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(cosines[k], std::cos(KVXPolyTriangleUtil::GetTriangleAngle(p[0], p[1], p[2], k)), 1e-12);
      EXPECT_DOUBLE_EQ(lengths[k], (p[(k + 1) % 3] - p[k]).Norm());
    }
  }
}

// The free bars of a triangle, in its orientation: on Grid(1) each triangle
// has two; on a closed mesh none; BarSharedByThree's hinge bar is no free bar.
TEST(KVXPolyTopoUtilHoleBars, FreeBarsOfATriangle) {
  kvxtest::MeshPtr grid = kvxtest::Grid(1);
  kvxtest::MeshPtr tetra = kvxtest::Tetrahedron();
  kvxtest::MeshPtr book = kvxtest::BarSharedByThree();
  ASSERT_TRUE(grid && tetra && book);
  for (KVXIPolyMesh* mesh : {grid.get(), tetra.get(), book.get()}) {
    KVXPolyTopoUtil topo(mesh);
    for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
      SCOPED_TRACE(testing::Message() << "triangle " << t);
      int bars[6], count = -1, c[3];
      ASSERT_EQ(topo.GetHoleBarsFromTriangle(t, bars, count), KVX_S_OK);
      mesh->GetTriangle(t, c);
      int expected = 0;
      for (int k = 0; k < 3; ++k) {
        if (mesh->GetNbTrianglesAroundBar(c[k], c[(k + 1) % 3]) != 1) continue;
        ASSERT_LT(expected, count);
        EXPECT_EQ(bars[2 * expected], c[k]);
        EXPECT_EQ(bars[2 * expected + 1], c[(k + 1) % 3]);
        ++expected;
      }
      EXPECT_EQ(count, expected);
    }
  }
  KVXPolyTopoUtil topo(grid.get());
  int bars[6], count = 5;
  EXPECT_EQ(topo.GetHoleBarsFromTriangle(9, bars, count), KVX_E_FAIL);
  EXPECT_EQ(count, 0);
  KVXPolyTopoUtil none(nullptr);
  EXPECT_EQ(none.GetHoleBarsFromTriangle(1, bars, count), KVX_E_FAIL);
}

}  // namespace

// The opposite corner, vertex and bar of every side and corner of a grid's
// triangles, from the mesh and from vertices already read, agree; sides and
// corners that are not the triangle's give the failure answers.
TEST(KVXPolyTopoUtilOpposite, MeshAndVertexAnswersAgree) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(3);
  KVXPolyTopoUtil topo(mesh.get());
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
    SCOPED_TRACE(t);
    int v[3] = {0, 0, 0};
    ASSERT_GE(mesh->GetTriangle(t, v), 0);
    for (int k = 0; k < 3; ++k) {
      const int a = v[(k + 1) % 3], b = v[(k + 2) % 3];
      EXPECT_EQ(KVXPolyTopoUtil::GetOppositeCorner(v, a, b), k);
      EXPECT_EQ(KVXPolyTopoUtil::GetOppositeCorner(v, b, a), k);
      EXPECT_EQ(KVXPolyTopoUtil::GetOppositeVertex(v, b, a), v[k]);
      int fromMesh = -1;
      EXPECT_EQ(topo.GetOppositeVertex(t, a, b, fromMesh), KVX_S_OK);
      EXPECT_EQ(fromMesh, v[k]);
      int barA = 0, barB = 0, meshA = 0, meshB = 0;
      EXPECT_TRUE(KVXPolyTopoUtil::GetBarOppositeVertex(v, v[k], barA, barB));
      EXPECT_EQ(topo.GetOppositeBar(t, k, meshA, meshB), KVX_S_OK);
      EXPECT_EQ(barA, a);
      EXPECT_EQ(barB, b);
      EXPECT_EQ(meshA, a);
      EXPECT_EQ(meshB, b);
    }
    // A bar with one end off the triangle, a bar of one vertex twice, a
    // vertex that is no corner.
    const int off = 1000;
    const int bars[3][2] = {{v[0], off}, {v[1], v[1]}, {off, off + 1}};
    for (const auto& bar : bars) {
      EXPECT_EQ(KVXPolyTopoUtil::GetOppositeCorner(v, bar[0], bar[1]), -1);
      EXPECT_EQ(KVXPolyTopoUtil::GetOppositeVertex(v, bar[0], bar[1]), 0);
      int fromMesh = -1;
      EXPECT_EQ(topo.GetOppositeVertex(t, bar[0], bar[1], fromMesh), KVX_E_FAIL);
      EXPECT_EQ(fromMesh, 0);
    }
    int barA = 7, barB = 8;
    EXPECT_FALSE(KVXPolyTopoUtil::GetBarOppositeVertex(v, off, barA, barB));
    EXPECT_EQ(barA, 7);
    EXPECT_EQ(barB, 8);
  }
}
