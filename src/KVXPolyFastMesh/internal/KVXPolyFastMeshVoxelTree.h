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
  // order (72 bytes, never more than two cache lines). The triangle's index
  // and vertices, read only on a hit, are kept apart.
  struct Triangle {
    double corners[9];
  };
  struct TriangleIds {
    int triangle;
    int vertices[3];
  };
  // A triangle as the ray cast reads it: the corners of Triangle and the
  // index and vertices of TriangleIds side by side, so that a hit finds its
  // ids in the lines loaded for its corners instead of waiting on a line of
  // its own (96 bytes at a multiple of 32: never more than two cache lines).
  struct alignas(32) RayTriangle {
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

  // The triangles in leaf order (slot i of the tree is entry i).
  const Triangle* GetTriangles() const { return _slotTriangles.get(); }
  const TriangleIds* GetTriangleIds() const { return _slotIds.get(); }

  // After FinishBuild: entry i joins entries i of GetTriangles and
  // GetTriangleIds. 0, KVX_E_OUTOFMEMORY, or KVX_E_UNEXPECTED for slots
  // without records (GetRayTriangles then null).
  KVXResult MakeRayTriangles();
  const RayTriangle* GetRayTriangles() const { return _rayTriangles.get(); }

  // The tree's candidates near a segment as a mesh triangle iterator (one
  // reference for the caller); null on an allocation failure.
  KVXIPolyMeshTriangleIterator* NewSegmentTriangleIterator(const Segment& iSegment, double iTolerance) const;

 private:
  KVXIPolyMesh* _mesh;
  bool _fromArrays = false;              // AddMeshTriangles: FinishBuild reads the mesh's arrays
  std::vector<Triangle> _added;          // in AddElement order, until FinishBuild
  std::vector<TriangleIds> _addedIds;
  // In leaf order, null for a tree without slots; large ones in huge pages
  // (see KVXLargeBlock). Left uninitialised when allocated: FinishBuild
  // writes every entry (on the workers for many).
  KVXLargeBlock::Array<Triangle> _slotTriangles;
  KVXLargeBlock::Array<TriangleIds> _slotIds;
  KVXLargeBlock::Array<RayTriangle> _rayTriangles;  // MakeRayTriangles
  // Both arrays for iCount slots, or false on an allocation failure.
  bool AllocateSlots(int iCount);
};
