#pragma once
// A triangle KD-tree bound to one mesh. Initialize builds the tree from the
// mesh's triangles and registers an observer that files added triangles,
// takes removed ones out and moves a triangle whose corner changes vertex
// (bar splits, flips and vertex merges reach it that way), so that the tree
// follows those edits. Vertex moves, compaction and the other notifications
// are not followed: a triangle whose vertices moved since it was filed can no
// longer be taken out (its removal then fails with 0x80004005).
//
// Notifications edit the tree on the editing thread without locking: no query
// may run meanwhile. Queries may run on several threads at once while the
// mesh is not edited. The wrapper must be destroyed before the mesh.
#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXPolyMeshKDTreeBinding.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyTriangleKDTree.h"

class KVXPolyKDTreeTriangleObserver;

class KVXPolyMeshTriangleKDTree : private KVXPolyMeshKDTreeBinding {
 public:
  using TriangleSet = KVXPolyTriangleKDTree<int>::TriangleSet;

  // Takes a reference on the mesh; nothing is built yet.
  explicit KVXPolyMeshTriangleKDTree(KVXIPolyMesh& iMesh);
  KVXPolyMeshTriangleKDTree(const KVXPolyMeshTriangleKDTree&) = delete;
  KVXPolyMeshTriangleKDTree& operator=(const KVXPolyMeshTriangleKDTree&) = delete;
  // Stops the tree's workers and frees it, then unregisters and releases the
  // observer, releases the layer and the mesh.
  ~KVXPolyMeshTriangleKDTree();

  // The tree's settings (KVXPolyTriangleKDTree); call them before Initialize.
  void SetTolerance(double iTolerance) { _tree.SetTolerance(iTolerance); }
  void SetMinTriangleDelta(std::size_t iDelta) { _tree.SetMinTriangleDelta(iDelta); }
  void SetNumberOfBuckets(std::size_t iNumber) { _tree.SetNumberOfBuckets(iNumber); }
  void SetNumberOfWorkers(unsigned int iNumber) { _tree.SetNumberOfWorkers(iNumber); }

  // Registers the observer and builds the tree over the mesh's triangles
  // inside the mesh's bounding box. Called once: a second call gives
  // 0x80004005. A failed registration (the observer stays with the wrapper),
  // layer, iterator, box or read is returned as it comes and nothing is built;
  // 0x8007000E when out of memory; 0x80070057, before anything is registered,
  // for settings the tree refuses (KVXPolyTriangleKDTree::CheckSettings).
  KVXResult Initialize();

  // Splits the leaves that insertions have grown to at least twice the
  // minimum triangle delta, when some cut leaves that many wholly on each
  // side; clears every touched flag. The status of the last leaf step (0 or
  // 1), a failed read, or 0x80004005 when a worker's rebuild failed.
  KVXResult Update();

  // Candidates near a triangle: every triangle filed in a leaf that the given
  // triangle reaches, widened by iDistance, is inserted into ioTriangles.
  KVXResult GetTriangles(const KVXMathPoint iCorners[3], double iDistance, TriangleSet& ioTriangles) const;

  // The triangle met first going down from the vertex along -z, among those
  // whose (x, y) projection holds the vertex's and whose plane is on or below
  // it (triangles with the vertex's position as a corner, and triangles seen
  // edge-on from above, are skipped), decided with the given exact
  // predicates. 0 with oTriangle set; 1 with oTriangle = 0 when there is
  // none; a negative code on a failed read (oTriangle untouched).
  KVXResult GetTriangleBelow(const KVXPolyExactArithmetic& iArithmetic, int iVertex, int& oTriangle) const;

  KVXIPolyMesh& GetMesh() { return *_mesh; }
  // The tree as built and kept in step (for inspection).
  const KVXPolyTriangleKDTree<int>& GetTree() const { return _tree; }

 private:
  friend class KVXPolyKDTreeTriangleObserver;
  using Node = KVXPolyTriangleKDTree<int>::Node;
  using Box = KVXPolyTriangleKDTree<int>::Box;

  const KVXIPolySurfaceVertexPositionConstLayer* PositionLayer() const { return _layer; }
  KVXResult GetTriangle(int iTriangle, KVXMathPoint* oCorners) const;
  KVXResult GetTriangle(int iVertexA, int iVertexB, int iVertexC, KVXMathPoint* oCorners) const;
  KVXResult GetTriangle(int iTriangle, int iNewVertex, int iOldVertex, KVXMathPoint* oCurrent,
                        KVXMathPoint* oChanged) const;

  KVXResult InitializeTree();
  template <class Step>
  KVXResult TraverseLeaves(const Box& iRootBox, Step&& iStep);
  KVXResult RebuildTouchedLeaf(Node& ioNode, std::uint8_t iSide, const Box& iBox);
  KVXResult RebuildLeaf(Node& ioNode, std::uint8_t iSide, const Box& iBox);
  template <class LeafTest>
  KVXResult TraverseVertical(const KVXMathPoint& iPoint, LeafTest&& iTest) const;

  KVXPolyTriangleKDTree<int> _tree;
};
