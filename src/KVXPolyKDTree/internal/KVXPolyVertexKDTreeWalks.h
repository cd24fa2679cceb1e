#pragma once
// The vertex tree's two walks, shared by the tree and its mesh wrapper.
#include <vector>

#include "KVXPolyVertexKDTree.h"
#include "internal/KVXPolyKDTreeDescent.h"

template <class LeafOp>
KVXResult KVXPolyVertexKDTree<int>::DescendToLeaf(const KVXMathPoint& iPosition, LeafOp&& iLeafOp) {
  if (!_root) return KVX_S_FALSE;
  Node* node = _root;
  for (;;) {
    const std::uint8_t side = iPosition[node->axis] >= node->cut ? 1 : 0;
    if (node->IsLeaf(side)) return iLeafOp(*node, side);
    node = node->child[side].node;
  }
}

// A sphere whose radius a leaf step may shrink: it is read afresh at every node.
struct KVXPolyVertexKDTreeSphereQuery {
  using State = KVXPolyKDTreeNoState;
  using Node = KVXPolyBaseKDTree<int>::Node;
  const PolyVertexKDTree::Sphere& sphere;
  void Sides(const Node& iNode, const State&, bool& oLow, bool& oHigh) const {
    const double r = sphere.radius, c = sphere.centre[iNode.axis], cut = iNode.cut;
    oLow = cut > c - r;
    oHigh = c + r >= cut;
  }
  bool CopyForHigh(const Node&, const State&, State&) const { return true; }
  bool NarrowToLow(const Node&, State&) const { return true; }
  bool NarrowToHigh(const Node&, State&) const { return true; }
};

template <class LeafOp>
KVXResult KVXPolyVertexKDTree<int>::TraverseSphere(PolyVertexKDTree::Sphere& ioSphere, LeafOp&& iLeafOp) const {
  return KVXPolyKDTreeDescend(_root, KVXPolyVertexKDTreeSphereQuery{ioSphere}, KVXPolyKDTreeNoState{}, iLeafOp);
}
