#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <thread>

#include "KVXPolyBVZRayIntersector.h"
#include "KVXPolyListTriangleIterator.h"
#include "KVXPolyPointInPolyhedronOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestSelfAssign.h"
#include "KVXTestTriangleHierarchy.h"

namespace {

// Positions of a mesh as the booleans hand them over: snapped to the grid of
// an arithmetic.
class MeshGriddedPositions : public KVXPolyGriddedPositionsConst {
 public:
  MeshGriddedPositions(const KVXIPolyMesh& iMesh, const KVXPolyExactArithmetic& iArithmetic)
      : KVXPolyGriddedPositionsConst(iArithmetic), _mesh(iMesh) {}
  using KVXPolyGriddedPositionsConst::Get;
  KVXResult Get(int iVertex, double& oX, double& oY, double& oZ) const override {
    KVXMathPoint p;
    const KVXResult rc = _mesh.GetVertexPosition(iVertex, p);
    if (rc < 0) return rc;
    GetExactArithmetic().Normalize(p);
    oX = p.GetX();
    oY = p.GetY();
    oZ = p.GetZ();
    return KVX_S_OK;
  }

 private:
  const KVXIPolyMesh& _mesh;
};

struct PointCase {
  KVXMathPoint point;
  int answer;
  const char* what;
};

// Box(2, 2, 2) over [0, 2]^3 on the unit grid: every face is cut into four
// squares, so the vertical line through (1, 1) meets the vertices at the
// centres of the top and bottom faces, where eight triangles meet, and lines
// through x or y = 1 run along bars.
const PointCase kBoxCases[] = {
    {{1, 1, 1}, 1, "centre: ray through the top centre vertex"},
    {{0.5, 0.5, 0.5}, 1, "inside: ray along a diagonal bar or inside a triangle"},
    {{0.5, 1.5, 1.5}, 1, "inside: the other diagonal"},
    {{1, 0.5, 0.25}, 1, "inside: ray through the bar x = 1 of the top"},
    {{0.5, 1, 1.75}, 1, "inside: ray through the bar y = 1 of the top"},
    {{1, 1, -1}, -1, "below: ray through both centre vertices"},
    {{1, 0.5, -3}, -1, "below: ray through bars of the bottom and the top"},
    {{1, 1, 3}, -1, "above"},
    {{3, 1, 1}, -1, "beside"},
    {{2.5, 0.5, 1}, -1, "beside, ray missing every triangle"},
    {{1, 1, 2}, 0, "top centre vertex"},
    {{0.5, 0.5, 2}, 0, "on the top face"},
    {{0.25, 0.75, 0}, 0, "on the bottom face"},
    {{1, 0, 2}, 0, "on a top edge"},
    {{2, 2, 2}, 0, "corner"},
    {{0, 1, 1}, 0, "on a vertical face (edge-on)"},
    {{2, 0.3, 1.7}, 0, "on another vertical face"},
    {{0, 0, 1}, 0, "on a vertical edge of the box"},
    {{0, 1, 3}, -1, "above, in the plane of a vertical face"},
    {{0, 0.5, -1}, -1, "below, in the plane of a vertical face"},
    {{1, 0, 1}, 0, "centre vertex of a vertical face"},
};

TEST(KVXPolyPointInPolyhedronOper, BoxOnAGridAnswersInsideOutsideAndOn) {
  kvxtest::MeshPtr box = kvxtest::Box(2, 2, 2, {0, 0, 0}, {2, 2, 2});
  ASSERT_TRUE(box);
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode);
  MeshGriddedPositions positions(*box, grid);
  KVXPolyPointInPolyhedronOper gridded(*box, positions);
  // The same through the mesh's position layer, and with every triangle
  // reversed: the answer does not depend on the orientation.
  const KVXPolyExactArithmetic floating;
  KVXPolyPointInPolyhedronOper layered(floating);
  layered.SetMesh(box.get());
  kvxtest::MeshPtr reversed = kvxtest::Box(2, 2, 2, {0, 0, 0}, {2, 2, 2});
  for (int t = 1; t <= reversed->GetMaxTriangleIndex(); ++t) ASSERT_EQ(reversed->ReverseTriangle(t), KVX_S_OK);
  KVXPolyPointInPolyhedronOper inverted(floating);
  inverted.SetMesh(reversed.get());
  KVXRawCollint all;
  ASSERT_EQ(box->GetTriangles(all), KVX_S_OK);
  for (const PointCase& c : kBoxCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(gridded.IsInside(c.point), c.answer);
    EXPECT_EQ(layered.IsInside(c.point), c.answer);
    EXPECT_EQ(inverted.IsInside(c.point), c.answer);
    EXPECT_EQ(gridded.IsInside(c.point, all), c.answer);
  }
}

