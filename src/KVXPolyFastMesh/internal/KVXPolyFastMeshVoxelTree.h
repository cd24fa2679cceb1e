#pragma once
// The bounding-volume tree of a fast mesh: the platform's tree over the mesh's
// triangles, plus a copy of each triangle's vertices and corner positions in
// the tree's leaf order, so that a ray walk reads contiguous memory instead of
// asking the mesh for every candidate.
#include <memory>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLargeBlock.h"
#include "KVXPolyVoxelHybridTree.h"

class KVXPolyFastMeshVoxelTree : public KVXPolyVoxelHybridTree {
 public:
  // A triangle as the walk reads it: its corners P1, P2, P3 in GetTriangle
  // order, then the triangle's index and vertices, read on a hit from the
  // lines loaded for the corners rather than from a line of their own (96
  // bytes at a multiple of 32: never more than two cache lines).
  struct alignas(32) Triangle {
    double corners[9];
    int triangle;
    int vertices[3];
  };

  // Over a blank tree and the precision it gave; takes a reference on iMesh.
  KVXPolyFastMeshVoxelTree(const KVXPolyVoxelHybridTree& iBlank, double iPrecision, KVXIPolyMesh& iMesh);
  ~KVXPolyFastMeshVoxelTree() override;
  KVXPolyFastMeshVoxelTree(const KVXPolyFastMeshVoxelTree&) = delete;
  KVXPolyFastMeshVoxelTree& operator=(const KVXPolyFastMeshVoxelTree&) = delete;

  // The box of the triangle's three corners (GetTrianglePositions); the
  // result is the mesh call's, the box staying empty on its failure.
  KVXResult GetElementBox(int iTriangle, KVXMathBox& oBox) override;

  // Every triangle of the mesh at once, in the order of its triangle
  // iterator, read from the arrays of the concrete mesh: the tree and records
  // that AddElement on each would give. KVX_S_FALSE (nothing added) when the
  // mesh is of another kind or a triangle has a vertex that is not one (add
  // them one by one then); KVX_E_OUTOFMEMORY.
  KVXResult AddMeshTriangles();

  // After ClassifyVoxelStradlers: lays the triangles out in leaf order.
  // 0 or KVX_E_OUTOFMEMORY.
  KVXResult FinishBuild();

  // After FinishBuild: the copy of the nodes that ray casts walk
  // (TakeDepthFirstNodes), for fewer misses on the way down. Without it (an
  // allocation failure) they walk the nodes as built; the same leaves come
  // in the same order either way.
  void MakeWalkNodes();
  const Node* GetWalkNodes() const { return _walkNodes.empty() ? GetNodes() : _walkNodes.data(); }

  // The triangles in leaf order (slot i of the tree is entry i).
  const Triangle* GetTriangles() const { return _slotTriangles.get(); }

  // The tree's candidates near a segment as a mesh triangle iterator (one
  // reference for the caller); null on an allocation failure.
  KVXIPolyMeshTriangleIterator* NewSegmentTriangleIterator(const Segment& iSegment, double iTolerance) const;

 private:
  KVXIPolyMesh* _mesh;
  bool _fromArrays = false;              // AddMeshTriangles: FinishBuild reads the mesh's arrays
  std::vector<Triangle> _added;          // in AddElement order, until FinishBuild
  // In leaf order, null for a tree without slots; large ones in huge pages
  // (see KVXLargeBlock). Left uninitialised when allocated: FinishBuild
  // writes every entry (on the workers for many).
  KVXLargeBlock::Array<Triangle> _slotTriangles;
  NodeArray _walkNodes;                  // MakeWalkNodes; empty: GetNodes()
  // The array for iCount slots, or false on an allocation failure.
  bool AllocateSlots(int iCount);
};
