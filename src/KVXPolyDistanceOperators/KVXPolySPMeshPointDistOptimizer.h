#pragma once
// Lists the triangles of the octree cells that a cube around a point touches
// (the "macro voxels" around the point), to narrow a closest-point search to
// candidates near the point.
#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXRawCollint.h"

class KVXPolySPOctreeNode;
class KVXPolySPOctreePartition;

class KVXPolySPMeshPointDistOptimizer {
 public:
  // Builds an octree of the mesh's triangles over iBox with at most iDepth
  // levels. Neither step is checked: a depth outside 1 to 15 leaves 7, and a
  // mesh the octree refuses (its box not inside iBox's cube, non-finite
  // positions) leaves the octree empty, so every list comes out empty.
  KVXPolySPMeshPointDistOptimizer(KVXIPolyMesh& iMesh, KVXMathBox& iBox, int iDepth);
  // Takes ownership of a built octree (null for none).
  explicit KVXPolySPMeshPointDistOptimizer(KVXPolySPOctreePartition* iPartition);
  // Deletes the octree.
  virtual ~KVXPolySPMeshPointDistOptimizer();
  // Each optimizer owns its octree: a copy builds its own, of the source's
  // mesh over the same box and to the same depth, so it lists the same
  // triangles (none when the source has no octree or no mesh in it). An
  // assignment builds the new octree before it deletes the old one; when
  // memory runs out the copy has no octree.
  KVXPolySPMeshPointDistOptimizer(const KVXPolySPMeshPointDistOptimizer& iOther);
  KVXPolySPMeshPointDistOptimizer& operator=(const KVXPolySPMeshPointDistOptimizer& iOther);

  // Replaces oTriangles by every triangle of every octree leaf whose cube
  // meets the cube [center - halfEdge, center + halfEdge] (closed, no
  // tolerance), each once, in the order of a depth-first walk of the octree
  // (children 0 to 7). Returns 0; KVX_E_OUTOFMEMORY when memory runs out or
  // KVX_E_FAIL when the octree's cells disagree with its counts (the list is
  // then empty).
  KVXResult DoCubeProcess(KVXMathPoint& iCenter, double iHalfEdge, KVXRawCollint& oTriangles);

 private:
  struct Walk;
  void GiveTrianglesFromMacroVoxel(KVXPolySPOctreeNode* iNode, Walk& ioWalk);
  static void GiveChildBox(const KVXMathBox& iBox, int i, KVXMathBox& oChild);
  // A new octree over iBox to the depth of iSource, with iSource's mesh;
  // null without a source or when memory runs out.
  static KVXPolySPOctreePartition* BuildLike(const KVXPolySPOctreePartition* iSource, const KVXMathBox& iBox);

  KVXPolySPOctreePartition* _partition;
  KVXMathBox _queryBox;
  KVXMathBox _currentBox;
  // The box the octree was made over (a copy makes its own over it).
  KVXMathBox _buildBox;
};