TEST(KVXPolyPointInPolyhedronOper, CubeOfTwelveTriangles) {
  // One diagonal per face: rays through the diagonals and the corners.
  kvxtest::MeshPtr cube = kvxtest::Cube({0, 0, 0}, {4, 4, 4});
  ASSERT_TRUE(cube);
  const KVXPolyExactArithmetic floating;
  KVXPolyPointInPolyhedronOper oper(floating);
  oper.SetMesh(cube.get());
  for (double z : {1.0, 3.0}) {
    for (const KVXMathPoint& xy : {KVXMathPoint(1, 1, 0), KVXMathPoint(1, 3, 0), KVXMathPoint(2, 2, 0),
                                   KVXMathPoint(3, 1, 0), KVXMathPoint(0.5, 3.5, 0)}) {
      const KVXMathPoint p(xy.GetX(), xy.GetY(), z);
      SCOPED_TRACE(testing::Message() << p.GetX() << " " << p.GetY() << " " << p.GetZ());
      EXPECT_EQ(oper.IsInside(p), 1);
      EXPECT_EQ(oper.IsInside(KVXMathPoint(p.GetX(), p.GetY(), -z)), -1);
      EXPECT_EQ(oper.IsInside(KVXMathPoint(p.GetX(), p.GetY(), 4 + z)), -1);
      EXPECT_EQ(oper.IsInside(KVXMathPoint(p.GetX(), p.GetY(), 4)), 0);
    }
  }
}

TEST(KVXPolyPointInPolyhedronOper, SphereRaysThroughVerticesAndBars) {
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(3);
  ASSERT_TRUE(sphere);
  const KVXPolyExactArithmetic floating;
  KVXPolyPointInPolyhedronOper oper(floating);
  oper.SetMesh(sphere.get());
  int checked = 0;
  for (int v = 1; v <= sphere->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    ASSERT_EQ(sphere->GetVertexPosition(v, p), KVX_S_OK);
    if (std::abs(p.GetZ()) < 0.8) continue;
    SCOPED_TRACE(v);
    // Vertical rays through a vertex of the cap, from the middle and from
    // outside; the vertex itself is on the surface.
    EXPECT_EQ(oper.IsInside(KVXMathPoint(p.GetX(), p.GetY(), 0)), 1);
    EXPECT_EQ(oper.IsInside(KVXMathPoint(p.GetX(), p.GetY(), 2)), -1);
    EXPECT_EQ(oper.IsInside(KVXMathPoint(p.GetX(), p.GetY(), -2)), -1);
    EXPECT_EQ(oper.IsInside(p), 0);
    ++checked;
  }
  EXPECT_GT(checked, 10);
  // Random points away from the surface: inside below radius 0.9 (the
  // polyhedron is inscribed and contains that ball), outside beyond 1.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-1.2, 1.2);
  for (int i = 0; i < 2000; ++i) {
    const KVXMathPoint p(coordinate(random), coordinate(random), coordinate(random));
    const double r = std::sqrt(p.GetX() * p.GetX() + p.GetY() * p.GetY() + p.GetZ() * p.GetZ());
    if (r > 0.9 && r < 1.0) continue;
    EXPECT_EQ(oper.IsInside(p), r < 0.9 ? 1 : -1) << p.GetX() << " " << p.GetY() << " " << p.GetZ();
  }
}

