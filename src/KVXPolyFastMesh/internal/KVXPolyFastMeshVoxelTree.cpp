#include "KVXPolyFastMeshVoxelTree.h"

#include <new>

#include "KVXPolyFastMeshTriangleIterator.h"

KVXPolyFastMeshVoxelTree::KVXPolyFastMeshVoxelTree(const KVXPolyVoxelHybridTree& iBlank, double iPrecision,
                                                   KVXIPolyMesh& iMesh)
    : KVXPolyVoxelHybridTree(iBlank, iPrecision), _mesh(&iMesh) {
  _mesh->AddRef();
}

KVXPolyFastMeshVoxelTree::~KVXPolyFastMeshVoxelTree() { _mesh->Release(); }

KVXResult KVXPolyFastMeshVoxelTree::GetElementBox(int iTriangle, KVXMathBox& oBox) {
  oBox.SetToEmpty();
  KVXMathPoint p[3];
  const KVXResult r = _mesh->GetTrianglePositions(iTriangle, p);
  if (r < 0) return r;
  Triangle t;
  TriangleIds ids;
  const KVXResult rv = _mesh->GetTriangle(iTriangle, ids.vertices);
  if (rv < 0) return rv;
  for (int k = 0; k < 3; ++k) {
    oBox.AddInside(p[k]);
    p[k].GetCoord(t.corners + 3 * k);
  }
  ids.triangle = iTriangle;
  // AddElement appends the element right after this call: the copies follow
  // the tree's order of elements.
  try {
    _added.push_back(t);
    _addedIds.push_back(ids);
  } catch (const std::bad_alloc&) {
    if (_addedIds.size() < _added.size()) _added.pop_back();
    oBox.SetToEmpty();
    return KVX_E_OUTOFMEMORY;
  }
  return r;
}

KVXResult KVXPolyFastMeshVoxelTree::FinishBuild() {
  try {
    const int n = GetNbSlots();
    _slotTriangles.resize(static_cast<std::size_t>(n));
    _slotIds.resize(static_cast<std::size_t>(n));
    for (int s = 0; s < n; ++s) {
      const int added = GetSlotAddIndex(s);
      if (added < 0 || added >= static_cast<int>(_added.size()) || added >= static_cast<int>(_addedIds.size()))
        return KVX_E_UNEXPECTED;
      _slotTriangles[static_cast<std::size_t>(s)] = _added[static_cast<std::size_t>(added)];
      _slotIds[static_cast<std::size_t>(s)] = _addedIds[static_cast<std::size_t>(added)];
    }
  } catch (const std::bad_alloc&) {
    _slotTriangles.clear();
    _slotIds.clear();
    return KVX_E_OUTOFMEMORY;
  }
  std::vector<Triangle>().swap(_added);
  std::vector<TriangleIds>().swap(_addedIds);
  return KVX_S_OK;
}

KVXIPolyMeshTriangleIterator* KVXPolyFastMeshVoxelTree::NewSegmentTriangleIterator(const Segment& iSegment,
                                                                                  double iTolerance) const {
  FilteredIterator* filtered = GetSegmentFilteredIterator(iSegment, iTolerance);
  if (!filtered) return nullptr;
  KVXIPolyMeshTriangleIterator* it = new (std::nothrow) KVXPolyFastMeshTriangleIterator(filtered);
  if (!it) delete filtered;
  return it;
}
