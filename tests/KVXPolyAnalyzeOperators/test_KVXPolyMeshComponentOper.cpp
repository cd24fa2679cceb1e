/*
 * Checks that the triangles of a mesh are split into shells, one domain for each group connected
 * through shared bars. Each test gives the operator a mesh and a domain container, runs it, then
 * reads the domains back from the container, which the test owns. Parameterized cases compare the
 * number of shells on different shapes, and a helper checks that the domains partition the mesh.
 * The other tests cover missing inputs, repeated runs and a very long chain of triangles.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "KVXPolyAttributeDomains.h"
#include "KVXPolyMeshComponentOper.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// Every triangle of the mesh lies in exactly one domain.
void ExpectPartition(const KVXIPolyMesh& iMesh, const KVXPolyAttributeDomains& iDomains) {
  // A multiset keeps repeats, so a triangle listed in two domains counts twice and fails the check
  // for exactly one below.
  std::multiset<int> seen;
  for (int d = 1; d <= iDomains.GetNbDomains(); ++d)
    for (int t : iDomains.GetTrianglesFromDomain(d)) {
      seen.insert(t);
      // The lookup from triangle to domain must agree with the domain's own list.
      EXPECT_EQ(iDomains.GetDomainFromTriangle(t), d);
    }
  EXPECT_EQ(static_cast<int>(seen.size()), iMesh.GetNbTriangles());
  // Triangle numbers may have gaps, so the loop runs to the highest index and skips the unused
  // ones. With the total already equal to the triangle count, one hit for each live triangle
  // leaves no room for a dead number in a domain.
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    if (iMesh.IsTriangle(t)) {
      EXPECT_EQ(seen.count(t), 1u) << "triangle " << t;
    }
  }
}

// make is a plain function pointer: the lambdas in the table capture nothing and convert to it, so
// a mesh is built when its case runs and not when the tests are registered.
struct ShellCase {
  std::string name;
  MeshPtr (*make)();
  int shells;
};

class ComponentShells : public testing::TestWithParam<ShellCase> {};

TEST_P(ComponentShells, OneDomainPerShell) {
  MeshPtr mesh = GetParam().make();
  ASSERT_TRUE(mesh);
  KVXPolyAttributeDomains domains(0);
  KVXPolyMeshComponentOper op;
  op.SetMesh(mesh.get());
  op.SetDomains(&domains);
  ASSERT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(domains.GetNbDomains(), GetParam().shells);
  ExpectPartition(*mesh, domains);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ComponentShells,
    testing::Values(ShellCase{"TwoDisjointCubes", [] { return kvxtest::TwoDisjointCubes(); }, 2},
                    ShellCase{"Icosphere", [] { return kvxtest::Icosphere(2); }, 1},
                    ShellCase{"Torus", [] { return kvxtest::Torus(8, 5); }, 1},
                    // Two tetrahedra touching at one vertex share no bar: two shells.
                    ShellCase{"PinchedVertex", [] { return kvxtest::PinchedVertex(); }, 2},
                    // The pages of a book hinge on one bar: one shell.
                    ShellCase{"BarSharedByThree", [] { return kvxtest::BarSharedByThree(); }, 1},
                    ShellCase{"DuplicateTriangle", [] { return kvxtest::DuplicateTriangle(); }, 1},
                    ShellCase{"GridWithHoles", [] { return kvxtest::GridWithHoles(8, 3); }, 1},
                    ShellCase{"GappedTwoCubes",
                              [] {
                                MeshPtr cubes = kvxtest::TwoDisjointCubes();
                                return kvxtest::WithIndexGaps(*cubes);
                              },
                              2},
                    ShellCase{"Empty", [] { return kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{}); }, 0}),
    [](const testing::TestParamInfo<ShellCase>& info) { return info.param.name; });

TEST(KVXPolyMeshComponentOper, TwoCubesAreNumberedInOrder) {
  MeshPtr mesh = kvxtest::TwoDisjointCubes();
  KVXPolyAttributeDomains domains(0);
  KVXPolyMeshComponentOper op;
  op.SetMesh(mesh.get());
  op.SetDomains(&domains);
  ASSERT_EQ(op.Run(), KVX_S_OK);
  ASSERT_EQ(domains.GetNbDomains(), 2);
  // Each cube has six faces of two triangles, hence 12 per domain.
  EXPECT_EQ(domains.GetTrianglesFromDomain(1).Size(), 12);
  EXPECT_EQ(domains.GetTrianglesFromDomain(2).Size(), 12);
}

TEST(KVXPolyMeshComponentOper, MissingInputsFailAndTouchNothing) {
  MeshPtr mesh = kvxtest::Tetrahedron();
  KVXPolyAttributeDomains domains(0);
  // The one empty domain added here makes a change visible: after both failed runs there must
  // still be one domain, and it must still be empty.
  domains.AddDomain();
  {
    KVXPolyMeshComponentOper op;
    op.SetMesh(mesh.get());
    EXPECT_EQ(op.Run(), KVX_E_FAIL);
  }
  {
    KVXPolyMeshComponentOper op;
    op.SetDomains(&domains);
    EXPECT_EQ(op.Run(), KVX_E_FAIL);
  }
  EXPECT_EQ(domains.GetNbDomains(), 1);
  EXPECT_EQ(domains.GetTrianglesFromDomain(1).Size(), 0);
}

// The operator does not clear the container. The second run adds two more domains, but the
// triangles stay in the first two, so the partition still holds with domains 3 and 4 empty. A
// caller who wants a fresh result needs a fresh container.
TEST(KVXPolyMeshComponentOper, SecondRunAppendsEmptyDomains) {
  MeshPtr mesh = kvxtest::TwoDisjointCubes();
  KVXPolyAttributeDomains domains(0);
  KVXPolyMeshComponentOper op;
  op.SetMesh(mesh.get());
  op.SetDomains(&domains);
  ASSERT_EQ(op.Run(), KVX_S_OK);
  ASSERT_EQ(op.Run(), KVX_S_OK);
  ASSERT_EQ(domains.GetNbDomains(), 4);
  EXPECT_EQ(domains.GetTrianglesFromDomain(3).Size(), 0);
  EXPECT_EQ(domains.GetTrianglesFromDomain(4).Size(), 0);
  ExpectPartition(*mesh, domains);
}

// The component search walks neighbours with an explicit queue: a strip whose
// dual graph is a path of 300K triangles must not exhaust the stack.
TEST(KVXPolyMeshComponentOper, LongStripIsOneShell) {
  MeshPtr mesh = kvxtest::Strip(300000);
  KVXPolyAttributeDomains domains(0);
  KVXPolyMeshComponentOper op;
  op.SetMesh(mesh.get());
  op.SetDomains(&domains);
  ASSERT_EQ(op.Run(), KVX_S_OK);
  ASSERT_EQ(domains.GetNbDomains(), 1);
  EXPECT_EQ(domains.GetTrianglesFromDomain(1).Size(), 300000);
}

}  // namespace
