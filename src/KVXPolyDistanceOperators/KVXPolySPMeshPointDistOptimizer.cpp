#include "KVXPolySPMeshPointDistOptimizer.h"

#include <new>

#include "KVXPolySPOctreeIterator.h"
#include "KVXPolySPOctreeLeaf.h"
#include "KVXPolySPOctreeMemoryManager.h"
#include "KVXPolySPOctreeNode.h"
#include "KVXPolySPOctreePartition.h"
#include "KVXSetOfInt.h"

namespace {
bool Contains(const KVXMathBox& iOuter, const KVXMathBox& iInner) {
  return iOuter.IsContaining(iInner.GetMin()) && iOuter.IsContaining(iInner.GetMax());
}
}  // namespace

struct KVXPolySPMeshPointDistOptimizer::Walk {
  KVXRawCollint& triangles;
  KVXSetOfInt seen;
  KVXResult status = KVX_S_OK;
};

KVXPolySPMeshPointDistOptimizer::KVXPolySPMeshPointDistOptimizer(KVXIPolyMesh& iMesh, KVXMathBox& iBox, int iDepth)
    : _partition(new (std::nothrow) KVXPolySPOctreePartition(iBox)) {
  if (_partition) {
    (void)_partition->SetMaximumDepth(iDepth);
    (void)_partition->SetMesh(&iMesh);
  }
}

KVXPolySPMeshPointDistOptimizer::KVXPolySPMeshPointDistOptimizer(KVXPolySPOctreePartition* iPartition)
    : _partition(iPartition) {}

KVXPolySPMeshPointDistOptimizer::~KVXPolySPMeshPointDistOptimizer() {
  delete _partition;
  _partition = nullptr;
}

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
  if (!_partition || !_partition->GetRootNode()) return KVX_S_OK;
  try {
    _partition->GetBoundingBox(_currentBox);
    Walk walk{oTriangles, KVXSetOfInt(), KVX_S_OK};
    GiveTrianglesFromMacroVoxel(_partition->GetRootNode(), walk);
    if (walk.status < 0) oTriangles.RemoveAll();
    return walk.status;
  } catch (const std::bad_alloc&) {
    oTriangles.RemoveAll();
    return KVX_E_OUTOFMEMORY;
  }
}

void KVXPolySPMeshPointDistOptimizer::GiveTrianglesFromMacroVoxel(KVXPolySPOctreeNode* iNode, Walk& ioWalk) {
  if (!iNode || !_partition || ioWalk.status < 0 || !_queryBox.IsIntersecting(_currentBox)) return;
  auto append = [&](const int* iList, int iCount) {
    for (int k = 0; k < iCount; ++k)
      if (ioWalk.seen.Insert(iList[k])) ioWalk.triangles.Append(iList[k]);
  };
  if (Contains(_queryBox, _currentBox)) {
    const int count = iNode->GetNbTriangles();
    KVXPolySPOctreeMemoryManager* manager = _partition->GetMemoryManager();
    int* all = count > 0 && manager ? manager->NewTriangleBuffer(count) : nullptr;
    if (!all) {
      if (count > 0) ioWalk.status = KVX_E_OUTOFMEMORY;
      return;
    }
    const KVXResult gathered = KVXPolySPOctreeIterator::GetTriangles(iNode, manager, all);
    if (gathered >= 0) append(all, count);
    else ioWalk.status = gathered;
    manager->DeleteTriangleBuffer(all, count);
    return;
  }
  const KVXMathBox nodeBox = _currentBox;
  for (int i = 0; i < 8; ++i) {
    if (KVXPolySPOctreeNode* child = iNode->GetChildNode(i)) {
      GiveChildBox(nodeBox, i, _currentBox);
      GiveTrianglesFromMacroVoxel(child, ioWalk);
    } else if (const KVXPolySPOctreeLeaf* leaf = iNode->GetChildLeaf(i)) {
      if (leaf->GetNbTriangles() < 1) continue;
      GiveChildBox(nodeBox, i, _currentBox);
      if (_queryBox.IsIntersecting(_currentBox)) append(leaf->GetTriangles(), leaf->GetNbTriangles());
    }
  }
  _currentBox = nodeBox;
}
