#pragma once
// Whether an operator may change both the topology and the vertex positions
// of a mesh: the mesh exists and hands out a writable position layer.
#include "KVXIPolyMesh.h"

namespace Poly {
bool IsFullyEditable(KVXIPolyMesh* iMesh);
}  // namespace Poly
