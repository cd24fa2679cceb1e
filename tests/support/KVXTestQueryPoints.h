#pragma once
// Query point sets over a mesh for the closest-point tests and benchmarks.
// Each set depends on the mesh and the seed only.
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"

namespace kvxtest {

// Near the surface with noise: a point on a triangle drawn with probability
// proportional to its area, moved by a Gaussian of iNoise box diagonals on
// each axis. Empty for a mesh without area.
std::vector<KVXMathPoint> NoisyPointsNearSurface(const KVXIPolyMesh& iMesh, int iCount, double iNoise = 0.01,
                                                 unsigned iSeed = 7);

// Uniform in the mesh's box enlarged by iMargin of its extent on each side.
std::vector<KVXMathPoint> PointsInBox(const KVXIPolyMesh& iMesh, int iCount, double iMargin = 0.1, unsigned iSeed = 8);

}  // namespace kvxtest
