#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KVXPolyGetFreeBarsOper.h"
#include "KVXPolyGetHolesOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestScanFixtures.h"

namespace {

using Hole = std::vector<int>;

std::vector<Hole> Holes(const KVXPolyGetHolesOper& iOper) {
  std::vector<Hole> holes;
  for (int h = 1; h <= iOper.GetNbHoles(); ++h) {
    const KVXRawCollint& hole = iOper.GetHole(h);
    holes.emplace_back(hole.begin(), hole.end());
  }
  return holes;
}

// Every hole is closed, simple apart from its closing entry, made of free bars
// in the orientation of their triangles, and together the holes use every free
// bar of the mesh once.
void ExpectHolesCoverBorders(const KVXIPolyMesh& iMesh, const std::vector<Hole>& iHoles) {
  std::multiset<std::pair<int, int>> used;
  for (std::size_t h = 0; h < iHoles.size(); ++h) {
    SCOPED_TRACE("hole " + std::to_string(h + 1));
    const Hole& hole = iHoles[h];
    ASSERT_GE(hole.size(), 4u);
    EXPECT_EQ(hole.front(), hole.back());
    EXPECT_EQ(std::set<int>(hole.begin(), hole.end() - 1).size(), hole.size() - 1) << "vertex repeated";
    for (std::size_t i = 0; i + 1 < hole.size(); ++i) {
      const int a = hole[i], b = hole[i + 1];
      EXPECT_TRUE(iMesh.IsBoundaryBar(a, b)) << a << "-" << b;
      int forward = 0, backward = 0;
      iMesh.GetBarTriangles(a, b, forward, backward);
      EXPECT_NE(forward, 0) << "bar " << a << "-" << b << " against its triangle";
      used.insert({a, b});
    }
  }
  KVXRawCollint firsts, seconds;
  KVXPolyGetFreeBarsOper freeBars(&iMesh);
  ASSERT_EQ(freeBars.Run(firsts, seconds, nullptr), KVX_S_OK);
  std::multiset<std::pair<int, int>> all;
  for (int i = 1; i <= firsts.Size(); ++i) all.insert({firsts[i], seconds[i]});
  EXPECT_EQ(used, all);
}

kvxtest::MeshPtr Square() {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                           {{1, 2, 3}, {1, 3, 4}});
}