TEST(KVXPolyPointInPolyhedronOper, MissingInputsAndSelections) {
  kvxtest::MeshPtr box = kvxtest::Box(2, 2, 2, {0, 0, 0}, {2, 2, 2});
  ASSERT_TRUE(box);
  const KVXPolyExactArithmetic floating;
  KVXPolyPointInPolyhedronOper oper(floating);
  EXPECT_EQ(oper.IsInside(KVXMathPoint(1, 1, 1)), 0);  // no mesh
  EXPECT_EQ(oper.IsInside(KVXMathPoint(1, 1, 1), KVXRawCollint{1, 2}), 0);
  oper.SetMesh(box.get());
  EXPECT_EQ(oper.IsInside(KVXMathPoint(1, 1, 1), KVXRawCollint()), -1);
  EXPECT_EQ(oper.IsInside(KVXMathPoint(1, 1, 1), KVXRawCollint{0, -1, 1000}), -1);

  // Only the listed triangles count: the top face alone is crossed once.
  KVXRawCollint top;
  for (int t = 1; t <= box->GetMaxTriangleIndex(); ++t) {
    KVXMathPoint c[3];
    ASSERT_EQ(box->GetTrianglePositions(t, c), KVX_S_OK);
    if (c[0].GetZ() == 2 && c[1].GetZ() == 2 && c[2].GetZ() == 2) top.Append(t);
  }
  ASSERT_EQ(top.Size(), 8);
  EXPECT_EQ(oper.IsInside(KVXMathPoint(1, 1, 1), top), 1);
  EXPECT_EQ(oper.IsInside(KVXMathPoint(0.5, 1, -5), top), 1);
  KVXPolyListTriangleIterator iterator(top);
  EXPECT_EQ(oper.IsInside(KVXMathPoint(1.5, 0.5, 3), iterator), -1);

  // A mesh without a triangle iterator answers 0; so does one whose positions
  // cannot be read, for which every triangle is left out (-1 over a list).
  struct NoIterator : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    KVXIPolyMeshTriangleIterator* GetTriangleIterator() const override { return nullptr; }
    KVXIPolySurfaceVertexPositionConstLayer* GetVertexPositionConstLayer() const override { return nullptr; }
  } broken(kvxtest::Box(2, 2, 2, {0, 0, 0}, {2, 2, 2}));
  oper.SetMesh(&broken);
  EXPECT_EQ(oper.IsInside(KVXMathPoint(1, 1, 1)), 0);
  EXPECT_EQ(oper.IsInside(KVXMathPoint(1, 1, 1), top), -1);

  // SetMesh forgets the gridded positions: a later mesh reads its own layer.
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode);
  MeshGriddedPositions positions(*box, grid);
  KVXPolyPointInPolyhedronOper gridded(*box, positions);
  kvxtest::MeshPtr far = kvxtest::Box(2, 2, 2, {10, 10, 10}, {12, 12, 12});
  gridded.SetMesh(far.get());
  EXPECT_EQ(gridded.IsInside(KVXMathPoint(1, 1, 1)), -1);
  EXPECT_EQ(gridded.IsInside(KVXMathPoint(11, 11, 11)), 1);
  gridded.SetMesh(nullptr);
  EXPECT_EQ(gridded.IsInside(KVXMathPoint(11, 11, 11)), 0);
}

TEST(KVXPolyPointInPolyhedronOper, CopiesHoldTheirOwnLayer) {
  kvxtest::MeshPtr box = kvxtest::Box(2, 2, 2, {0, 0, 0}, {2, 2, 2});
  ASSERT_TRUE(box);
  const KVXPolyExactArithmetic floating;
  auto original = std::make_unique<KVXPolyPointInPolyhedronOper>(floating);
  original->SetMesh(box.get());
  KVXPolyPointInPolyhedronOper copy(*original);
  KVXPolyPointInPolyhedronOper assigned(floating);
  assigned = *original;
  kvxtest::AssignToItself(assigned);
  original.reset();
  EXPECT_EQ(copy.IsInside(KVXMathPoint(1, 1, 1)), 1);
  EXPECT_EQ(assigned.IsInside(KVXMathPoint(1, 1, 1)), 1);
}

using kvxtest::TriangleSubset;

