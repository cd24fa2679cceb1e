#pragma once
// Inner node of the triangle octree: eight child slots, a mask whose bit i
// says that child i is a node (clear: a leaf or nothing), and the number of
// distinct triangles stored below the node (a triangle listed by several
// leaves counts once). Nodes are plain records owned by a memory manager;
// the partition keeps them consistent. A child number outside 0 to 7 fails
// a KVX_ASSERT and reads as an empty child; nothing is written then.
#include "KVXPolySPOctreeDefine.h"
#include "KVXPolySPOctreeElement.h"
#include "KVXPolySPOctreeLeaf.h"
#include "KVXResult.h"

class KVXGMQOutput;

class KVXPolySPOctreeNode {
 public:
  KVXPolySPOctreeNode() = default;
  ~KVXPolySPOctreeNode() { _nbTriangles = 0; }
  KVXPolySPOctreeNode(const KVXPolySPOctreeNode&) = default;
  KVXPolySPOctreeNode& operator=(const KVXPolySPOctreeNode&) = default;

  // Every child null, mask 0, count 0.
  void Clear();
  // Child i becomes null and its node bit is cleared.
  void ClearChild(int i) {
    if (!KVXPolySPOctreeDefine::IsChildNumber(i)) return;
    _children[i].Clear();
    KVXPolySPOctreeDefine::ResetBit(i, _childNodeMask);
  }
  // KVX_E_FAIL when i is not a child number, iNode is null or child i
  // already is a node; otherwise stores it as child i (whatever leaf stood
  // there is forgotten, not freed).
  KVXResult SetChildNode(int i, KVXPolySPOctreeNode* iNode);
  // KVX_E_FAIL when i is not a child number, iLeaf is null or child i is a
  // node; otherwise stores it.
  KVXResult SetChildLeaf(int i, KVXPolySPOctreeLeaf* iLeaf);
  // Child i when it is a node (resp. a leaf or nothing), else null.
  KVXPolySPOctreeNode* GetChildNode(int i) const {
    return IsChildANode(i) ? _children[i].GetNode() : nullptr;
  }
  KVXPolySPOctreeLeaf* GetChildLeaf(int i) const {
    if (!KVXPolySPOctreeDefine::IsChildNumber(i)) return nullptr;
    return IsChildANode(i) ? nullptr : _children[i].GetLeaf();
  }
  bool IsChildANode(int i) const { return KVXPolySPOctreeDefine::IsBitSet(i, _childNodeMask) != 0; }
  bool IsChildEmpty(int i) const { return !KVXPolySPOctreeDefine::IsChildNumber(i) || _children[i].IsNull(); }
  unsigned int GetChildNodeMask() const { return _childNodeMask; }

  int GetNbTriangles() const { return _nbTriangles; }
  void SetNbTriangles(int iNbTriangles) { _nbTriangles = iNbTriangles; }
  void AddTriangle() { ++_nbTriangles; }
  void RemoveTriangle() { --_nbTriangles; }

  // Prints the node ("  Node <address>", its depth line, count and the
  // letters N/L of its children) and then every child at iDepth + 1, with
  // iPath[iDepth] set to the child's number. Without iPath a path of 15
  // entries, each 9, is used for the walk.
  void Print(KVXGMQOutput& ioOut, int iDepth, int* iPath) const;

 private:
  KVXPolySPOctreeElement _children[8];
  unsigned int _childNodeMask = 0;
  int _nbTriangles = 0;
};
