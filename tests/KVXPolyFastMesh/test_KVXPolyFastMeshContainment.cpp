#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "FastMeshTestHelpers.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using namespace fastmeshtest;
using kvxtest::MeshPtr;

// Octahedron |x| + |y| + |z| = 1, outward.
MeshPtr Octahedron() {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
                           {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5}, {3, 1, 6}, {2, 3, 6}, {4, 2, 6}, {1, 4, 6}});
}

// Number of hits of the classification ray (from the point, away from the
// box's centre) at its first hit parameter: 2 or more means that the ray
// leaves through a bar or a vertex, which the case is meant to show.
int HitsAtFirstCrossing(const KVXIPolyFastMesh& iFast, const KVXMathPoint& iPoint) {
  const KVXPolyFastMeshImpl& impl = Impl(iFast);
  KVXMathBox box;
  impl.GetMesh().GetBoundingBox(box);
  KVXMathVector d = iPoint - box.GetCenter();
  if (d.Norm() < 1e-12) d = KVXMathVector(0, 0, 1);
  KVXListValKVXPolyRayTriangleIntersectionResult hits;
  if (iFast.IntersectRay(iPoint, KVXMathDirection(d), hits) != 0) return 0;
  int n = 0;
  for (int i = 1; i <= hits.Size(); ++i)
    if (std::fabs(hits[i].parameter - hits[1].parameter) < 1e-9) ++n;
  return n;
}

struct PointCase {
  std::string name;
  MeshPtr mesh;
  KVXMathPoint point;
  int expected;
  int hitsAtCrossing;  // 0: not checked
};

// The rules for rays through shared bars and shared vertices, on meshes
// without a tree (under 32 triangles) and with one (subdivided copies).
TEST(KVXIPolyFastMeshContainment, RaysThroughSharedBarsAndVertices) {
  std::vector<PointCase> cases;
  for (int level : {0, 2}) {
    const std::string s = level ? " (tree)" : " (no tree)";
    // Inside, the ray leaves through the middle of the bar (1,0,0)-(0,1,0):
    // two hits in one group, one crossing.
    cases.push_back({"octahedron, out through a bar" + s, kvxtest::Subdivided(*Octahedron(), level), {0.1, 0.2, 0}, 1, 2});
    // The box's centre: the ray goes along +z and leaves through the apex,
    // a vertex of four triangles.
    cases.push_back({"octahedron, centre, out through a vertex" + s, kvxtest::Subdivided(*Octahedron(), level),
                     {0, 0, 0}, 1, 4 * (level ? 1 : 1)});
    // Tetrahedron (0,0,0) (1,0,0) (0,1,0) (0,0,1), box centre (.5,.5,.5) outside it.
    // From outside, the ray only touches the vertex (1,0,0): its three
    // triangles form one group that does not wind around the ray.
    cases.push_back({"tetrahedron, touching a vertex from outside" + s, kvxtest::Subdivided(*kvxtest::Tetrahedron(), level),
                     {0.75, 0.25, 0.25}, 3, 3});
    // From inside, out through the vertex (0,0,0): one crossing.
    cases.push_back({"tetrahedron, out through a vertex" + s, kvxtest::Subdivided(*kvxtest::Tetrahedron(), level),
                     {0.2, 0.2, 0.2}, 1, 3});
    // Outside, the ray enters through a bar and leaves through another.
    cases.push_back({"tetrahedron, in and out through bars" + s, kvxtest::Subdivided(*kvxtest::Tetrahedron(), level),
                     {0.5, 0.5, 0.5 + 0.5 / 3}, 3, 0});
  }
  // Cube: the centre's +z ray meets the top face on the diagonal of its two triangles.
  cases.push_back({"cube centre, out through a diagonal", kvxtest::Cube(), {0.5, 0.5, 0.5}, 1, 2});
  // Box 4x4x4 (tree): out through a lattice vertex of the top face, and
  // through the middle of a lattice bar.
  cases.push_back({"box, out through a vertex", kvxtest::Box(4, 4, 4), {0.5, 0.5, 0.75}, 1, 0});
  cases.push_back({"box, out through a bar", kvxtest::Box(4, 4, 4), {0.5, 0.6, 0.75}, 1, 2});

  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    FastPtr fast = Fast(*c.mesh);
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(Impl(*fast).GetVoxelTree() != nullptr, c.mesh->GetNbTriangles() >= 32);
    if (c.hitsAtCrossing) {
      EXPECT_EQ(HitsAtFirstCrossing(*fast, c.point), c.hitsAtCrossing);
    }
    int pos = -1;
    EXPECT_EQ(fast->ClassifyPoint(c.point, pos), 0);
    EXPECT_EQ(pos, c.expected);
  }
}

