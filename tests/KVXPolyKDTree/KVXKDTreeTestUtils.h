#pragma once
// Inspection helpers of the KD-tree tests: the leaves of a tree with their
// boxes, and a canonical description of a tree's shape and contents.
#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KVXPolyBaseKDTree.h"

namespace kdtest {

using Node = KVXPolyBaseKDTree<int>::Node;
using Leaf = KVXPolyBaseKDTree<int>::Leaf;
using Box = std::array<std::array<double, 3>, 2>;

struct LeafView {
  const Node* parent;
  int side;
  Box box;
  std::vector<int> elements;  // slot order
};

// Every leaf, depth first, low side first.
inline std::vector<LeafView> Leaves(const Node* iRoot, const Box& iRootBox) {
  std::vector<LeafView> leaves;
  std::vector<std::pair<const Node*, Box>> stack;
  if (iRoot) stack.emplace_back(iRoot, iRootBox);
  while (!stack.empty()) {
    auto [node, box] = stack.back();
    stack.pop_back();
    for (int side = 1; side >= 0; --side) {
      Box b = box;
      b[side == 0 ? 1 : 0][node->axis] = node->cut;
      if (node->IsLeaf(side)) {
        const Leaf* leaf = node->child[side].leaf;
        LeafView view{node, side, b, {}};
        if (leaf) view.elements.assign(leaf->Slots(), leaf->Slots() + leaf->count);
        leaves.push_back(view);
      } else {
        stack.emplace_back(node->child[side].node, b);
      }
    }
  }
  return leaves;
}

// Axes, cuts and leaf contents (in slot order) in a fixed walk order: equal
// strings mean equal trees.
inline std::string Describe(const Node* iRoot) {
  std::ostringstream out;
  out.precision(17);
  std::vector<const Node*> stack;
  if (iRoot) stack.push_back(iRoot);
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    out << "N" << int(node->axis) << ":" << node->cut << "(";
    for (int side = 0; side < 2; ++side) {
      if (node->IsLeaf(side)) {
        const Leaf* leaf = node->child[side].leaf;
        out << "[";
        if (leaf)
          for (std::uint32_t i = 0; i < leaf->count; ++i) out << leaf->Slots()[i] << ",";
        out << "]";
      } else {
        out << "*";
        stack.push_back(node->child[side].node);
      }
    }
    out << ")";
  }
  return out.str();
}

inline std::size_t CountNodes(const Node* iRoot) {
  std::size_t n = 0;
  std::vector<const Node*> stack;
  if (iRoot) stack.push_back(iRoot);
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    ++n;
    for (int side = 0; side < 2; ++side)
      if (!node->IsLeaf(side)) stack.push_back(node->child[side].node);
  }
  return n;
}

}  // namespace kdtest
