#pragma once
// The vertex tree's two walks, shared by the tree and its mesh wrapper.
#include <vector>

#include "KVXPolyVertexKDTree.h"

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

template <class LeafOp>
KVXResult KVXPolyVertexKDTree<int>::TraverseSphere(PolyVertexKDTree::Sphere& ioSphere, LeafOp&& iLeafOp) const {
  if (!_root) return KVX_S_FALSE;
  thread_local std::vector<Node*> stack;
  KVXResult status = KVX_S_FALSE;
  Node* node = _root;
  for (;;) {
    // The radius is read afresh: a leaf step may have shrunk it.
    const double r = ioSphere.radius, c = ioSphere.centre[node->axis], cut = node->cut;
    const bool low = cut > c - r;
    const bool high = c + r >= cut;
    bool pop = true;
    if (low != high) {
      const std::uint8_t side = low ? 0 : 1;
      if (node->IsLeaf(side)) {
        status = iLeafOp(*node, side);
      } else {
        node = node->child[side].node;
        pop = false;
      }
    } else if (low) {
      if (node->IsLeaf(0)) {
        status = iLeafOp(*node, std::uint8_t{0});
        if (status >= 0) {
          if (!node->IsLeaf(1)) {
            node = node->child[1].node;
            pop = false;
          } else {
            status = iLeafOp(*node, std::uint8_t{1});
          }
        }
      } else {
        if (node->IsLeaf(1)) {
          status = iLeafOp(*node, std::uint8_t{1});
        } else {
          try {
            stack.push_back(node->child[1].node);
          } catch (const std::bad_alloc&) {
            status = KVX_E_OUTOFMEMORY;
          }
        }
        if (status >= 0) {
          node = node->child[0].node;
          pop = false;
        }
      }
    }
    if (status < 0) break;
    if (pop) {
      if (stack.empty()) break;
      node = stack.back();
      stack.pop_back();
    }
  }
  stack.clear();
  return status;
}