// The unit cube whose top diagonal (u, v) carries its midpoint m as a vertex:
// the top triangle (u, v, w) becomes (u, m, w) and (m, v, w), closed by the
// zero-area triangle (u, v, m) along the diagonal. Outward, every bar shared
// by two triangles.
struct SliverCube {
  MeshPtr mesh;
  KVXMathPoint u, v, m;
};
SliverCube MakeSliverCube() {
  MeshPtr cube = kvxtest::Cube();
  std::vector<KVXMathPoint> pos;
  for (int i = 1; i <= cube->GetMaxVertexIndex(); ++i) {
    KVXMathPoint p;
    cube->GetVertexPosition(i, p);
    pos.push_back(p);
  }
  std::vector<std::array<int, 3>> tris;
  for (int t = 1; t <= cube->GetMaxTriangleIndex(); ++t) {
    int v[3];
    cube->GetTriangle(t, v);
    tris.push_back({v[0], v[1], v[2]});
  }
  for (std::array<int, 3>& t : tris) {
    for (int k = 0; k < 3; ++k) {
      const KVXMathPoint a = pos[t[k] - 1], b = pos[t[(k + 1) % 3] - 1];
      if (a.GetZ() != 1.0 || b.GetZ() != 1.0 || a.GetX() == b.GetX() || a.GetY() == b.GetY()) continue;
      const int u = t[k], v = t[(k + 1) % 3], w = t[(k + 2) % 3];
      pos.push_back(a + (b - a) * 0.5);
      const int m = static_cast<int>(pos.size());
      t = {u, m, w};
      tris.push_back({m, v, w});
      tris.push_back({u, v, m});
      return {kvxtest::MakeMesh(pos, tris), a, b, pos.back()};
    }
  }
  return {};
}

// A zero-area sliver along the bar a ray leaves through is hit with the
// triangles beside it, so that they form one group crossed once; missed, it
// would split them into two groups counted as two crossings (outside).
TEST(KVXIPolyFastMeshContainment, RayThroughAZeroAreaSliver) {
  const SliverCube sliver = MakeSliverCube();
  ASSERT_TRUE(sliver.mesh);
  const KVXMathPoint centre(0.5, 0.5, 0.5);
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    MeshPtr mesh = kvxtest::Subdivided(*sliver.mesh, level);
    FastPtr fast = Fast(*mesh);
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(Impl(*fast).GetVoxelTree() != nullptr, level > 0);
    // Halfway from the centre to a point of the diagonal: the ray leaves there.
    for (const KVXMathPoint& exit : {sliver.u + (sliver.v - sliver.u) * 0.25, sliver.m}) {
      int pos = -1;
      EXPECT_EQ(fast->ClassifyPoint(centre + (exit - centre) * 0.5, pos), 0);
      EXPECT_EQ(pos, 1);
    }
    int pos = -1;
    EXPECT_EQ(fast->ClassifyPoint(sliver.u + (sliver.v - sliver.u) * 0.3, pos), 0);
    EXPECT_EQ(pos, 2);
  }
}