// Two unit squares that share only vertex 5, the origin.
kvxtest::MeshPtr BowTie() {
  return kvxtest::MakeMesh(
      std::vector<KVXMathPoint>{{-1, -1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
      {{1, 2, 5}, {1, 5, 3}, {5, 4, 6}, {5, 6, 7}});
}

// A band of iQuads quads whose bottom row is open and whose top row closes on
// itself: the first and last top vertices are one vertex (1), so the one
// border walk passes vertex 1 twice, once per end of the band. Bottom vertices
// are 2 .. iQuads + 2, top vertices 1, iQuads + 3 .. 2 iQuads + 1, then 1 again.
kvxtest::MeshPtr PinchedBand(int iQuads, std::vector<int>& oBottom, std::vector<int>& oTop) {
  std::vector<KVXMathPoint> points;
  points.push_back({0, 1, 0});
  oBottom.clear();
  oTop.assign(1, 1);
  for (int i = 0; i <= iQuads; ++i) {
    const double angle = 3.0 * i / iQuads;
    points.push_back({2 * std::cos(angle), 2 * std::sin(angle), -1});
    oBottom.push_back(static_cast<int>(points.size()));
  }
  for (int i = 1; i < iQuads; ++i) {
    const double angle = 3.0 * i / iQuads;
    points.push_back({std::cos(angle), std::sin(angle), 1});
    oTop.push_back(static_cast<int>(points.size()));
  }
  oTop.push_back(1);
  std::vector<std::array<int, 3>> triangles;
  for (int i = 0; i < iQuads; ++i) {
    triangles.push_back({oBottom[i], oBottom[i + 1], oTop[i + 1]});
    triangles.push_back({oBottom[i], oTop[i + 1], oTop[i]});
  }
  return kvxtest::MakeMesh(points, triangles);
}

TEST(KVXPolyGetHolesOper, WithoutMeshFails) {
  KVXPolyGetHolesOper oper;
  EXPECT_EQ(oper.Run(), KVX_E_FAIL);
  EXPECT_EQ(oper.GetNbHoles(), 0);
}

TEST(KVXPolyGetHolesOper, ClosedMeshesHaveNoHole) {
  kvxtest::MeshPtr meshes[] = {kvxtest::Tetrahedron(), kvxtest::Icosphere(2), kvxtest::Torus(8, 5),
                               kvxtest::PinchedVertex()};
  for (const kvxtest::MeshPtr& mesh : meshes) {
    ASSERT_TRUE(mesh);
    KVXPolyGetHolesOper oper;
    oper.SetMesh(mesh.get());
    EXPECT_EQ(oper.Run(), KVX_S_OK);
    EXPECT_EQ(oper.GetNbHoles(), 0);
  }
}

TEST(KVXPolyGetHolesOper, SmallOpenMeshesFollowTheirTriangles) {
  kvxtest::MeshPtr triangle = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  kvxtest::MeshPtr square = Square();
  // The same square with its triangles turned the other way round.
  kvxtest::MeshPtr reversed = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                                {{1, 3, 2}, {1, 4, 3}});
  struct Case {
    const char* name;
    const KVXIPolyMesh* mesh;
    Hole expected;
  } cases[] = {
      {"triangle", triangle.get(), {1, 2, 3, 1}},
      {"square", square.get(), {1, 2, 3, 4, 1}},
      {"reversed square", reversed.get(), {3, 2, 1, 4, 3}},  // (1, 3) is no free bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyGetHolesOper oper;
    oper.SetMesh(c.mesh);
    ASSERT_EQ(oper.Run(), KVX_S_OK);
    EXPECT_EQ(Holes(oper), std::vector<Hole>{c.expected});
    EXPECT_EQ(oper.GetHolePtr(1), &oper.GetHole(1));
  }
}

// Made on the mesh, the operator finds the same holes as one given the mesh
// later, and sees edits made to the mesh before its run.
TEST(KVXPolyGetHolesOper, BuiltOnAMeshMatchesSetMesh) {
  kvxtest::MeshPtr mesh = kvxtest::GridWithHoles(12, 3);
  ASSERT_TRUE(mesh);
  KVXPolyGetHolesOper bound(*mesh);
  KVXPolyGetHolesOper later;
  later.SetMesh(mesh.get());
  ASSERT_EQ(bound.Run(), KVX_S_OK);
  ASSERT_EQ(later.Run(), KVX_S_OK);
  EXPECT_EQ(Holes(bound), Holes(later));
  EXPECT_EQ(bound.GetNbHoles(), 4);  // the grid's border and three holes
  ExpectHolesCoverBorders(*mesh, Holes(bound));
}

TEST(KVXPolyGetHolesOper, BordersTouchingAtAVertexComeOutAsSimpleLoops) {
  // Bow tie: each square's border stays in its own fan at the shared vertex.
  kvxtest::MeshPtr bowTie = BowTie();
  KVXPolyGetHolesOper oper;
  oper.SetMesh(bowTie.get());
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  ASSERT_EQ(oper.GetNbHoles(), 2);
  ExpectHolesCoverBorders(*bowTie, Holes(oper));
  EXPECT_EQ(Holes(oper)[0], (Hole{1, 2, 5, 3, 1}));

  // Pinched band: one walk passes the pinch twice and is split there. The
  // piece cut off begins and ends at the pinch; the rest keeps the walk's
  // start.
  std::vector<int> bottom, top;
  kvxtest::MeshPtr band = PinchedBand(6, bottom, top);
  ASSERT_TRUE(band);
  oper.SetMesh(band.get());
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  const std::vector<Hole> holes = Holes(oper);
  ASSERT_EQ(holes.size(), 2u);
  ExpectHolesCoverBorders(*band, holes);
  Hole outer = bottom;  // 2 .. 8, up the far end to 1, down the near end to 2
  outer.push_back(1);
  outer.push_back(bottom.front());
  EXPECT_EQ(holes[0], outer);
  EXPECT_EQ(holes[1], Hole(top.rbegin(), top.rend()));
}

TEST(KVXPolyGetHolesOper, FixturesAndRealMeshes) {
  kvxtest::ReadOptions merge;
  merge.mergeCoincidentVertices = true;
  kvxtest::MeshPtr grid = kvxtest::GridWithHoles(12, 5);
  ASSERT_TRUE(grid);
  struct Case {
    std::string name;
    kvxtest::MeshPtr mesh;
    int holes;
  } cases[] = {
      {"grid 12 with 5 holes", kvxtest::GridWithHoles(12, 5), 6},
      {"grid with index gaps", kvxtest::WithIndexGaps(*grid), 6},
      {"grid 3 without holes", kvxtest::Grid(3), 1},
      {"sphere with 1 hole", kvxtest::SphereWithHoles(2, 1), 1},
      {"sphere with 9 holes", kvxtest::SphereWithHoles(3, 9), 9},
      {"open cone", kvxtest::OpenCone(16), 1},
      {"holes.off", kvxtest::ReadDataMesh("holes.off"), 7},
      {"mech-holes-shark.off", kvxtest::ReadDataMesh("mech-holes-shark.off"), 4},
      {"elephant-with-holes.off", kvxtest::ReadDataMesh("elephant-with-holes.off"), 106},
      // Merged, each of the 65 repeated positions pinches a border loop into
      // two simple loops.
      {"elephant-with-holes.off merged", kvxtest::ReadDataMesh("elephant-with-holes.off", nullptr, merge), 106 + 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    KVXPolyGetHolesOper oper;
    oper.SetMesh(c.mesh.get());
    ASSERT_EQ(oper.Run(), KVX_S_OK);
    EXPECT_EQ(oper.GetNbHoles(), c.holes);
    ExpectHolesCoverBorders(*c.mesh, Holes(oper));
  }
}

TEST(KVXPolyGetHolesOper, RunningAgainReplacesTheHoles) {
  kvxtest::MeshPtr grid = kvxtest::GridWithHoles(10, 3);
  kvxtest::MeshPtr closed = kvxtest::Icosphere(1);
  KVXPolyGetHolesOper oper;
  oper.SetMesh(grid.get());
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  const std::vector<Hole> first = Holes(oper);
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_EQ(Holes(oper), first);

  // A copy owns its lists: it outlives a new run of the original.
  KVXPolyGetHolesOper copy(oper);
  oper.SetMesh(closed.get());
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_EQ(oper.GetNbHoles(), 0);
  EXPECT_EQ(Holes(copy), first);
  copy = oper;
  EXPECT_EQ(copy.GetNbHoles(), 0);

  oper.SetMesh(nullptr);
  EXPECT_EQ(oper.Run(), KVX_E_FAIL);
  EXPECT_EQ(oper.GetNbHoles(), 0);
}

TEST(KVXPolyGetHolesOper, HoleOutOfRangeIsReported) {
  kvxtest::MeshPtr square = Square();
  KVXPolyGetHolesOper oper;
  oper.SetMesh(square.get());
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  kvxtest::ThrowOnFatalError toThrow;
  EXPECT_THROW(oper.GetHole(2), kvxtest::FatalErrorException);
  EXPECT_THROW(oper.GetHolePtr(0), kvxtest::FatalErrorException);
}

// The concrete mesh is scanned in place, any other mesh through its
// interface: the same result, the same holes in the same order.
TEST(KVXPolyGetHolesOper, ConcreteMeshAgreesWithInterfacePath) {
  for (const kvxtest::NamedMesh& c : kvxtest::ScanFixtures()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    const kvxtest::ForwardingMesh other(kvxtest::MeshPtr::Share(c.mesh.get()));
    KVXPolyGetHolesOper direct(*c.mesh), forwarded(other);
    const KVXResult r = direct.Run();
    EXPECT_EQ(forwarded.Run(), r);
    if (r != KVX_S_OK) continue;
    EXPECT_EQ(Holes(direct), Holes(forwarded));
  }
}

TEST(KVXPolyGetHolesOper, NonManifoldAndMisorientedBordersNeverHang) {
  // Three triangles on one bar, and a square whose second triangle is turned
  // against the first: the walk cannot go round in the triangles' orientation.
  // The run must end, and a success must still list only free bars.
  kvxtest::MeshPtr book = kvxtest::BarSharedByThree();
  kvxtest::MeshPtr misoriented = kvxtest::MakeMesh(
      std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 4, 3}});
  for (const KVXIPolyMesh* mesh : {static_cast<const KVXIPolyMesh*>(book.get()),
                                   static_cast<const KVXIPolyMesh*>(misoriented.get())}) {
    KVXPolyGetHolesOper oper;
    oper.SetMesh(mesh);
    const KVXResult r = oper.Run();
    if (r != KVX_S_OK) {
      EXPECT_EQ(r, KVX_E_FAIL);
      continue;
    }
    for (const Hole& hole : Holes(oper))
      for (std::size_t i = 0; i + 1 < hole.size(); ++i) EXPECT_TRUE(mesh->IsBoundaryBar(hole[i], hole[i + 1]));
  }
  // On the misoriented square each triangle's border stops where the
  // orientation turns: two open chains.
  KVXPolyGetHolesOper oper;
  oper.SetMesh(misoriented.get());
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_EQ(Holes(oper), (std::vector<Hole>{{1, 2, 3}, {1, 4, 3}}));
}

}  // namespace
