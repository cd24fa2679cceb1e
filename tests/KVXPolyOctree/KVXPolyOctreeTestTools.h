#pragma once
// Brute-force views of a triangle octree for the tests of this folder.
#include <string>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXPolySPOctreePartition.h"

namespace octreetest {

struct LeafView {
  std::string path;  // child numbers from the root, one digit each
  double box[3][2];
  std::vector<int> triangles;
};

// Every non-empty leaf, depth first, children 0 to 7.
std::vector<LeafView> CollectLeaves(const KVXPolySPOctreePartition& iPartition);

// "" when the tree is what the mesh's current geometry calls for, else the
// first difference: leaves ascending and non-empty; each node's count is the
// number of distinct triangles below it; no node at or below the maximum
// depth; a leaf above the maximum depth holds at most 6 triangles (unless
// iAllowFullLeaves); and the leaves list exactly the (leaf, triangle) pairs
// that the exact triangle-box test accepts, descending from the root through
// the tree's own nodes, for every mesh triangle inside the cube.
std::string CheckTree(const KVXPolySPOctreePartition& iPartition, const KVXIPolyMesh& iMesh,
                      bool iAllowFullLeaves = false);

}  // namespace octreetest