TEST(KVXIPolyFastMeshContainment, PointsOnTheMeshAndOutsideTheBox) {
  MeshPtr sphere = kvxtest::Icosphere(3);
  for (const auto mode : {KVXIPolyFastMesh::UseVoxelTree, KVXIPolyFastMesh::NoAccelerator}) {
    SCOPED_TRACE(mode);
    FastPtr fast = Fast(*sphere, mode);
    int pos = -1;
    // Every vertex, the middle of every bar of triangle 1, a point inside triangle 5.
    for (int v = 1; v <= sphere->GetMaxVertexIndex(); v += 7) {
      KVXMathPoint p;
      sphere->GetVertexPosition(v, p);
      ASSERT_EQ(fast->ClassifyPoint(p, pos), 0);
      ASSERT_EQ(pos, 2) << v;
    }
    KVXMathPoint c[3];
    sphere->GetTrianglePositions(5, c);
    for (const KVXMathPoint& p : {c[0] + (c[1] - c[0]) * 0.5, c[1] + (c[2] - c[1]) * 0.5,
                                  c[0] + ((c[1] - c[0]) + (c[2] - c[0])) * (1.0 / 3)}) {
      ASSERT_EQ(fast->ClassifyPoint(p, pos), 0);
      EXPECT_EQ(pos, 2);
    }
    EXPECT_EQ(fast->ClassifyPoint({0, 0, 0}, pos), 0);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(fast->ClassifyPoint({5, 0, 0}, pos), 0);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(fast->ClassifyPoint({0.99, 0.99, 0.99}, pos), 0);  // in the box, outside the sphere
    EXPECT_EQ(pos, 3);
  }
}

// Random points against shapes whose inside is known, away from the surface.
TEST(KVXIPolyFastMeshContainment, RandomPointsAgainstKnownShapes) {
  struct Shape {
    const char* name;
    MeshPtr mesh;
    std::function<double(const KVXMathPoint&)> signedDistance;  // < 0 inside
  };
  Shape shapes[] = {
      {"box", kvxtest::Box(3, 4, 5, {-1, -2, 0.5}, {2, 1, 1.5}),
       [](const KVXMathPoint& p) {
         return std::max({-1 - p.GetX(), p.GetX() - 2, -2 - p.GetY(), p.GetY() - 1, 0.5 - p.GetZ(), p.GetZ() - 1.5});
       }},
      {"torus", kvxtest::Torus(64, 32, 1.0, 0.3),
       [](const KVXMathPoint& p) {
         const double r = std::hypot(p.GetX(), p.GetY()) - 1.0;
         return std::hypot(r, p.GetZ()) - 0.3;
       }},
      {"index gaps", kvxtest::WithIndexGaps(*kvxtest::Box(2, 3, 2)),
       [](const KVXMathPoint& p) {
         return std::max({-p.GetX(), p.GetX() - 1, -p.GetY(), p.GetY() - 1, -p.GetZ(), p.GetZ() - 1});
       }},
  };
  std::mt19937 rng(5);
  for (Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(s.mesh);
    KVXMathBox box;
    s.mesh->GetBoundingBox(box);
    const KVXMathVector diag = box.GetDiagonal();
    std::uniform_real_distribution<double> u(-0.1, 1.1);
    for (const auto mode : {KVXIPolyFastMesh::UseVoxelTree, KVXIPolyFastMesh::NoAccelerator}) {
      FastPtr fast = Fast(*s.mesh, mode);
      int checked = 0;
      for (int i = 0; i < 1500; ++i) {
        const KVXMathPoint p = box.GetMin() + KVXMathVector(u(rng) * diag[0], u(rng) * diag[1], u(rng) * diag[2]);
        const double d = s.signedDistance(p);
        if (std::fabs(d) < 0.02) continue;  // the torus's facets lie up to ~0.01 inside the true surface
        int pos = -1;
        ASSERT_EQ(fast->ClassifyPoint(p, pos), 0);
        ASSERT_EQ(pos, d < 0 ? 1 : 3) << p.GetX() << " " << p.GetY() << " " << p.GetZ();
        ++checked;
      }
      EXPECT_GT(checked, 1000);
    }
  }
}

