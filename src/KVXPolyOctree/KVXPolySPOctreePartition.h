#pragma once
// Octree of the triangles of one mesh over a fixed cube. Each leaf lists, in
// ascending order, the triangles that touch its cube; each node counts the
// distinct triangles below it. The tree is built once from the whole mesh
// (SetMesh) and then follows the mesh's edits, either because the caller
// reports each added and removed triangle (AddTriangle, RemoveTriangle) or
// because the partition observes the mesh (FollowMeshEdits).
//
// Cells: the root is at depth 0 and a node at depth d has its children at
// depth d + 1. A child that reaches 7 triangles becomes a node while its depth
// is below the maximum depth (1 to 15, 7 unless set), so only leaves at the
// maximum depth hold more than 6 triangles (and leaves made by MergeVoxels).
// A triangle is listed by every child cube it meets within a tolerance of
// 1e-6 (KVXPolyTriangleBoxIntersector); should no child accept it, the
// tolerance doubles, up to the edge of the parent cube, after which the
// triangle is refused.
//
// Results: 0 for success; KVX_S_FALSE for a triangle that was left out of the
// tree (or, on removal, was not in it) because a vertex lies outside the cube;
// KVX_E_INVALIDARG for a non-finite vertex position; KVX_E_FAIL for any other
// failure. An allocation failure sets a failure flag for good: from then on
// the tree no longer changes and every edit fails.
//
// Not thread-safe: a partition, its tree and its memory belong to one thread.
#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXPolySPOctreeMemoryManager.h"
#include "KVXPolySPOctreeNode.h"
#include "KVXPolySPOctreePath.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXGMQOutput;
class KVXPolySPOctreeMeshFollower;

class KVXPolySPOctreePartition {
 public:
  // The cube starts at the low corner of iBox and has an edge of 32768/32767
  // times the box's largest extent: 32768 cells of that extent / 32767, so
  // that a cube at depth 15 is one cell. A box whose largest extent is below
  // 32767 KVXEpsg (or that is empty or not finite) leaves the partition
  // without a cube (the first prints "Octree bounding box is too small"), and
  // SetMesh then fails.
  explicit KVXPolySPOctreePartition(const KVXMathBox& iBox);
  // Stops following the mesh and frees the whole tree.
  ~KVXPolySPOctreePartition();
  KVXPolySPOctreePartition(const KVXPolySPOctreePartition&) = delete;
  KVXPolySPOctreePartition& operator=(const KVXPolySPOctreePartition&) = delete;

  // KVX_E_FAIL unless 1 <= iDepth <= 15. Governs later splits only.
  KVXResult SetMaximumDepth(int iDepth);
  int GetMaximumDepth() const { return _maximumDepth; }

  // Sorts every triangle of iMesh into the tree; the mesh is not owned and
  // must outlive the partition. Allowed once. KVX_E_FAIL without a cube, for
  // a null mesh, when a mesh is already set, when the mesh's box is empty or
  // not inside the cube, or when the build fails; KVX_E_INVALIDARG when a
  // triangle has a non-finite vertex position (the mesh is then not kept).
  KVXResult SetMesh(const KVXIPolyMesh* iMesh);
  const KVXIPolyMesh* GetMesh() const { return _mesh; }

  // Sorts triangle iTriangle of the mesh, at its current position, into the
  // tree. KVX_E_FAIL without a mesh, once the failure flag is set, for a
  // number below 1 or a triangle the mesh does not have, or when a leaf already lists it (the
  // tree is then unchanged); KVX_S_FALSE when a vertex lies outside the cube
  // (not stored); KVX_E_INVALIDARG for a non-finite position.
  KVXResult AddTriangle(int iTriangle);
  // Takes triangle iTriangle, at its current position, out of the tree. The
  // same results, KVX_E_FAIL also when a leaf that should list it does not.
  // Cells that empty are deleted; a node that falls below 7 triangles stays.
  KVXResult RemoveTriangle(int iTriangle);

  // Registers an observer on the mesh that keeps the tree in step with every
  // edit: added, removed and re-shaped triangles (splits, flips, merges),
  // moved vertices and compaction. Until StopFollowingMeshEdits (or the
  // partition's destruction) the caller must not call AddTriangle or
  // RemoveTriangle itself. KVX_E_FAIL without a mesh or a tree, when already
  // following, or when the observer cannot be registered. The observer keeps
  // the mesh alive while it is registered.
  KVXResult FollowMeshEdits();
  void StopFollowingMeshEdits();
  bool IsFollowingMeshEdits() const { return _follower != nullptr; }
  // While following: 0 when every edit so far was applied; KVX_S_FALSE when
  // some triangle was left out because it lay outside the cube; otherwise the
  // first failure met. 0 when not following.
  KVXResult GetFollowStatus() const;

