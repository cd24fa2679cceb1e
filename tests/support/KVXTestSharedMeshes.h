#pragma once
// Meshes made once per process and shared by the benchmarks of a program, so
// that only the operator under test is timed.
#include "KVXPolyMeshImpl.h"

namespace kvxtest {

// iLevel > 0: Icosphere(iLevel) (levels 5, 6, 7, 8: about 20K, 80K, 330K and
// 1.3M triangles). iLevel 0: fandisk_large.off, the largest real mesh of
// tests/data (31,682 triangles). Null when the mesh cannot be made or read.
// A benchmark that edits the mesh must leave it as it found it.
KVXPolyMeshImpl* SharedMesh(int iLevel);

}  // namespace kvxtest
