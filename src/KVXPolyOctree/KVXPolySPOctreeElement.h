#pragma once
// One child slot of an octree node: a pointer to a node or to a leaf, never
// both. Which of the two it holds is recorded in the parent's child-node mask
// (KVXPolySPOctreeNode), not here.

class KVXPolySPOctreeNode;
class KVXPolySPOctreeLeaf;

class KVXPolySPOctreeElement {
 public:
  KVXPolySPOctreeElement() { _u.node = nullptr; }
  KVXPolySPOctreeElement(const KVXPolySPOctreeElement&) = default;
  KVXPolySPOctreeElement& operator=(const KVXPolySPOctreeElement&) = default;

  void Clear() { _u.node = nullptr; }
  // Read the slot as what the parent's mask says it holds.
  KVXPolySPOctreeNode* GetNode() const { return _u.node; }
  KVXPolySPOctreeLeaf* GetLeaf() const { return _u.leaf; }
  void SetNode(KVXPolySPOctreeNode* iNode) { _u.node = iNode; }
  void SetLeaf(KVXPolySPOctreeLeaf* iLeaf) { _u.leaf = iLeaf; }
  bool IsNull() const { return _u.node == nullptr; }

  // Writes child cube i (0 to 7) of iBox into oChild. A cube is three (low,
  // high) pairs, x first; see KVXPolySPOctreeDefine for the numbering.
  static void GetOctoCube(const double iBox[3][2], int i, double oChild[3][2]);
  // Replaces ioBox by its child cube i.
  static void GetOctoCube(double ioBox[3][2], int i);

 private:
  union {
    KVXPolySPOctreeNode* node;
    KVXPolySPOctreeLeaf* leaf;
  } _u;
};
