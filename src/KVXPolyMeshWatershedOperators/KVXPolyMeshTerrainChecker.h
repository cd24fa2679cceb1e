#pragma once
// Lists the triangles of a terrain mesh (z up) that overhang: those whose
// projection on the xy plane turns clockwise. Vertical and degenerate
// triangles are not listed.
#include <vector>

#include "KVXResult.h"

class KVXIPolyMesh;

class KVXPolyMeshTerrainChecker {
 public:
  // The mesh must outlive the checker.
  explicit KVXPolyMeshTerrainChecker(const KVXIPolyMesh& iMesh) : _mesh(iMesh) {}

  // From now on, triangles with a vertex on the mesh boundary are never listed.
  void IgnoreBoundaryTriangles() { _ignoreBoundary = true; }

  // Appends the overhanging triangles' ids to ioTriangles (what it holds stays
  // in front), in no particular order, in a parallel loop. 0x80004005 when the
  // mesh has no triangle iterator, no neighbourhood (when boundary triangles
  // are ignored), or a triangle could not be read; the triangles found are
  // appended in every case but the first two.
  KVXResult GetOverhangingTriangles(std::vector<int>& ioTriangles) const;

 private:
  const KVXIPolyMesh& _mesh;
  bool _ignoreBoundary = false;
};
