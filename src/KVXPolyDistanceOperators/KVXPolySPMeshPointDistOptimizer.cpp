/*
 * Collects the triangles stored in the octree cells that a query cube touches. DoCubeProcess sets
 * the query box and starts a recursive walk at the root; a node wholly inside the query gives all
 * its triangles at once, while one partly inside is split into its eight children. The nodes'
 * boxes are not read from the octree but halved from the root's box on the way down, in
 * _currentBox, so the walk changes members and one optimizer cannot run two queries at the same
 * time.
 */
#include "KVXPolySPMeshPointDistOptimizer.h"

#include <new>

#include "KVXPolySPOctreeIterator.h"
#include "KVXPolySPOctreeLeaf.h"
#include "KVXPolySPOctreeMemoryManager.h"
#include "KVXPolySPOctreeNode.h"
#include "KVXPolySPOctreePartition.h"
#include "KVXSetOfInt.h"

namespace {
// Two opposite corners are enough, since both boxes are aligned with the axes.
bool Contains(const KVXMathBox& iOuter, const KVXMathBox& iInner) {
  return iOuter.IsContaining(iInner.GetMin()) && iOuter.IsContaining(iInner.GetMax());
}
}  // namespace

// What one walk shares across its recursion. The set is needed because a triangle can be stored in
// several leaves, and a negative status stops the remaining calls at their first test.
struct KVXPolySPMeshPointDistOptimizer::Walk {
  KVXRawCollint& triangles;
  KVXSetOfInt seen;
  KVXResult status = KVX_S_OK;
};

KVXPolySPMeshPointDistOptimizer::KVXPolySPMeshPointDistOptimizer(KVXIPolyMesh& iMesh, KVXMathBox& iBox, int iDepth)
    : _partition(new (std::nothrow) KVXPolySPOctreePartition(iBox)), _buildBox(iBox) {
  if (_partition) {
    (void)_partition->SetMaximumDepth(iDepth);
    (void)_partition->SetMesh(&iMesh);
  }
}

KVXPolySPMeshPointDistOptimizer::KVXPolySPMeshPointDistOptimizer(KVXPolySPOctreePartition* iPartition)
    : _partition(iPartition) {
  if (!_partition) return;
  // The cube reaches 32768 cells from its low corner, where a box of 32767
  // cells of extent would put it: that box makes the same cube again.
  const double(&cube)[3][2] = _partition->GetCube();
  if (!(cube[0][1] > cube[0][0])) return;
  // A cube edge of 65536 has cells of 2, so the extent becomes 65534.
  const double extent = (cube[0][1] - cube[0][0]) / 32768.0 * 32767.0;
  _buildBox.SetLimits(KVXMathPoint(cube[0][0], cube[1][0], cube[2][0]),
                      KVXMathPoint(cube[0][0] + extent, cube[1][0] + extent, cube[2][0] + extent));
}

// The new octree is sorted from the source's mesh at the time of the copy, so that mesh must still
// exist then.
KVXPolySPMeshPointDistOptimizer::KVXPolySPMeshPointDistOptimizer(const KVXPolySPMeshPointDistOptimizer& iOther)
    : _partition(BuildLike(iOther._partition, iOther._buildBox)),
      _queryBox(iOther._queryBox),
      _currentBox(iOther._currentBox),
      _buildBox(iOther._buildBox) {}

KVXPolySPMeshPointDistOptimizer& KVXPolySPMeshPointDistOptimizer::operator=(
    const KVXPolySPMeshPointDistOptimizer& iOther) {
  // Without this test a self-assignment would rebuild the same octree, and lose it if memory ran
  // out.
  if (this == &iOther) return *this;
  KVXPolySPOctreePartition* partition = BuildLike(iOther._partition, iOther._buildBox);
  delete _partition;
  _partition = partition;
  _queryBox = iOther._queryBox;
  _currentBox = iOther._currentBox;
  _buildBox = iOther._buildBox;
  return *this;
}

KVXPolySPOctreePartition* KVXPolySPMeshPointDistOptimizer::BuildLike(const KVXPolySPOctreePartition* iSource,
                                                                     const KVXMathBox& iBox) {
  if (!iSource) return nullptr;
  KVXPolySPOctreePartition* partition = new (std::nothrow) KVXPolySPOctreePartition(iBox);
  if (!partition) return nullptr;
  (void)partition->SetMaximumDepth(iSource->GetMaximumDepth());
  // Follows the depth setting because this is the call that sorts the triangles into the tree.
  if (iSource->GetMesh()) (void)partition->SetMesh(iSource->GetMesh());
  return partition;
}

KVXPolySPMeshPointDistOptimizer::~KVXPolySPMeshPointDistOptimizer() {
  delete _partition;
  _partition = nullptr;
}

