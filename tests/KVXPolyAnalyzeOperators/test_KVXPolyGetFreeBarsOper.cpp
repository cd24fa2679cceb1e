/*
 * Checks the search for free bars, the sides that belong to a single triangle, and for the
 * boundary vertices at their ends. Both operators can fill lists or only give a count, and the
 * tests hold the two forms against each other and against the mesh's own queries. The fixtures
 * cover closed, open and branching meshes as well as index gaps. A further test compares the
 * results on a mesh with those on a wrapper around it.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "KVXPolyGetBoundaryVerticesOper.h"
#include "KVXPolyGetFreeBarsOper.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"
#include "KVXTestScanFixtures.h"

namespace {

std::vector<int> ToVector(const KVXRawCollint& iList) { return std::vector<int>(iList.begin(), iList.end()); }

TEST(KVXPolyGetFreeBarsOper, SingleTriangleGivesItsSidesInOrder) {
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  ASSERT_TRUE(mesh);
  KVXPolyGetFreeBarsOper oper(mesh.get());
  // The lists start with unrelated values and different lengths, so the test sees whether Run
  // replaces their content or adds to it.
  KVXRawCollint firsts{9, 9}, seconds{9}, triangles{9, 9, 9};
  ASSERT_EQ(oper.Run(firsts, seconds, &triangles), KVX_S_OK);
  EXPECT_EQ(ToVector(firsts), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ToVector(seconds), (std::vector<int>{2, 3, 1}));
  // The triangle carries three free bars but is listed once.
  EXPECT_EQ(ToVector(triangles), std::vector<int>{1});

  KVXPolyGetBoundaryVerticesOper boundary(mesh.get());
  KVXRawCollint vertices{7};
  ASSERT_EQ(boundary.Run(vertices), KVX_S_OK);
  EXPECT_EQ(ToVector(vertices), (std::vector<int>{1, 2, 3}));
}

TEST(KVXPolyGetFreeBarsOper, CountsAndListsOverFixtures) {
  // A vertex that no triangle uses is no boundary vertex.
  kvxtest::MeshPtr strip = kvxtest::MakeMesh(
      std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}}, {{1, 2, 3}, {2, 4, 3}});
  // The carriers are the distinct triangles with at least one free bar. The strip has 2 * 3 = 6
  // sides, two of which are the shared bar 2-3, which leaves 4. Where three triangles share a bar
  // there are 9 sides, three of them that bar, which leaves 6: a bar with more than two triangles
  // is not free either.
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    int freeBars, carriers, boundaryVertices;  // carriers -1: not checked
  } cases[] = {
      {"tetrahedron", kvxtest::Tetrahedron(), 0, 0, 0},
      {"icosphere 2", kvxtest::Icosphere(2), 0, 0, 0},
      {"strip of two triangles and a loose vertex", std::move(strip), 4, 2, 4},
      {"grid 3", kvxtest::Grid(3), 12, -1, 12},
      {"open cone", kvxtest::OpenCone(7), 7, 7, 7},
      {"bar shared by three", kvxtest::BarSharedByThree(), 6, 3, 5},
      {"sphere with 2 holes", kvxtest::SphereWithHoles(2, 2), 6, 6, 6},
      {"grid 3 with index gaps", kvxtest::WithIndexGaps(*kvxtest::Grid(3)), 12, -1, 12},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    const KVXIPolyMesh& mesh = *c.mesh;
    KVXPolyGetFreeBarsOper oper(&mesh);
    KVXRawCollint firsts, seconds, triangles;
    ASSERT_EQ(oper.Run(firsts, seconds, &triangles), KVX_S_OK);
    ASSERT_EQ(firsts.Size(), c.freeBars);
    ASSERT_EQ(seconds.Size(), c.freeBars);
    // Each bar once, as a side of a listed triangle in that triangle's sense.
    std::set<std::pair<int, int>> seen;
    // These lists count from 1, so the last valid index is Size() itself.
    for (int i = 1; i <= firsts.Size(); ++i) {
      const int a = firsts[i], b = seconds[i];
      EXPECT_TRUE(mesh.IsBoundaryBar(a, b)) << a << " " << b;
      // The pair is sorted before it is stored, so a bar listed once in each direction counts as a
      // repeat.
      EXPECT_TRUE(seen.insert(std::minmax(a, b)).second) << "listed twice: " << a << " " << b;
      int t1 = 0, t2 = 0;
      ASSERT_GE(mesh.GetBarTriangles(a, b, t1, t2), 0);
      // The first triangle returned is the one that runs the bar from a to b. It is 0 when the
      // only triangle runs it the other way, so this checks the direction in which the bar was
      // listed.
      EXPECT_NE(t1, 0) << "bar not in its triangle's sense: " << a << " " << b;
      // Locate gives a position from 1, so anything lower means that the triangle is not in the
      // list.
      EXPECT_GE(triangles.Locate(t1), 1);
    }
    if (c.carriers >= 0) {
      EXPECT_EQ(triangles.Size(), c.carriers);
    }
    // Strictly rising numbers prove the order and rule out duplicates at once.
    for (int i = 2; i <= triangles.Size(); ++i) EXPECT_LT(triangles[i - 1], triangles[i]);

    // Starts at -1, which no count can be, so a Run that leaves it alone would be noticed.
    int count = -1;
    EXPECT_EQ(oper.Run(count), KVX_S_OK);
    EXPECT_EQ(count, c.freeBars);
    KVXRawCollint firstsOnly, secondsOnly;
    // The triangle list is optional: passing null must not change the bars found.
    ASSERT_EQ(oper.Run(firstsOnly, secondsOnly, nullptr), KVX_S_OK);
    EXPECT_EQ(firstsOnly, firsts);

    KVXPolyGetBoundaryVerticesOper boundary(&mesh);
    KVXRawCollint vertices;
    ASSERT_EQ(boundary.Run(vertices), KVX_S_OK);
    EXPECT_EQ(vertices.Size(), c.boundaryVertices);
    for (int v : vertices) EXPECT_TRUE(mesh.IsBoundaryVertex(v)) << v;
    for (int i = 2; i <= vertices.Size(); ++i) EXPECT_LT(vertices[i - 1], vertices[i]);
    count = -1;
    EXPECT_EQ(boundary.Run(count), KVX_S_OK);
    EXPECT_EQ(count, c.boundaryVertices);
  }
}

// The concrete mesh is scanned in place, any other mesh through its
// interface: the same bars, triangles and vertices in the same order.
TEST(KVXPolyGetFreeBarsOper, ConcreteMeshAgreesWithInterfacePath) {
  // Runs both operators in both forms on one mesh and packs the four lists into a single value to
  // compare. EXPECT is used because a failed ASSERT returns without a value, which a lambda with a
  // result does not allow.
  const auto lists = [](const KVXIPolyMesh& iMesh) {
    KVXRawCollint firsts, seconds, triangles, vertices;
    KVXPolyGetFreeBarsOper bars(&iMesh);
    KVXPolyGetBoundaryVerticesOper ends(&iMesh);
    int nbBars = -1, nbVertices = -1;
    EXPECT_EQ(bars.Run(firsts, seconds, &triangles), KVX_S_OK);
    EXPECT_EQ(bars.Run(nbBars), KVX_S_OK);
    EXPECT_EQ(ends.Run(vertices), KVX_S_OK);
    EXPECT_EQ(ends.Run(nbVertices), KVX_S_OK);
    EXPECT_EQ(nbBars, firsts.Size());
    EXPECT_EQ(nbVertices, vertices.Size());
    return std::vector<std::vector<int>>{{firsts.begin(), firsts.end()},
                                         {seconds.begin(), seconds.end()},
                                         {triangles.begin(), triangles.end()},
                                         {vertices.begin(), vertices.end()}};
  };
  for (const kvxtest::NamedMesh& c : kvxtest::ScanFixtures()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    // The wrapper hands on to the same mesh but is of another class, so the operators cannot
    // recognise the concrete mesh and have to go through the interface.
    const kvxtest::ForwardingMesh other(kvxtest::MeshPtr::Share(c.mesh.get()));
    EXPECT_EQ(lists(*c.mesh), lists(other));
  }
}

TEST(KVXPolyGetFreeBarsOper, WithoutMeshEveryRunFails) {
  KVXPolyGetFreeBarsOper bars(nullptr);
  KVXRawCollint firsts{1}, seconds{2}, triangles{3};
  EXPECT_EQ(bars.Run(firsts, seconds, &triangles), KVX_E_FAIL);
  EXPECT_EQ(bars.Run(), KVX_E_FAIL);
  int count = 5;
  EXPECT_EQ(bars.Run(count), KVX_E_FAIL);
  // The count is set to 0 even though the run failed, so a caller never reads a stale number.
  EXPECT_EQ(count, 0);

  KVXPolyGetBoundaryVerticesOper vertices(nullptr);
  KVXRawCollint list{4};
  EXPECT_EQ(vertices.Run(list), KVX_E_FAIL);
  count = 5;
  EXPECT_EQ(vertices.Run(count), KVX_E_FAIL);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(vertices.Run(), KVX_E_FAIL);
}

}  // namespace