TEST(KVXPolyPointInPolyhedronOper, HierarchyVisitsOnlyTheVolumesTheRayMeets) {
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(3);
  ASSERT_TRUE(sphere);
  const int nbLeaves = 16;
  std::vector<std::unique_ptr<TriangleSubset>> leaves;
  for (int l = 0; l < nbLeaves; ++l) {
    KVXRawCollint triangles;
    for (int t = 1 + l; t <= sphere->GetMaxTriangleIndex(); t += nbLeaves) triangles.Append(t);
    leaves.push_back(std::make_unique<TriangleSubset>(kvxtest::MeshPtr::Share(sphere.get()), triangles));
  }
  // Two levels: four inner nodes of four leaves each.
  KVXBVHNodeConst root;
  for (int n = 0; n < 4; ++n) {
    KVXMathBox box;
    for (int l = 4 * n; l < 4 * n + 4; ++l) box.AddInside(leaves[l]->Box());
    KVXBVHNodeConst& inner = root.AddChild(box);
    for (int l = 4 * n; l < 4 * n + 4; ++l) inner.AddChild(leaves[l]->Box()).AddObject(leaves[l].get());
  }
  const KVXPolyExactArithmetic floating;
  KVXPolyPointInPolyhedronOper oper(floating);
  oper.SetMesh(sphere.get());
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(-1.1, 1.1);
  for (int i = 0; i < 500; ++i) {
    const KVXMathPoint p(coordinate(random), coordinate(random), coordinate(random));
    EXPECT_EQ(oper.IsInside(p, root), oper.IsInside(p)) << p.GetX() << " " << p.GetY() << " " << p.GetZ();
  }

  // A leaf whose volume is put out of the ray's way is not visited: the
  // triangles it carries no longer count.
  KVXBVHNodeConst lying;
  KVXMathBox elsewhere(KVXMathPoint(5, 5, 5), KVXMathPoint(6, 6, 6));
  KVXRawCollint all;
  ASSERT_EQ(sphere->GetTriangles(all), KVX_S_OK);
  TriangleSubset whole(kvxtest::MeshPtr::Share(sphere.get()), all);
  lying.AddChild(elsewhere).AddObject(&whole);
  EXPECT_EQ(oper.IsInside(KVXMathPoint(0, 0, 0), lying), -1);
  lying.AddChild(whole.Box()).AddObject(&whole);
  EXPECT_EQ(oper.IsInside(KVXMathPoint(0.1, 0.2, 0), lying), 1);
  // A root that is itself a leaf carries its triangles directly.
  KVXBVHNodeConst leafRoot;
  leafRoot.AddObject(&whole);
  EXPECT_EQ(oper.IsInside(KVXMathPoint(0.1, 0.2, 0), leafRoot), 1);
  EXPECT_EQ(oper.IsInside(KVXMathPoint(0.1, 0.2, 0), KVXBVHNodeConst()), -1);
}

