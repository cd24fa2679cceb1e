/*
 * Walks a triangle octree by child numbers, keeping the nodes passed on the way. The element a
 * path ends at is not stored: it is looked up from the last node and child number when asked for.
 * PushChild therefore stores the previous end as a node before stepping below it.
 */
#include "KVXPolySPOctreePath.h"

KVXPolySPOctreePath::KVXPolySPOctreePath(KVXPolySPOctreeNode* iRoot) { _nodes[0] = iRoot; }

KVXPolySPOctreePath::~KVXPolySPOctreePath() {
  for (KVXPolySPOctreeNode*& node : _nodes) node = nullptr;
}

KVXResult KVXPolySPOctreePath::PushChild(int i) {
  if (i < 0 || i > 7) return KVX_E_FAIL;
  if (_depth == 0) {
    _children[0] = i;
    _depth = 1;
    return KVX_S_OK;
  }
  // At depth 15 both arrays are full, so the writes below would run past them.
  if (_depth >= _MaxDepth) return KVX_E_FAIL;
  KVXPolySPOctreeNode* last = _nodes[_depth - 1];
  if (!last) return KVX_E_FAIL;
  KVXPolySPOctreeNode* child = last->GetChildNode(_children[_depth - 1]);
  if (!child) return KVX_E_FAIL;
  _nodes[_depth] = child;
  _children[_depth] = i;
  ++_depth;
  return KVX_S_OK;
}

KVXResult KVXPolySPOctreePath::PopChild() {
  if (_depth == 0) return KVX_E_FAIL;
  // Entry 0 holds the root, which has to survive a pop from depth 1 to depth 0.
  if (_depth > 1) _nodes[_depth - 1] = nullptr;
  --_depth;
  return KVX_S_OK;
}

void KVXPolySPOctreePath::Clear() {
  for (int k = 1; k < _depth; ++k) _nodes[k] = nullptr;
  _depth = 0;
}

bool KVXPolySPOctreePath::EndsAtNode() const {
  if (_depth == 0) return true;
  const KVXPolySPOctreeNode* last = _nodes[_depth - 1];
  return !last || last->IsChildANode(_children[_depth - 1]);
}

KVXPolySPOctreeNode* KVXPolySPOctreePath::GetCurrentNode() const {
  if (_depth == 0) return _nodes[0];
  const KVXPolySPOctreeNode* last = _nodes[_depth - 1];
  return last ? last->GetChildNode(_children[_depth - 1]) : nullptr;
}

KVXPolySPOctreeLeaf* KVXPolySPOctreePath::GetCurrentLeaf() const {
  if (_depth == 0) return nullptr;
  const KVXPolySPOctreeNode* last = _nodes[_depth - 1];
  return last ? last->GetChildLeaf(_children[_depth - 1]) : nullptr;
}

void KVXPolySPOctreePath::GetBox(const double iRootBox[3][2], double oBox[3][2]) const {
  for (int k = 0; k < 3; ++k) {
    oBox[k][0] = iRootBox[k][0];
    oBox[k][1] = iRootBox[k][1];
  }
  // Each step halves the cube left by the one before, so the child numbers must be applied from
  // the root down.
  for (int k = 0; k < _depth; ++k) KVXPolySPOctreeElement::GetOctoCube(oBox, _children[k]);
}