// A real closed part: the classification agrees with the parity of the hits
// of a generic ray (one that meets no bar), with and without the tree.
TEST(KVXIPolyFastMeshContainment, RealMeshAgreesWithRayParity) {
  MeshPtr mesh = kvxtest::ReadDataMesh("fandisk_large.off");
  ASSERT_TRUE(mesh);
  FastPtr tree = Fast(*mesh), plain = Fast(*mesh, KVXIPolyFastMesh::NoAccelerator);
  KVXMathBox box;
  mesh->GetBoundingBox(box);
  const KVXMathVector diag = box.GetDiagonal();
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0, 1), dir(-1, 1);
  int inside = 0, outside = 0;
  for (int i = 0; i < 600; ++i) {
    const KVXMathPoint p = box.GetMin() + KVXMathVector(u(rng) * diag[0], u(rng) * diag[1], u(rng) * diag[2]);
    int parity = -1;
    for (int attempt = 0; attempt < 10 && parity < 0; ++attempt) {
      KVXListValKVXPolyRayTriangleIntersectionResult hits;
      tree->IntersectRay(p, KVXMathDirection(dir(rng), dir(rng), dir(rng)), hits);
      bool generic = true;
      for (int k = 1; k <= hits.Size(); ++k)
        for (double w : hits[k].weights) generic = generic && w > 1e-6;
      if (generic) parity = hits.Size() % 2;
    }
    ASSERT_GE(parity, 0);
    int a = -1, b = -1;
    ASSERT_EQ(tree->ClassifyPoint(p, a), 0);
    ASSERT_EQ(plain->ClassifyPoint(p, b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, parity ? 1 : 3) << i;
    (a == 1 ? inside : outside)++;
  }
  EXPECT_GT(inside, 50);
  EXPECT_GT(outside, 50);
}

// A ray whose hit group reaches a free border cannot be judged.
TEST(KVXIPolyFastMeshContainment, OpenMeshFails) {
  for (int segments : {8, 40}) {
    SCOPED_TRACE(segments);
    // Apex (0,0,1), open base at z = 0; the box centre is (0,0,.5): the +z ray
    // from (0,0,.75) leaves through the apex, whose triangles reach the border.
    MeshPtr cone = kvxtest::OpenCone(segments);
    FastPtr fast = Fast(*cone);
    EXPECT_EQ(Impl(*fast).GetVoxelTree() != nullptr, segments >= 32);
    int pos = -1;
    EXPECT_EQ(fast->ClassifyPoint({0, 0, 0.75}, pos), KVX_E_FAIL);
    EXPECT_EQ(pos, 0);
  }
  // A bar of three triangles is refused too: a duplicated triangle's bars.
  MeshPtr dup = kvxtest::DuplicateTriangle();
  FastPtr fast = Fast(*dup);
  int pos = -1;
  EXPECT_EQ(fast->ClassifyPoint({0.1, 0.1, 0.1}, pos), KVX_E_FAIL);
}