// The walk of a hierarchy reads the concrete mesh's arrays; through a mesh
// that only forwards to it, and over every triangle, the answers are the same
// (over every triangle on gridded positions too). Points on vertices, bars and
// faces of lattice meshes put the ray through shared bars and vertices.
TEST(KVXPolyPointInPolyhedronOper, HierarchyAnswersAsEveryTriangle) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
  };
  const Case cases[] = {
      {"box 3x3x3", kvxtest::Box(3, 3, 3, {0, 0, 0}, {3, 3, 3})},
      {"box with index gaps", kvxtest::WithIndexGaps(*kvxtest::Box(2, 3, 2, {0, 0, 0}, {2, 3, 2}))},
      {"icosphere 3", kvxtest::Icosphere(3)},
      {"torus", kvxtest::Torus(24, 12, 2.0, 0.5)},
      {"two disjoint cubes", kvxtest::TwoDisjointCubes()},
      {"fandisk", kvxtest::ReadDataMesh("fandisk_large.off")},
  };
  const KVXPolyExactArithmetic floating;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    c.mesh->AddRef();
    kvxtest::ForwardingMesh forwarding{kvxtest::MeshPtr(c.mesh.get())};
    const kvxtest::TriangleHierarchy hierarchy(c.mesh);
    KVXMathBox box;
    c.mesh->GetBoundingBox(box);
    std::vector<KVXMathPoint> points;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(-0.2, 1.2);
    for (int i = 0; i < 200; ++i) {
      KVXMathPoint p;
      for (int a = 0; a < 3; ++a) p[a] = box.GetMin()[a] + u(random) * (box.GetMax()[a] - box.GetMin()[a]);
      points.push_back(p);
    }
    const bool lattice = c.mesh->GetNbTriangles() < 5000;
    for (int x = -1; lattice && x <= 7; ++x)
      for (int y = -1; y <= 7; ++y)
        for (int z = -1; z <= 7; z += 2) points.emplace_back(0.5 * x, 0.5 * y, 0.5 * z);
    const int step = std::max(7, c.mesh->GetMaxVertexIndex() / 100);
    for (int v = 1; v <= c.mesh->GetMaxVertexIndex(); v += step) {
      KVXMathPoint p;
      if (c.mesh->GetVertexPosition(v, p) >= 0) points.push_back(p);
    }
    // On the layer's positions.
    KVXPolyPointInPolyhedronOper concrete(floating), viaInterface(floating);
    concrete.SetMesh(c.mesh.get());
    viaInterface.SetMesh(&forwarding);
    // On gridded positions (the hierarchy's volumes hold the unsnapped ones).
    const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -12);
    MeshGriddedPositions gridded(*c.mesh, grid);
    KVXPolyPointInPolyhedronOper griddedConcrete(*c.mesh, gridded), griddedInterface(forwarding, gridded);
    int inside = 0, outside = 0, on = 0;
    for (const KVXMathPoint& p : points) {
      const int expected = viaInterface.IsInside(p);
      (expected > 0 ? inside : (expected < 0 ? outside : on))++;
      ASSERT_EQ(concrete.IsInside(p, hierarchy.root), expected) << p.GetX() << " " << p.GetY() << " " << p.GetZ();
      ASSERT_EQ(viaInterface.IsInside(p, hierarchy.root), expected);
      ASSERT_EQ(concrete.IsInside(p), expected);
      const int expectedGridded = griddedInterface.IsInside(p);
      ASSERT_EQ(griddedConcrete.IsInside(p), expectedGridded);
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
  }
}

// The walk as it reads the tree itself: the triangles of every leaf reached
// through volumes the vertical ray meets (the volume of the node walked from
// is not tested), leaf after leaf in depth-first order, tested as one list.
void TrianglesUnderRay(const KVXBVHNodeConst& iNode, const KVXMathPoint& iPoint, KVXRawCollint& ioTriangles) {
  if (!iNode.GetFirstChild()) {
    const KVXBVHNodeConst::TriangleRange listed = iNode.GetLeafTriangles();
    for (const int* t = listed.begin; t != listed.end; ++t) ioTriangles.Append(*t);
    return;
  }
  for (const KVXBVHNodeConst* c = iNode.GetFirstChild(); c; c = c->GetNextSibling())
    if (KVXPolyBVZRayIntersector(c->GetBoundingVolume(), iPoint, 1, 0.0).IsIntersecting())
      TrianglesUnderRay(*c, iPoint, ioTriangles);
}
int WalkedAnswer(const KVXPolyPointInPolyhedronOper& iOper, const KVXMathPoint& iPoint, const KVXBVHNodeConst& iRoot) {
  KVXRawCollint triangles;
  TrianglesUnderRay(iRoot, iPoint, triangles);
  return iOper.IsInside(iPoint, triangles);
}

