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

// Meshes by size, made once per process: iCase 50, 300 and 1000 are fractal
// terrains of about 50K, 300K and 1M triangles (51,200, 299,538, 1,002,528);
// 51 a closed torus of 50K (points near its core or the centre of its hole
// are almost as close to whole rings of triangles); 2 fandisk_large.off
// split twice (506,912); any other value fandisk_large.off itself (31,682).
// Null when the mesh cannot be made or read.
KVXPolyMeshImpl* SizedMesh(int iCase);

}  // namespace kvxtest
