#pragma once
// A vertex KD-tree bound to one mesh. Initialize builds the tree from the
// mesh's vertices and registers an observer that files added vertices (a full
// leaf is split at the insertion that overfills it) and takes removed ones
// out. Vertex moves, merges and compaction are not followed.
//
// Notifications edit the tree on the editing thread without locking: no query
// may run meanwhile. Queries may run on several threads at once while the
// mesh is not edited. The wrapper must be destroyed before the mesh.
//
// Once the closest-vertex search has read about as many leaves over the tree
// as making a copy costs, it makes a compact copy of the tree for itself
// (nodes with their boxes in one array, the leaves' vertices and their
// positions in another, in walk order, and per leaf a slab that holds its
// positions; about 32 bytes per vertex). One pass over it finds the vertices
// at or a hair above the smallest distance, and those are met in the walk's
// order under the walk's own test, so the answers stay the tree's; centres
// and distances at the edges of the range go through the copy as the tree is
// walked (bounding passes that list the leaves holding a vertex near the best
// distance, then the sphere walk over those). The copy holds
// the positions read when it was made: like the boxes, it assumes that the
// tree's vertices do not move unless the tree is told. Every edit of the tree
// drops it; out of memory, the search goes on over the tree itself. One of
// the querying threads makes it, the others go on over the tree meanwhile.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXPolyMeshKDTreeBinding.h"
#include "KVXPolyVertexKDTree.h"

class KVXPolyKDTreeVertexObserver;
class KVXPolyMeshImpl;

namespace PolyVertexKDTree {

// A box that holds the vertices below one side of a node, as filed, its
// bounds rounded outwards to floats (lo > hi on an empty side; infinite
// bounds once a position is not finite).
struct SideBox {
  float lo[3];
  float hi[3];
};
// The boxes of one node of the tree (a cache line); child is the index of the
// node below a side, -1 for a leaf or for the subtree a split leaf became (its
// side's box still holds all its vertices).
struct alignas(64) NodeBoxes {
  SideBox box[2];
  std::int32_t child[2];
};

// The closest-vertex search's compact copy of the tree (defined with the search).
struct QueryCopy;

}  // namespace PolyVertexKDTree

class KVXPolyMeshVertexKDTree : private KVXPolyMeshKDTreeBinding {
 public:
  // Takes a reference on the mesh; nothing is built yet.
  explicit KVXPolyMeshVertexKDTree(KVXIPolyMesh& iMesh);
  KVXPolyMeshVertexKDTree(const KVXPolyMeshVertexKDTree&) = delete;
  KVXPolyMeshVertexKDTree& operator=(const KVXPolyMeshVertexKDTree&) = delete;
  // Stops the tree's workers and frees it, then unregisters and releases the
  // observer, releases the layer and the mesh.
  ~KVXPolyMeshVertexKDTree();

  // The tree's settings (KVXPolyVertexKDTree); call them before Initialize.
  void SetMaxNumberOfVerticesInLeaf(unsigned int iMax) { _tree.SetMaxNumberOfVerticesInLeaf(iMax); }
  void SetNumberOfWorkers(unsigned int iNumber) { _tree.SetNumberOfWorkers(iNumber); }

  // Registers the observer and builds the tree over the mesh's vertices.
  // Called once: a second call gives 0x80004005. A failed registration (the
  // observer stays with the wrapper), layer, iterator or read is returned as
  // it comes and nothing is built; 0x8007000E when out of memory.
  KVXResult Initialize();

  // The closest vertex at distance at most iRadius from the centre: the last
  // one met among equals by the sphere walk from iRadius (each node's sides
  // that the shrinking sphere reaches, leaf slots in order), whatever order
  // the search visits leaves in; an infinite radius bounds nothing. The search
  // goes to the leaf of the centre first and prunes by the best distance
  // found and by the boxes of the vertices as filed, so it relies on the
  // vertices lying where they were filed (a vertex moved since may be missed,
  // as by any walk of the tree). oVertex is
  // written only when a vertex is found: set it beforehand. 0 when a leaf was
  // visited, 1 without a tree, 0x80070057 for a negative or NaN radius.
  KVXResult GetClosestVertexInSphere(const KVXMathPoint& iCentre, double iRadius, int& oVertex) const;
  // Appends (vertex, squared distance) for every vertex at distance at most
  // iRadius, in walk order; ioVertices is not emptied first. Results as above.
  // Both queries decide on distances where squares would overflow or
  // underflow (coordinates 1e300 or 1e-300 apart); the squared distance handed
  // back is then the plain sum of squares (infinite or 0).
  KVXResult GetVerticesInSphere(const KVXMathPoint& iCentre, double iRadius,
                                std::vector<std::pair<int, double>>& ioVertices) const;

  KVXIPolyMesh& GetMesh() { return *_mesh; }
  // The tree as built and kept in step (for inspection).
  const KVXPolyVertexKDTree<int>& GetTree() const { return _tree; }
  // Whether the closest-vertex search currently answers from its compact copy
  // (for inspection).
  bool HasQueryCopy() const { return _copy.load(std::memory_order_acquire) != nullptr; }

 private:
  friend class KVXPolyKDTreeVertexObserver;
  using Node = KVXPolyVertexKDTree<int>::Node;

  const KVXIPolySurfaceVertexPositionConstLayer* PositionLayer() const { return _layer; }
  KVXResult InitializeTree();
  KVXResult InsertVertexSplitting(Node& ioNode, std::uint8_t iSide, int iVertex, const KVXMathPoint& iPosition);

  // The boxes of the tree's nodes (root first), which the closest-vertex
  // search uses to skip a side whose vertices all lie beyond its radius.
  // Computes _boxes over the tree as built (left empty when out of memory).
  void BuildBoxes();
  // Grows the boxes on the path to the leaf where a vertex at iPosition is filed.
  void GrowBoxes(const KVXMathPoint& iPosition);

  // The compact copy when it exists; else, once the search has scanned
  // enough leaves without it, makes it (null when it is not there yet,
  // cannot be made or is being made by another thread).
  const PolyVertexKDTree::QueryCopy* QueryCopyForSearch() const;
  // Frees the compact copy (before any edit of the tree) and starts counting
  // the leaves scanned again.
  void DropQueryCopy();

  KVXPolyVertexKDTree<int> _tree;
  std::vector<PolyVertexKDTree::NodeBoxes> _boxes;
  mutable std::atomic<const PolyVertexKDTree::QueryCopy*> _copy{nullptr};
  // Leaves the search has scanned over the tree since the copy was last
  // dropped; the copy is made once they reach _leavesBeforeCopy.
  mutable std::atomic<std::size_t> _leavesWithoutCopy{0};
  std::size_t _leavesBeforeCopy = static_cast<std::size_t>(-1);
  // Set when making the copy failed: no new attempt before the next edit.
  mutable std::atomic<bool> _copyFailed{false};
  mutable std::mutex _copyMutex;
  // The mesh when it is the concrete one: queries then read its position
  // array in place of the layer.
  const KVXPolyMeshImpl* _concrete = nullptr;
};