// Bit 2 of the child number chooses the upper half in x, bit 1 in y and bit 0 in z, which must
// match the octree's own numbering. For a box from 0 to 8 on each axis, child 5 (binary 101) spans
// 4 to 8 in x, 0 to 4 in y and 4 to 8 in z.
void KVXPolySPMeshPointDistOptimizer::GiveChildBox(const KVXMathBox& iBox, int i, KVXMathBox& oChild) {
  const KVXMathPoint& lo = iBox.GetMin();
  const KVXMathPoint& hi = iBox.GetMax();
  KVXMathPoint cLo, cHi;
  for (int k = 0; k < 3; ++k) {
    const double mid = (lo[k] + hi[k]) * 0.5;
    const bool upper = (i >> (2 - k)) & 1;
    cLo[k] = upper ? mid : lo[k];
    cHi[k] = upper ? hi[k] : mid;
  }
  oChild.SetLimits(cLo, cHi);
}

KVXResult KVXPolySPMeshPointDistOptimizer::DoCubeProcess(KVXMathPoint& iCenter, double iHalfEdge,
                                                         KVXRawCollint& oTriangles) {
  oTriangles.RemoveAll();
  _queryBox.SetLimits(iCenter - KVXMathVector(iHalfEdge, iHalfEdge, iHalfEdge),
                      iCenter + KVXMathVector(iHalfEdge, iHalfEdge, iHalfEdge));
  // Having no octree or an empty one is not an error: the list is simply empty.
  if (!_partition || !_partition->GetRootNode()) return KVX_S_OK;
  try {
    // The walk needs the root's box here, as the boxes of all deeper cells are derived from it.
    _partition->GetBoundingBox(_currentBox);
    Walk walk{oTriangles, KVXSetOfInt(), KVX_S_OK};
    GiveTrianglesFromMacroVoxel(_partition->GetRootNode(), walk);
    // Drops what was gathered before the failure, so the caller never gets a partial list.
    if (walk.status < 0) oTriangles.RemoveAll();
    return walk.status;
  } catch (const std::bad_alloc&) {
    oTriangles.RemoveAll();
    return KVX_E_OUTOFMEMORY;
  }
}

// Expects _currentBox to be the box of iNode on entry, and leaves it so on return.
void KVXPolySPMeshPointDistOptimizer::GiveTrianglesFromMacroVoxel(KVXPolySPOctreeNode* iNode, Walk& ioWalk) {
  if (!iNode || !_partition || ioWalk.status < 0 || !_queryBox.IsIntersecting(_currentBox)) return;
  auto append = [&](const int* iList, int iCount) {
    for (int k = 0; k < iCount; ++k)
      if (ioWalk.seen.Insert(iList[k])) ioWalk.triangles.Append(iList[k]);
  };
  // Nothing below this node needs a box test any more, so its triangles are fetched in one go.
  if (Contains(_queryBox, _currentBox)) {
    const int count = iNode->GetNbTriangles();
    KVXPolySPOctreeMemoryManager* manager = _partition->GetMemoryManager();
    int* all = count > 0 && manager ? manager->NewTriangleBuffer(count) : nullptr;
    if (!all) {
      // A null buffer is a failure only when there was something to fetch; a node without
      // triangles just ends here.
      if (count > 0) ioWalk.status = KVX_E_OUTOFMEMORY;
      return;
    }
    // GetTriangles is given no capacity, so the buffer has to be sized by this same node's count.
    const KVXResult gathered = KVXPolySPOctreeIterator::GetTriangles(iNode, manager, all);
    if (gathered >= 0) append(all, count);
    else ioWalk.status = gathered;
    manager->DeleteTriangleBuffer(all, count);
    return;
  }
  // A copy, because the loop and the recursion overwrite _currentBox: without it the second child
  // would be cut from the first child's box instead of the node's.
  const KVXMathBox nodeBox = _currentBox;
  for (int i = 0; i < 8; ++i) {
    if (KVXPolySPOctreeNode* child = iNode->GetChildNode(i)) {
      GiveChildBox(nodeBox, i, _currentBox);
      GiveTrianglesFromMacroVoxel(child, ioWalk);
    } else if (const KVXPolySPOctreeLeaf* leaf = iNode->GetChildLeaf(i)) {
      if (leaf->GetNbTriangles() < 1) continue;
      GiveChildBox(nodeBox, i, _currentBox);
      // The query may touch the node but miss this leaf. When it does touch, the leaf's whole list
      // is taken, including triangles that lie outside the query cube themselves.
      if (_queryBox.IsIntersecting(_currentBox)) append(leaf->GetTriangles(), leaf->GetNbTriangles());
    }
  }
  _currentBox = nodeBox;
}
