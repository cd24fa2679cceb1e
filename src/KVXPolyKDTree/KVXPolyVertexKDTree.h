#pragma once
// KD-tree of vertices (by index and position) that splits at the median of the
// axis along which the points spread most; each vertex lies in exactly one
// leaf. A node's cut is the coordinate of the first point of its high side:
// points below the cut are on the low side (child 0), points on it or above on
// the high side (child 1). Equal coordinates are never split apart.
//
// Built once (Build), then kept in step with AddVertex, RemoveVertex and
// ReplaceVertex (and KVXPolyMeshVertexKDTree's splitting insertion). Edits must
// not run alongside any other use of the tree; sphere queries may run on
// several threads at once.
#include <cstdint>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXPolyBaseKDTree.h"

class KVXPolyMeshVertexKDTree;
class KVXPolyKDTreeVertexObserver;

namespace PolyVertexKDTree {

struct PointTraverser {
  int vertex;
  double position[3];
};

// A sphere query; a leaf step may shrink the radius while the walk runs.
struct Sphere {
  double centre[3];
  double radius;
};

}  // namespace PolyVertexKDTree

template <class T>
class KVXPolyVertexKDTree;

template <>
class KVXPolyVertexKDTree<int> : public KVXPolyBaseKDTree<int> {
 public:
  using PointTraverser = PolyVertexKDTree::PointTraverser;

  KVXPolyVertexKDTree();
  ~KVXPolyVertexKDTree() override;

  // Leaves hold up to this many vertices (30 by default) unless they all share
  // their coordinate on the cut axis.
  void SetMaxNumberOfVerticesInLeaf(unsigned int iMax) { _maxNumberOfVerticesInLeaf = iMax; }
  unsigned int GetMaxNumberOfVerticesInLeaf() const { return _maxNumberOfVerticesInLeaf; }

  // Builds the tree once over ioPoints (emptied), on the worker threads when
  // more than one worker is set. The root is always a node; with no point at
  // all it is the node x = 0 over two empty leaves, so that later vertices can
  // still be filed. 0 or 1, 0x8007000E when out of memory, 0x80004005 when a
  // worker's build failed or the tree is already built.
  KVXResult Build(std::vector<PointTraverser>& ioPoints);

  // The descent to the leaf of the position, then the leaf edit. Each returns
  // the leaf edit's result, or 1 without a root. RemoveVertex and ReplaceVertex
  // need the position the vertex was filed under: another one gives 0x80004005
  // and changes nothing.
  KVXResult AddVertex(int iVertex, const KVXMathPoint& iPosition);
  KVXResult RemoveVertex(int iVertex, const KVXMathPoint& iPosition);
  KVXResult ReplaceVertex(int iOldVertex, int iNewVertex, const KVXMathPoint& iPosition);

 private:
  friend class KVXPolyMeshVertexKDTree;
  friend class KVXPolyKDTreeVertexObserver;

  static int GetCutAxis(const PointTraverser* iPoints, std::size_t iCount);
  // Sorts the points along iAxis and finds the split position (the index of
  // the first point of the high side).
  static std::size_t BuildCut(PointTraverser* ioPoints, std::size_t iCount, int iAxis);
  KVXResult BuildLeaf(Node& ioParent, std::uint8_t iSide, const PointTraverser* iPoints, std::size_t iCount);
  struct BuildJob {
    Node* parent;
    std::uint8_t side;
    PointTraverser* points;
    std::size_t count;
  };
  KVXResult BuildChild(const BuildJob& iJob, std::vector<BuildJob>* ioInline);
  KVXResult BuildNode(Node* iParent, std::uint8_t iSide, PointTraverser* ioPoints, std::size_t iCount,
                      std::size_t iSplit, int iAxis, std::vector<BuildJob>* ioInline);
  // Builds the subtree of ioPoints into the given child, inline or on the
  // workers (then waiting for them).
  KVXResult BuildSubtree(Node* iParent, std::uint8_t iSide, PointTraverser* ioPoints, std::size_t iCount);
  KVXResult RunInline(std::vector<BuildJob>& ioJobs);

  template <class LeafOp>
  KVXResult DescendToLeaf(const KVXMathPoint& iPosition, LeafOp&& iLeafOp);
  template <class LeafOp>
  KVXResult TraverseSphere(PolyVertexKDTree::Sphere& ioSphere, LeafOp&& iLeafOp) const;

  unsigned int _maxNumberOfVerticesInLeaf = 30;
  std::vector<PointTraverser> _scratch;
};
