#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KVXPolyMeshConsistentOrientationChecker.h"
#include "KVXPolyMeshImpl.h"
#include "KVXTaskParallel.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"
#include "internal/KVXPolyTrimOrientation.h"

namespace {

// Grid(4) with extra triangles above it: a triangle standing in the plane
// x = 0.3 (normal along x, perpendicular to the grid's), and optionally a flat
// one facing up that runs their shared bar the same way (a pair no normal
// test can make consistent).
kvxtest::MeshPtr GridWithStandingTriangle(bool iWithUnfixablePair) {
  kvxtest::MeshPtr grid = kvxtest::Grid(4);
  std::vector<KVXMathPoint> positions;
  for (int v = 1; v <= grid->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    grid->GetVertexPosition(v, p);
    positions.push_back(p);
  }
  std::vector<std::array<int, 3>> triangles;
  for (int t = 1; t <= grid->GetMaxTriangleIndex(); ++t) {
    int v[3];
    grid->GetTriangle(t, v);
    triangles.push_back({v[0], v[1], v[2]});
  }
  const int a = static_cast<int>(positions.size()) + 1;
  positions.push_back({0.3, 0.2, 0.5});
  positions.push_back({0.3, 0.6, 0.5});
  positions.push_back({0.3, 0.4, 0.9});
  triangles.push_back({a, a + 1, a + 2});
  if (iWithUnfixablePair) {
    positions.push_back({0.0, 0.4, 0.5});
    triangles.push_back({a, a + 1, a + 3});
  }
  return kvxtest::MakeMesh(positions, triangles);
}

TEST(KVXPolyTrimOrientation, ReversesOnlyWhatFacesAgainstTheReference) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    kvxtest::MeshPtr reference;
    std::vector<int> flipped;  // triangles reversed before the check
    bool restored;             // the flipped triangles come back; otherwise the mesh ends as it entered
  };
  std::vector<Case> cases;
  cases.push_back({"consistent mesh", kvxtest::Icosphere(2), kvxtest::Icosphere(2), {}, true});
  cases.push_back({"sphere with reversed triangles", kvxtest::Icosphere(2), kvxtest::Icosphere(2), {1, 9, 40, 77, 200},
                   true});
  // The standing triangle's normal is perpendicular to the grid's: not reversed.
  cases.push_back({"dot product exactly 0", GridWithStandingTriangle(false), kvxtest::Grid(4), {5}, true});
  cases.push_back({"reversals leaving it inconsistent", GridWithStandingTriangle(true), kvxtest::Grid(4), {5}, false});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = kvxtest::MeshText(*c.mesh);
    for (int t : c.flipped) c.mesh->ReverseTriangle(t);
    const std::string entered = kvxtest::MeshText(*c.mesh);
    EXPECT_EQ(KVXPolyReorientAgainstReference(*c.mesh, *c.reference, nullptr), 0);
    EXPECT_EQ(kvxtest::MeshText(*c.mesh), c.restored ? original : entered);
    if (c.restored) {
      EXPECT_EQ(KVXPolyMeshConsistentOrientationChecker::Check(c.mesh.get()), 0);
    }
  }
}

TEST(KVXPolyTrimOrientation, FailsWhenTheReferenceCannotBeSearched) {
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(1);
  sphere->ReverseTriangle(3);
  KVXPolyMeshImpl* empty = KVXPolyMeshImpl::New();
  EXPECT_EQ(KVXPolyReorientAgainstReference(*sphere, *empty, nullptr), 1);
  empty->Release();
}

TEST(KVXPolyTrimOrientationParallel, SameReversalsWithOneAndFourWorkers) {
  kvxtest::MeshPtr reference = kvxtest::Icosphere(4);
  const std::string original = kvxtest::MeshText(*reference);
  std::vector<std::string> results;
  for (int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    KVXTaskParallel::ScopedConcurrency limit(workers);
    kvxtest::MeshPtr mesh = kvxtest::Icosphere(4);
    for (int t = 1; t <= mesh->GetMaxTriangleIndex(); t += 7) mesh->ReverseTriangle(t);
    ASSERT_EQ(KVXPolyReorientAgainstReference(*mesh, *reference, nullptr), 0);
    results.push_back(kvxtest::MeshText(*mesh));
  }
  EXPECT_EQ(results[0], original);
  EXPECT_EQ(results[1], original);
}

}  // namespace
