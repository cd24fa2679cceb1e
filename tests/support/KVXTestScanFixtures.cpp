/*
 * Collects named meshes in a fixed order, the synthetic ones first and then those read from data
 * files. Each mesh is moved into the list, which then holds it for the caller. The helper that
 * adds an entry accepts a null mesh as it is, so callers must check each one before use.
 */
#include "KVXTestScanFixtures.h"

#include <utility>

#include "KVXTestMeshIO.h"

namespace kvxtest {

std::vector<NamedMesh> ScanFixtures() {
  std::vector<NamedMesh> meshes;
  const auto add = [&meshes](const char* iName, MeshPtr iMesh) { meshes.push_back({iName, std::move(iMesh)}); };
  add("tetrahedron", Tetrahedron());
  {
    MeshPtr flipped = Tetrahedron();
    if (flipped) flipped->ReverseTriangle(2);
    add("tetrahedron with one flipped triangle", std::move(flipped));
  }
  add("duplicated triangle", DuplicateTriangle());
  add("grid with holes", GridWithHoles(12, 3));
  add("sphere with holes", SphereWithHoles(3, 4));
  add("bar shared by three", BarSharedByThree());
  add("grid with fin", GridWithFin(6));
  add("pinched vertex", PinchedVertex());
  add("cones touching at apex", ConesTouchingAtApex(7));
  add("two disjoint cubes", TwoDisjointCubes());
  add("triangle soup", TriangleSoup(40));
  // The source is dereferenced to make the gapped copy, so a null one adds no entry at all.
  if (MeshPtr sphere = SphereWithHoles(2, 2)) add("sphere with holes and index gaps", WithIndexGaps(*sphere));
  if (MeshPtr torus = Torus(9, 6)) add("torus with index gaps", WithIndexGaps(*torus));
  {
    // Removed triangles (some with their vertices) and a reversed one leave
    // gaps and open bars.
    MeshPtr edited = Icosphere(3);
    if (edited) {
      // The second argument alternates, since the step is odd: 1 for triangle 5, 0 for 42, 1 for
      // 79. Starting at 5 leaves triangle 3 in place for the reversal below.
      for (int t = 5; t <= edited->GetMaxTriangleIndex(); t += 37) edited->RemoveTriangle(t, t % 2);
      edited->ReverseTriangle(3);
    }
    add("edited icosphere", std::move(edited));
  }
  for (const char* name : {"fandisk_large.off", "holes.off", "elephant-with-holes.off", "mech-holes-shark.off",
                           "npm_bunny.off", "three_peaks.off", "assimp_spider.stl"})
    add(name, ReadDataMesh(name));
  ReadOptions merge;
  merge.mergeCoincidentVertices = true;
  add("elephant-with-holes.off merged", ReadDataMesh("elephant-with-holes.off", nullptr, merge));
  return meshes;
}

}  // namespace kvxtest