// Points that put the vertical ray where the tests are closest: on vertices,
// on bars, inside triangles, a double step beside a vertex (a bound of the
// volumes around it) and under and over vertices, besides points at random
// in and around the mesh's box.
std::vector<KVXMathPoint> QueryPoints(const KVXPolyMeshImpl& iMesh, int iNbRandom, int iNbTriangles) {
  std::vector<KVXMathPoint> points;
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  std::mt19937 random(17);
  std::uniform_real_distribution<double> u(-0.2, 1.2);
  for (int i = 0; i < iNbRandom; ++i) {
    KVXMathPoint p;
    for (int a = 0; a < 3; ++a) p[a] = box.GetMin()[a] + u(random) * (box.GetMax()[a] - box.GetMin()[a]);
    points.push_back(p);
  }
  const double height = box.GetMax().GetZ() - box.GetMin().GetZ();
  const int step = std::max(1, iMesh.GetMaxTriangleIndex() / std::max(1, iNbTriangles));
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); t += step) {
    KVXMathPoint c[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTrianglePositions(t, c) < 0) continue;
    const KVXMathPoint& v = c[0];
    points.push_back(v);
    points.emplace_back(v.GetX(), v.GetY(), v.GetZ() - 0.25 * height);
    points.emplace_back(v.GetX(), v.GetY(), v.GetZ() + 0.25 * height);
    points.emplace_back(std::nextafter(v.GetX(), HUGE_VAL), v.GetY(), v.GetZ() - 0.1 * height);
    points.emplace_back(v.GetX(), std::nextafter(v.GetY(), -HUGE_VAL), v.GetZ() - 0.1 * height);
    points.emplace_back(std::nextafter(v.GetX(), -HUGE_VAL), std::nextafter(v.GetY(), HUGE_VAL), v.GetZ());
    points.emplace_back((c[0].GetX() + c[1].GetX()) / 2, (c[0].GetY() + c[1].GetY()) / 2,
                        (c[0].GetZ() + c[1].GetZ()) / 2);
    points.emplace_back((c[1].GetX() + c[2].GetX()) / 2, (c[1].GetY() + c[2].GetY()) / 2, box.GetMin().GetZ());
    points.emplace_back((c[0].GetX() + c[1].GetX() + c[2].GetX()) / 3, (c[0].GetY() + c[1].GetY() + c[2].GetY()) / 3,
                        (c[0].GetZ() + c[1].GetZ() + c[2].GetZ()) / 3);
  }
  return points;
}

// A hierarchy unlike a careful host's: two to seventeen children a node, volumes
// that do not hold their children's (shrunk, shifted, grown, empty), leaves
// carrying two views or a null object, and the nodes kept for later edits.
struct UnevenHierarchy {
  KVXBVHNodeConst root;
  std::vector<std::unique_ptr<kvxtest::TriangleSubset>> views;
  std::vector<KVXBVHNodeConst*> inner, leaves;
  int made = 0;
  long leafSize = 5;

  explicit UnevenHierarchy(const kvxtest::MeshPtr& iMesh) {
    std::vector<int> triangles;
    for (int t = 1; t <= iMesh->GetMaxTriangleIndex(); ++t)
      if (iMesh->IsTriangle(t)) triangles.push_back(t);
    if (triangles.size() < 100) leafSize = 1;
    Split(iMesh, root, triangles.data(), triangles.data() + triangles.size());
  }
  KVXMathBox Volume(const KVXMathBox& iBox) {
    const KVXMathPoint& lo = iBox.GetMin();
    const KVXMathPoint& hi = iBox.GetMax();
    const KVXMathVector d = iBox.GetDiagonal();
    switch (made++ % 7) {
      case 1:  // shrunk
        return KVXMathBox(lo + 0.2 * d, hi - 0.2 * d);
      case 3:  // shifted along x
        return KVXMathBox(lo + KVXMathVector(0.3 * d.GetX(), 0, 0), hi + KVXMathVector(0.3 * d.GetX(), 0, 0));
      case 5:  // grown
        return KVXMathBox(lo - 0.5 * d, hi + 0.5 * d);
      default:
        return made % 41 == 0 ? KVXMathBox() : iBox;
    }
  }
  KVXMathBox Split(const kvxtest::MeshPtr& iMesh, KVXBVHNodeConst& ioNode, int* iBegin, int* iEnd) {
    if (iEnd - iBegin <= leafSize) {
      KVXRawCollint first, second;
      for (int* t = iBegin; t != iEnd; ++t) (t - iBegin < 3 ? first : second).Append(*t);
      KVXMathBox box;
      for (KVXRawCollint* part : {&first, &second}) {
        if (part->Size() == 0) continue;
        views.push_back(std::make_unique<kvxtest::TriangleSubset>(kvxtest::MeshPtr::Share(iMesh.get()), *part));
        ioNode.AddObject(views.back().get());
        box.AddInside(views.back()->Box());
      }
      if (made % 3 == 0) ioNode.AddObject(nullptr);
      leaves.push_back(&ioNode);
      return box;
    }
    inner.push_back(&ioNode);
    // Wide nodes too: seventeen children at the root, seven here and there.
    const long size = iEnd - iBegin;
    const int parts = &ioNode == &root && size >= 100 ? 17 : (made % 11 == 0 && size >= 40 ? 7 : (size % 3 == 0 ? 3 : 2));
    KVXMathBox all;
    for (int k = 0; k < parts; ++k) {
      int* begin = iBegin + (iEnd - iBegin) * k / parts;
      int* end = iBegin + (iEnd - iBegin) * (k + 1) / parts;
      KVXBVHNodeConst& child = ioNode.AddChild(KVXMathBox());
      const KVXMathBox box = Split(iMesh, child, begin, end);
      child.SetBoundingVolume(Volume(box));
      all.AddInside(box);
    }
    return all;
  }
};

