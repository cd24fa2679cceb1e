#pragma once
// Conformity of a triangle mesh: no vertex lies strictly inside a bar of a
// triangle that does not use it (a T-junction). A T-junction always leaves the
// bars on both of its sides with one triangle each, so only boundary bars and
// the vertices on them are compared.
#include <string>

#include "KVXIPolyMesh.h"

namespace kvxtest {

// "" when the mesh is conforming, else the first T-junction found ("vertex v
// inside bar (a, b)"). iTolerance: distance from the bar, relative to its
// length, still counted as on it. Quadratic in the number of boundary bars:
// meant for test-sized meshes.
std::string CheckConforming(const KVXIPolyMesh& iMesh, double iTolerance = 1e-9);

}  // namespace kvxtest
