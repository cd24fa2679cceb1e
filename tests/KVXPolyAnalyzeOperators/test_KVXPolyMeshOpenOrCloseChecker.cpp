/*
 * A bar counts as open when the triangles running along it one way do not balance those running
 * the other way, and a mesh is closed when it has no open bar. The tests check single bars on
 * small hand-written fans, then whole meshes, where the checker's answer and its optional count
 * are compared with CountOpenBars, a separate tally made from the triangle list. The same meshes
 * are also passed through a forwarding wrapper, so that both ways of reading a mesh are held to
 * one result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "KVXPolyMeshOpenOrCloseChecker.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"
#include "KVXTestScanFixtures.h"

namespace {

using Triangles = std::vector<std::array<int, 3>>;

// Vertices 1 and 2 are the ends of the bar under test; every other vertex is
// the apex of one triangle on it.
kvxtest::MeshPtr Fan(const Triangles& iTriangles) {
  std::vector<KVXMathPoint> positions = {{0, 0, 0}, {1, 0, 0}};
  int maxVertex = 0;
  for (const auto& t : iTriangles) maxVertex = std::max({maxVertex, t[0], t[1], t[2]});
  // Apexes get distinct places, odd ones at z = 1 and even ones at z = -1; vertex 4, for example,
  // lands at (0.5, 4, -1).
  for (int v = 3; v <= maxVertex; ++v) positions.push_back({0.5, static_cast<double>(v), v % 2 ? 1.0 : -1.0});
  return kvxtest::MakeMesh(positions, iTriangles);
}

// The open bars counted from the triangle list alone.
int CountOpenBars(const KVXIPolyMesh& iMesh) {
  std::map<std::pair<int, int>, int> sums;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int v[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, v) < 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      // The key is the bar with its smaller vertex first, and the sign is the direction of travel.
      // Triangle {1, 2, 3} adds +1 to (1,2) and (2,3) and -1 to (1,3); a neighbour {2, 1, 4} then
      // brings (1,2) back to 0.
      sums[std::minmax(a, b)] += a < b ? 1 : -1;
    }
  }
  // A bar counts once however large its imbalance: a sum of 2 is one open bar, as is a sum of -1.
  return static_cast<int>(std::count_if(sums.begin(), sums.end(), [](const auto& s) { return s.second != 0; }));
}

TEST(KVXPolyMeshOpenOrCloseChecker, OpenBarTable) {
  // Summing directions along 1-2 gives the expected answers: three triangles make 1 - 1 - 1 = -1,
  // open; four in balance make 1 - 1 + 1 - 1 = 0, closed; four out of balance make 3 - 1 = 2,
  // open. A pair that no triangle uses is not open.
  struct Case {
    const char* name;
    Triangles triangles;
    int a, b;
    bool open;
  } cases[] = {
      {"boundary bar", {{1, 2, 3}}, 1, 2, true},
      {"boundary bar, asked reversed", {{1, 2, 3}}, 2, 1, true},
      {"two triangles of opposite sense", {{1, 2, 3}, {2, 1, 4}}, 1, 2, false},
      {"flipped neighbour", {{1, 2, 3}, {1, 2, 4}}, 1, 2, true},
      {"flipped neighbour, bar found at side 2", {{3, 1, 2}, {2, 4, 1}}, 2, 1, true},
      {"three triangles", {{1, 2, 3}, {2, 1, 4}, {2, 1, 5}}, 1, 2, true},
      {"four triangles in balance", {{1, 2, 3}, {2, 1, 4}, {5, 1, 2}, {6, 2, 1}}, 1, 2, false},
      {"four triangles out of balance", {{1, 2, 3}, {1, 2, 4}, {1, 2, 5}, {2, 1, 6}}, 1, 2, true},
      {"pair that is no bar", {{1, 2, 3}, {2, 1, 4}}, 3, 4, false},
      {"vertices the mesh lacks", {{1, 2, 3}}, 7, 9, false},
      {"same vertex twice", {{1, 2, 3}}, 1, 1, false},
  };
  KVXPolyMeshOpenOrCloseChecker checker;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr mesh = Fan(c.triangles);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(checker.IsOpenBar(*mesh, c.a, c.b), c.open);
  }
}

kvxtest::MeshPtr TetrahedronWithOneFlippedTriangle() {
  kvxtest::MeshPtr mesh = kvxtest::Tetrahedron();
  // Reversing one triangle of the closed surface turns the sums of its three bars from 0 to 2 or
  // -2, which gives the 3 open bars expected below.
  if (mesh) mesh->ReverseTriangle(2);
  return mesh;
}

TEST(KVXPolyMeshOpenOrCloseChecker, ClosureAndOpenBarCountOverFixtures) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    // A value of -1 means that no number is written by hand and the tally from CountOpenBars is
    // used instead. For grid 4 the 16 is the outline, 4 sides of 4 bars.
    int openBars;
  } cases[] = {
      {"tetrahedron", kvxtest::Tetrahedron(), 0},
      {"single triangle", kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}), 3},
      {"tetrahedron with one flipped triangle", TetrahedronWithOneFlippedTriangle(), 3},
      {"duplicated triangle", kvxtest::DuplicateTriangle(), 3},
      {"no triangle", kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}}, {}), 0},
      {"grid 4", kvxtest::Grid(4), 16},
      {"bar shared by three", kvxtest::BarSharedByThree(), -1},
      {"pinched vertex", kvxtest::PinchedVertex(), 0},
      {"torus", kvxtest::Torus(8, 5), 0},
      {"icosphere 3", kvxtest::Icosphere(3), 0},
      {"sphere with 3 holes", kvxtest::SphereWithHoles(3, 3), 9},
      {"zero-area sliver", kvxtest::ZeroAreaSliver(), -1},
      {"tetrahedron with index gaps", kvxtest::WithIndexGaps(*kvxtest::Tetrahedron()), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    const int expected = c.openBars >= 0 ? c.openBars : CountOpenBars(*c.mesh);
    // The handwritten number is checked against the tally first, so a fixture that differs from
    // its description stops the test before the checker is judged.
    ASSERT_EQ(CountOpenBars(*c.mesh), expected);
    KVXPolyMeshOpenOrCloseChecker checker;
    // No count can be -7, so a counter that was never written shows up.
    int counter = -7;
    EXPECT_EQ(checker.IsMeshClosed(*c.mesh, &counter), expected == 0);
    EXPECT_EQ(counter, expected);
    EXPECT_EQ(checker.IsMeshClosed(*c.mesh), expected == 0);
  }
}

// The concrete mesh is read in place; any other mesh through its interface.
// Both must give the same answers, on clean meshes and on broken ones.
TEST(KVXPolyMeshOpenOrCloseChecker, ConcreteMeshAgreesWithInterfacePath) {
  for (const kvxtest::NamedMesh& c : kvxtest::ScanFixtures()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    const kvxtest::ForwardingMesh other(kvxtest::MeshPtr::Share(c.mesh.get()));
    KVXPolyMeshOpenOrCloseChecker checker;
    int direct = -7, forwarded = -7;
    const bool closed = checker.IsMeshClosed(*c.mesh, &direct);
    EXPECT_EQ(checker.IsMeshClosed(other, &forwarded), closed);
    EXPECT_EQ(direct, forwarded);
    // Two unwritten counters would both still be -7 and compare equal; this comparison rules that
    // out.
    EXPECT_EQ(direct, CountOpenBars(*c.mesh));
    EXPECT_EQ(checker.IsMeshClosed(*c.mesh), closed);
    EXPECT_EQ(checker.IsMeshClosed(other), closed);
  }
}

TEST(KVXPolyMeshOpenOrCloseChecker, RunIsTheBaseDefault) {
  kvxtest::MeshPtr mesh = kvxtest::Tetrahedron();
  KVXPolyMeshOpenOrCloseChecker checker;
  checker.SetMesh(mesh.get());
  // Run fails even with a mesh set, so results have to come from IsMeshClosed and IsOpenBar, which
  // take the mesh as an argument.
  EXPECT_EQ(checker.Run(), KVX_E_FAIL);
}

}  // namespace