// The walk answers as the tree read node by node, on careful and uneven
// hierarchies over closed, open and defective meshes, with rays through
// vertices and bars and points on the surface, on the layer's and on
// gridded positions; then again after each kind of edit the host may make
// between walks (a volume set, an object or a child added), and from more
// nodes of one tree than the walk keeps copies for.
TEST(KVXPolyPointInPolyhedronOper, HierarchyWalkAnswersAsTheTreeReadNodeByNode) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
  };
  const Case cases[] = {
      {"box 3x3x3", kvxtest::Box(3, 3, 3, {0, 0, 0}, {3, 3, 3})},
      {"box with index gaps", kvxtest::WithIndexGaps(*kvxtest::Box(2, 3, 2, {0, 0, 0}, {2, 3, 2}))},
      {"icosphere 3", kvxtest::Icosphere(3)},
      {"torus", kvxtest::Torus(24, 12, 2.0, 0.5)},
      {"two disjoint cubes", kvxtest::TwoDisjointCubes()},
      {"sphere with holes", kvxtest::SphereWithHoles(3, 4)},
      {"duplicate triangle", kvxtest::DuplicateTriangle()},
      {"bar shared by three", kvxtest::BarSharedByThree()},
      {"zero-area sliver", kvxtest::ZeroAreaSliver()},
      {"fandisk", kvxtest::ReadDataMesh("fandisk_large.off")},
      {"elephant with holes", kvxtest::ReadDataMesh("elephant-with-holes.off")},
  };
  const KVXPolyExactArithmetic floating;
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    const std::vector<KVXMathPoint> points = QueryPoints(*c.mesh, 150, 60);
    MeshGriddedPositions gridded(*c.mesh, grid);
    KVXPolyPointInPolyhedronOper layered(floating), onGrid(*c.mesh, gridded);
    layered.SetMesh(c.mesh.get());
    const kvxtest::TriangleHierarchy careful(c.mesh);
    UnevenHierarchy uneven(c.mesh);
    KVXMathBox extent;
    c.mesh->GetBoundingBox(extent);
    const KVXMathPoint above(extent.GetMin().GetX(), extent.GetMin().GetY(), extent.GetMax().GetZ() + 1);
    int on = 0;
    // Before and after the walks have made the operator copy the tree (when
    // it keeps a copy for that node).
    auto check = [&](const char* iWhat, const KVXBVHNodeConst& iRoot, bool iCopied) {
      SCOPED_TRACE(iWhat);
      for (KVXPolyPointInPolyhedronOper* oper : {&layered, &onGrid}) {
        SCOPED_TRACE(oper == &onGrid ? "gridded" : "layer");
        for (int pass = 0; pass < 2; ++pass) {
          for (const KVXMathPoint& p : points) {
            const int expected = WalkedAnswer(*oper, p, iRoot);
            on += expected == 0;
            ASSERT_EQ(oper->IsInside(p, iRoot), expected) << p.GetX() << " " << p.GetY() << " " << p.GetZ();
          }
          if (!iCopied) break;
          // Quick walks, from above the mesh.
          for (long walk = 0; !oper->IsWalkingCopyOf(iRoot) && walk <= c.mesh->GetNbTriangles() + 100; ++walk)
            oper->IsInside(above, iRoot);
          EXPECT_TRUE(oper->IsWalkingCopyOf(iRoot));
        }
      }
    };
    check("careful", careful.root, true);
    EXPECT_GT(on, 0);
    check("uneven", uneven.root, true);

    // Edits between walks: each is seen by the next walk.
    if (uneven.leaves.size() < 2 || uneven.inner.size() < 2) continue;
    KVXMathBox box;
    c.mesh->GetBoundingBox(box);
    uneven.inner[1]->SetBoundingVolume(KVXMathBox());
    check("a volume emptied", uneven.root, true);
    uneven.inner[1]->SetBoundingVolume(box);
    check("a volume set", uneven.root, true);
    uneven.leaves[0]->AddObject(uneven.views.back().get());
    check("an object added", uneven.root, true);
    KVXBVHNodeConst& grown = uneven.leaves[1]->AddChild(box);
    grown.AddObject(uneven.views.front().get());
    check("a leaf given a child", uneven.root, true);
    // Walks from more nodes of the tree than the operator keeps copies for,
    // each node the first child of the last: the first two after the roots
    // get copies, the others are walked in the tree itself.
    for (KVXPolyPointInPolyhedronOper* oper : {&layered, &onGrid}) EXPECT_FALSE(oper->IsWalkingCopyOf(*uneven.root.GetFirstChild()));
    const KVXBVHNodeConst* node = uneven.root.GetFirstChild();
    for (int depth = 1; node && node->GetFirstChild() && depth < 6; ++depth, node = node->GetFirstChild())
      check("from a subtree", *node, depth <= 2);
  }
}