  // The cube, as low and high corners (empty without a cube).
  void GetBoundingBox(KVXMathBox& oBox) const;
  // The cube as three (low, high) pairs.
  const double (&GetCube() const)[3][2] { return _box; }
  // The root's count, 0 without a root.
  int GetNbTriangles() const { return _root ? _root->GetNbTriangles() : 0; }
  // 1 without a root, else 1 plus the deepest level of a node below the root.
  int GetDepth() const;
  KVXPolySPOctreeNode* GetRootNode() const { return _root; }
  KVXPolySPOctreeMemoryManager* GetMemoryManager() const { return _memoryManager; }
  // True once an allocation failed (see above).
  bool HasFailed() const { return _failed; }

  // "*** Octree Spatial Partition ***" and, with a root, the maximum depth,
  // the cube, the count, the depth and the whole tree.
  void Print(KVXGMQOutput& ioOut) const;

 protected:
  KVXResult SetInitialBox(const KVXMathBox& iBox);
  KVXResult SetRoot();
  // iTriangle > 0 adds, < 0 removes triangle -iTriangle.
  KVXResult ProcessTriangle(int iTriangle);
  // A node over iBox whose children hold iTriangles (ascending, iNbTriangles
  // of them) as the cells they meet; null when the memory manager or mesh is
  // missing, the failure flag is set, memory runs out or a triangle cannot be
  // placed. Without triangles, an empty node.
  KVXPolySPOctreeNode* SplitRecursively(const double iBox[3][2], const int* iTriangles, int iNbTriangles,
                                        int iDepth);
  KVXResult AddRecursively(KVXPolySPOctreeNode* ioNode, const double iBox[3][2], const KVXMathPoint iPositions[3],
                           int iTriangle, int iDepth);
  KVXResult RemoveRecursively(KVXPolySPOctreeNode* ioNode, const double iBox[3][2],
                              const KVXMathPoint iPositions[3], int iTriangle, int iDepth);
  // Inserts iTriangle into the leaf (a new leaf when ioLeaf is null).
  // KVX_E_FAIL when the leaf lists it already or memory runs out.
  KVXResult AddTriangle(int iTriangle, KVXPolySPOctreeLeaf*& ioLeaf);
  // Takes iTriangle out of the leaf; a leaf that empties is deleted and
  // ioLeaf becomes null. KVX_E_FAIL when the leaf is missing or lacks it.
  KVXResult RemoveTriangle(int iTriangle, KVXPolySPOctreeLeaf*& ioLeaf);
  // The distinct triangles below the node in one new ascending array (of the
  // node's count), dismantling its subtree; the node itself stays. Null for a
  // count of 0 or on failure.
  int* MergeRecursively(KVXPolySPOctreeNode* ioNode);
  // Gives back every child of the node and their subtrees; the node stays.
  void ClearRecursively(KVXPolySPOctreeNode* ioNode);
  void GetDepth(const KVXPolySPOctreeNode* iNode, int iLevel, int& ioDeepest) const;
  bool SplitTest(int iNbTriangles, int iDepth) const { return iNbTriangles >= 7 && iDepth < _maximumDepth; }
  bool MergeTest(int iNbTriangles, int iDepth) const { return iNbTriangles < 1 && iDepth >= 1; }
  // Turns the path's current element (a leaf or nothing) into a node.
  KVXResult SplitVoxel(KVXPolySPOctreePath& ioPath);
  // Turns the path's current element (a node) into one leaf.
  KVXResult MergeVoxels(KVXPolySPOctreePath& ioPath);

 private:
  friend class KVXPolySPOctreeMeshFollower;
  KVXResult ProcessTriangle(int iTriangle, const KVXMathPoint iPositions[3]);
  // Applies a renumbering of the mesh's triangles (iMap[old], 0 for none);
  // rebuilds the tree when the map drops a stored triangle or breaks order.
  KVXResult RenumberTriangles(const KVXRawCollint& iMap);

  KVXPolySPOctreeMemoryManager* _memoryManager = nullptr;
  KVXPolySPOctreeNode* _root = nullptr;
  int _maximumDepth = 7;
  double _box[3][2] = {};
  double _cellSizes[3] = {};
  const KVXIPolyMesh* _mesh = nullptr;
  bool _failed = false;
  // Why the last SplitRecursively could not place a triangle.
  KVXResult _placementError = KVX_S_OK;
  KVXPolySPOctreeMeshFollower* _follower = nullptr;
};