TEST(KVXIPolyFastMeshContainment, FindContainment) {
  using C = KVXIPolyFastMesh;
  MeshPtr small = kvxtest::Icosphere(2, 0.5, {0.1, 0, 0});
  MeshPtr big = kvxtest::Icosphere(3, 2.0);
  MeshPtr far = kvxtest::Icosphere(2, 0.5, {5, 0, 0});
  MeshPtr cube = kvxtest::Cube({-0.3, -0.3, -0.3}, {0.3, 0.3, 0.3});
  MeshPtr box = kvxtest::Box(3, 3, 3);
  MeshPtr boxFiner = kvxtest::Subdivided(*box, 1);
  MeshPtr unitCube = kvxtest::Cube();
  // A tetrahedron inscribed in the unit cube: its vertices are cube corners.
  MeshPtr inscribed = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}},
                                        {{1, 2, 3}, {1, 3, 4}, {1, 4, 2}, {2, 4, 3}});
  ASSERT_TRUE(small && big && far && cube && box && boxFiner && inscribed);
  // The inscribed tetrahedron must be outward: its centre is inside.
  {
    int pos = 0;
    Fast(*inscribed)->ClassifyPoint({0.5, 0.5, 0.5}, pos);
    ASSERT_EQ(pos, 1);
  }
  struct Case {
    const char* name;
    KVXIPolyMesh* a;
    KVXIPolyMesh* b;
    C::Mesh1Mesh2Containment expected;
  } cases[] = {
      {"small in big", small.get(), big.get(), C::Mesh1InsideMesh2},
      {"big around small", big.get(), small.get(), C::Mesh2InsideMesh1},
      {"cube (no tree) in big", cube.get(), big.get(), C::Mesh1InsideMesh2},
      {"big around cube", big.get(), cube.get(), C::Mesh2InsideMesh1},
      {"apart", small.get(), far.get(), C::MeshesApart},
      {"apart, other order", far.get(), small.get(), C::MeshesApart},
      {"same mesh", box.get(), box.get(), C::MeshesCoincide},
      {"a subdivided copy", box.get(), boxFiner.get(), C::MeshesCoincide},
      {"a subdivided copy, other order", boxFiner.get(), box.get(), C::MeshesCoincide},
      // Every vertex of the tetrahedron lies on the cube, a cube corner lies outside it.
      {"inscribed", unitCube.get(), inscribed.get(), C::Mesh2InsideMesh1},
      {"inscribed, other order", inscribed.get(), unitCube.get(), C::Mesh1InsideMesh2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FastPtr a = Fast(*c.a), b = Fast(*c.b);
    EXPECT_EQ(C::FindContainment(*a, *b), c.expected);
  }
  // The flags behind them.
  FastPtr s = Fast(*small), g = Fast(*big), f = Fast(*box);
  bool otherInside = false, thisInside = true;
  EXPECT_EQ(g->ClassifyMesh(*s, otherInside, thisInside), 0);
  EXPECT_TRUE(otherInside);
  EXPECT_FALSE(thisInside);
  EXPECT_EQ(f->ClassifyMesh(*f, otherInside, thisInside), 0);
  EXPECT_TRUE(otherInside && thisInside);
}

TEST(KVXIPolyFastMeshContainment, FailingClassifications) {
  using C = KVXIPolyFastMesh;
  MeshPtr cone = kvxtest::OpenCone(40);
  // A lone vertex where the cone cannot judge.
  MeshPtr lone = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0.75}}, {});
  MeshPtr sphere = kvxtest::Icosphere(2);
  ASSERT_TRUE(cone && lone);
  FastPtr c = Fast(*cone), l = Fast(*lone), s = Fast(*sphere);
  EXPECT_EQ(C::FindContainment(*c, *l), C::ContainmentError);
  bool x = true, y = true;
  EXPECT_EQ(c->ClassifyMesh(*l, x, y), KVX_E_FAIL);
  EXPECT_FALSE(x || y);
  // Another implementation of the interface cannot be classified against.
  struct Foreign : KVXIPolyFastMesh {
    KVXResult IntersectRay(const KVXMathPoint&, const KVXMathDirection&,
                           KVXListValKVXPolyRayTriangleIntersectionResult&) const override {
      return 1;
    }
    KVXResult ClassifyPoint(const KVXMathPoint&, int& o) const override {
      o = 0;
      return KVX_E_FAIL;
    }
    KVXResult ClassifyMesh(const KVXIPolyFastMesh&, bool& a, bool& b) const override {
      a = b = false;
      return KVX_E_FAIL;
    }
  } foreign;
  EXPECT_EQ(s->ClassifyMesh(foreign, x, y), KVX_E_FAIL);
  EXPECT_EQ(C::FindContainment(*s, foreign), C::ContainmentError);
}

}  // namespace