// Walks on several threads at once over one operator and one tree (one of
// them makes the operator's copy of the tree while the others walk on or
// wait for it) answer as one thread does alone.
TEST(KVXPolyPointInPolyhedronOperParallel, ConcurrentWalksAnswerAsOne) {
  kvxtest::MeshPtr mesh = kvxtest::ReadDataMesh("fandisk_large.off");
  ASSERT_TRUE(mesh);
  const kvxtest::TriangleHierarchy hierarchy(mesh);
  const std::vector<KVXMathPoint> points = QueryPoints(*mesh, 400, 100);
  const KVXPolyExactArithmetic floating;
  KVXPolyPointInPolyhedronOper alone(floating), shared(floating);
  alone.SetMesh(mesh.get());
  shared.SetMesh(mesh.get());
  std::vector<int> expected;
  for (const KVXMathPoint& p : points) expected.push_back(alone.IsInside(p, hierarchy.root));
  const int nbThreads = 4;
  std::vector<std::vector<int>> seen(nbThreads);
  std::vector<std::thread> threads;
  for (int k = 0; k < nbThreads; ++k)
    threads.emplace_back([&, k] {
      for (std::size_t i = 0; i < 2 * points.size(); ++i) {
        const std::size_t at = (i + points.size() * k / nbThreads) % points.size();
        seen[k].push_back(shared.IsInside(points[at], hierarchy.root));
      }
    });
  for (std::thread& thread : threads) thread.join();
  // The walks were enough for the operator to copy the tree meanwhile.
  EXPECT_TRUE(shared.IsWalkingCopyOf(hierarchy.root));
  for (int k = 0; k < nbThreads; ++k)
    for (std::size_t i = 0; i < seen[k].size(); ++i)
      ASSERT_EQ(seen[k][i], expected[(i + points.size() * k / nbThreads) % points.size()]) << k << " " << i;
  for (std::size_t i = 0; i < points.size(); ++i)
    ASSERT_EQ(expected[i], WalkedAnswer(alone, points[i], hierarchy.root));
}

}  // namespace
