#pragma once
// A path from the root of a triangle octree down to one of its elements.
// Entry k names child GetChildNumber(k) of node GetNode(k); node 0 is the
// root and, for k above 0, node k is child GetChildNumber(k - 1) of node
// k - 1. The current element of a path of depth d is child
// GetChildNumber(d - 1) of node d - 1 (the root itself at depth 0).
#include "KVXFatalError.h"
#include "KVXPolySPOctreeNode.h"
#include "KVXResult.h"

class KVXPolySPOctreePath {
 public:
  static constexpr int _MaxDepth = 15;

  // Depth 0 at iRoot (which may be null).
  explicit KVXPolySPOctreePath(KVXPolySPOctreeNode* iRoot = nullptr);
  ~KVXPolySPOctreePath();
  KVXPolySPOctreePath(const KVXPolySPOctreePath&) = default;
  KVXPolySPOctreePath& operator=(const KVXPolySPOctreePath&) = default;

  // Appends child i (0 to 7). At depth 0 this always works; deeper, the
  // current element must be a node. KVX_E_FAIL at depth 15, when the last
  // node is null or the current element is not a node.
  KVXResult PushChild(int i);
  // Drops the last entry; KVX_E_FAIL at depth 0.
  KVXResult PopChild();
  // Back to depth 0 at the same root.
  void Clear();
  // True at depth 0, when the last node is null, or when the current element
  // is a node.
  bool EndsAtNode() const;

  int GetDepth() const { return _depth; }
  KVXPolySPOctreeNode* GetRoot() const { return _nodes[0]; }
  // Entry k (0 to 14); null and -1 past the entries, with a KVX_ASSERT.
  KVXPolySPOctreeNode* GetNode(int k) const { return KVX_ASSERT(k >= 0 && k < _MaxDepth) ? _nodes[k] : nullptr; }
  int GetChildNumber(int k) const { return KVX_ASSERT(k >= 0 && k < _MaxDepth) ? _children[k] : -1; }
  // The last node (node d - 1), null at depth 0.
  KVXPolySPOctreeNode* GetLastNode() const { return _depth > 0 ? _nodes[_depth - 1] : nullptr; }
  // The child number of the current element, -1 at depth 0.
  int GetLastChildNumber() const { return _depth > 0 ? _children[_depth - 1] : -1; }
  // The current element as a node (null when it is a leaf or nothing) and as
  // a leaf (null when it is a node or nothing). At depth 0 the root is the
  // current node.
  KVXPolySPOctreeNode* GetCurrentNode() const;
  KVXPolySPOctreeLeaf* GetCurrentLeaf() const;
  // The cube of the current element: iRootBox cut down through the child
  // numbers 0 to d - 1.
  void GetBox(const double iRootBox[3][2], double oBox[3][2]) const;

 private:
  int _depth = 0;
  KVXPolySPOctreeNode* _nodes[_MaxDepth] = {};
  int _children[_MaxDepth] = {};
};
