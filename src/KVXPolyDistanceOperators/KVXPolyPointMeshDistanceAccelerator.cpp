/*
 * Prepares a mesh for closest-triangle queries and answers them. New makes an octree cube over the
 * mesh's bounding box, and the constructor builds the query tree only when that cube has a
 * positive edge, so the cube decides whether queries can be answered although they never walk the
 * octree. Run refuses a mesh without triangles, then a missing or failed tree, then a non-finite
 * point, and only then searches.
 */
#include "KVXPolyPointMeshDistanceAccelerator.h"

#include <cmath>
#include <new>

#include "KVXPolyPointTriangleDistance.h"
#include "KVXPolySPOctreePartition.h"
#include "internal/KVXPolyClosestTriangleTree.h"

namespace {

constexpr int kMaximumDepth = 8;

}  // namespace

KVXPolyPointMeshDistanceAccelerator* KVXPolyPointMeshDistanceAccelerator::New(const KVXIPolyMesh& iMesh,
                                                                              KVXIPolyMeshTriangleIterator&) {
  KVXMathBox box;
  if (KVXFailed(iMesh.GetBoundingBox(box))) return nullptr;
  KVXPolySPOctreePartition* partition = new (std::nothrow) KVXPolySPOctreePartition(box);
  if (!partition) return nullptr;
  // Not checked on purpose: a partition without a cube leaves an accelerator
  // whose Run reports it.
  (void)partition->SetMaximumDepth(kMaximumDepth);
  // Measured on the cube's first axis: an edge of 64 gives a step of 0.25.
  const double step = (partition->GetCube()[0][1] - partition->GetCube()[0][0]) / 256.0;
  KVXPolyPointMeshDistanceAccelerator* accelerator =
      new (std::nothrow) KVXPolyPointMeshDistanceAccelerator(iMesh, partition, step);
  // The octree passes to the accelerator only once that exists; until then it must be deleted
  // here, afterwards the accelerator's destructor does it.
  if (!accelerator) {
    delete partition;
    return nullptr;
  }
  // Only a lack of memory becomes null. Other build failures stay in _treeStatus, and Run turns
  // them into its own failure code.
  if (accelerator->_treeStatus == KVX_E_OUTOFMEMORY) {
    delete accelerator;
    return nullptr;
  }
  return accelerator;
}

// _treeStatus starts as a failure, so the early return for a missing or empty cube leaves an
// accelerator whose queries are refused.
KVXPolyPointMeshDistanceAccelerator::KVXPolyPointMeshDistanceAccelerator(const KVXIPolyMesh& iMesh,
                                                                         KVXPolySPOctreePartition* iPartition,
                                                                         double iStep)
    : _mesh(&iMesh),
      _partition(iPartition),
      _step(iStep),
      _treeStatus(KVX_E_FAIL),
      _withoutTriangles(iMesh.GetNbTriangles() == 0) {
  // The partition has a cube when the mesh's box was finite and large enough.
  if (!_partition || !(_partition->GetCube()[0][1] > _partition->GetCube()[0][0])) return;
  _tree.reset(new (std::nothrow) KVXPolyClosestTriangleTree);
  // A build that could read no triangle returns KVX_S_FALSE, which is not negative: Run still
  // searches, finds nothing and returns 1.
  _treeStatus = _tree ? _tree->Build(iMesh) : KVX_E_OUTOFMEMORY;
}

KVXPolyPointMeshDistanceAccelerator::~KVXPolyPointMeshDistanceAccelerator() {
  delete _partition;
  _partition = nullptr;
  _mesh = nullptr;
}

const KVXPolySPOctreePartition* KVXPolyPointMeshDistanceAccelerator::GetPartition() const {
  if (!_partition) return nullptr;
  // Sorted once, as the octree's own build would have sorted it; a refused
  // mesh leaves the partition without a root, as before.
  std::call_once(_partitionSorted, [this] {
    // Skipped when the octree already has a root or a mesh, so an existing tree is not sorted
    // again.
    if (!_partition->GetRootNode() && !_partition->GetMesh()) (void)_partition->SetMesh(_mesh);
  });
  return _partition;
}

bool KVXPolyPointMeshDistanceAccelerator::BoxInSphereP(const KVXMathBox& iBox, const KVXMathPoint& iCenter,
                                                       double iSquaredRadius) const {
  const KVXMathPoint& lo = iBox.GetMin();
  const KVXMathPoint& hi = iBox.GetMax();
  // Eight corners are enough because a sphere is convex: if they are inside, so is the whole box.
  // The bits of i choose x, y and z, so i = 5 takes the high x, low y and high z.
  for (int i = 0; i < 8; ++i) {
    const KVXMathPoint corner(i & 4 ? hi.GetX() : lo.GetX(), i & 2 ? hi.GetY() : lo.GetY(),
                              i & 1 ? hi.GetZ() : lo.GetZ());
    if (!(corner.SquareDistanceTo(iCenter) < iSquaredRadius)) return false;
  }
  return true;
}

KVXResult KVXPolyPointMeshDistanceAccelerator::Run(const KVXPolyPointMeshDistance& iDistance,
                                                   const KVXMathPoint& iPoint,
                                                   KVXPolyPointMeshDistance::Result& oResult) const {
  oResult.triangle = 0;
  oResult.distance = -1.0;
  oResult.location = 7;
  // Tested before the tree, so a mesh without triangles gets this code even when its octree has no
  // cube.
  if (_withoutTriangles) return KVX_E_OUTOFMEMORY;
  if (!_tree || _treeStatus < 0) return KVX_E_FAIL;
  // A NaN coordinate would count as distance 0 to every box in the tree's bounds, so no box could
  // be ruled out.
  if (!std::isfinite(iPoint.GetX()) || !std::isfinite(iPoint.GetY()) || !std::isfinite(iPoint.GetZ()))
    return KVX_E_INVALIDARG;
  const KVXPolyPointTriangleDistance triangleDistance(iDistance.GetFirstTolerance(), iDistance.GetSecondTolerance());
  bool found = false;
  const KVXResult code = _tree->Find(triangleDistance, iPoint, oResult, found);
  if (code < 0) return code;
  // Find succeeds on an empty tree too; only the flag tells a hit from nothing found.
  return found ? KVX_S_OK : KVX_S_FALSE;
}
