#pragma once
// Meshes for comparing a whole-mesh pass on the concrete mesh with the same
// pass through the mesh interface alone: clean and broken fixtures (holes,
// index gaps, removed triangles, pinched borders, non-manifold bars, a soup)
// and the real meshes of tests/data. Entries that cannot be made are null.
#include <string>
#include <vector>

#include "KVXTestMeshes.h"

namespace kvxtest {

struct NamedMesh {
  std::string name;
  MeshPtr mesh;
};

std::vector<NamedMesh> ScanFixtures();

}  // namespace kvxtest
