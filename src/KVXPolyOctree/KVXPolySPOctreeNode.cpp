/*
 * Edits the child slots of one octree node and prints a subtree depth first. The setters keep the
 * child mask in step with the slots, since readers ask the mask whether a slot holds a node or a
 * leaf. The printing methods share one path array, in which each level writes its own entry before
 * going down.
 */
#include "KVXPolySPOctreeNode.h"

#include "KVXGMQOutput.h"
#include "internal/KVXPolySPOctreePrint.h"

namespace {
// Paths never hold more entries than the tree has levels below the root.
constexpr int kMaxPathLength = 15;
}  // namespace

void KVXPolySPOctreePrintDepthLine(KVXGMQOutput& ioOut, int iDepth, const int* iPath) {
  ioOut << "    Depth " << iDepth << " ";
  if (iDepth >= 1 && iPath) {
    ioOut << "(";
    // Caps the reads at the 15 entries a path holds, whatever depth is passed.
    const int n = iDepth < kMaxPathLength ? iDepth : kMaxPathLength;
    for (int k = 0; k < n; ++k) ioOut << iPath[k];
    ioOut << ")";
  }
  ioOut << "\n";
}

void KVXPolySPOctreeNode::Clear() {
  for (KVXPolySPOctreeElement& child : _children) child.Clear();
  _childNodeMask = 0;
  _nbTriangles = 0;
}

KVXResult KVXPolySPOctreeNode::SetChildNode(int i, KVXPolySPOctreeNode* iNode) {
  if (!KVXPolySPOctreeDefine::IsChildNumber(i) || !iNode || IsChildANode(i)) return KVX_E_FAIL;
  _children[i].SetNode(iNode);
  // Without this bit GetChildNode would answer null and the slot would be read as a leaf.
  KVXPolySPOctreeDefine::SetBit(i, _childNodeMask);
  return KVX_S_OK;
}

// A slot holding a node must go through ClearChild first, as the node bit is not reset here.
KVXResult KVXPolySPOctreeNode::SetChildLeaf(int i, KVXPolySPOctreeLeaf* iLeaf) {
  if (!KVXPolySPOctreeDefine::IsChildNumber(i) || !iLeaf || IsChildANode(i)) return KVX_E_FAIL;
  _children[i].SetLeaf(iLeaf);
  return KVX_S_OK;
}

void KVXPolySPOctreeNode::Print(KVXGMQOutput& ioOut, int iDepth, int* iPath) const {
  int defaultPath[kMaxPathLength];
  if (!iPath) {
    for (int& entry : defaultPath) entry = 9;
    iPath = defaultPath;
  }
  ioOut << "  Node " << static_cast<const void*>(this) << "\n";
  KVXPolySPOctreePrintDepthLine(ioOut, iDepth, iPath);
  ioOut << "    Number of triangles: " << _nbTriangles << "\n";
  ioOut << "    Children: ";
  for (int i = 0; i < 8; ++i) ioOut << (IsChildANode(i) ? "N" : "L");
  ioOut << "\n";
  // The tree is at most 15 levels deep, so this recursion is bounded.
  for (int i = 0; i < 8; ++i) {
    // Deeper calls write only later entries, so this one holds for the whole subtree: child 3 of
    // the root's child 5 prints "Depth 2 (53)" if it is a node.
    if (iDepth >= 0 && iDepth < kMaxPathLength) iPath[iDepth] = i;
    if (IsChildANode(i))
      _children[i].GetNode()->Print(ioOut, iDepth + 1, iPath);
    else
      KVXPolySPOctreeLeaf::Print(ioOut, _children[i].GetLeaf(), iDepth + 1, iPath);
  }
}
