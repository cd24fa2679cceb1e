/*
 * Turns mesh notifications into removals and additions on the partition, so that a triangle leaves
 * the tree with the geometry it was stored under. Start takes a snapshot of the vertex positions
 * and registers; each notification then first flushes a triangle still waiting from an earlier
 * update. Moved vertices rely on the snapshot, because the mesh already holds the new position by
 * then. Outcomes collect in one status, and Stop cuts the link to the partition before
 * unregistering.
 */
#include "KVXPolySPOctreeMeshFollower.h"

#include <new>

#include "KVXPolySPOctreePartition.h"

KVXPolySPOctreeMeshFollower* KVXPolySPOctreeMeshFollower::New(KVXPolySPOctreePartition* iPartition,
                                                              const KVXIPolyMesh* iMesh) {
  if (!iPartition || !iMesh) return nullptr;
  return new (std::nothrow) KVXPolySPOctreeMeshFollower(iPartition, iMesh);
}

KVXPolySPOctreeMeshFollower::~KVXPolySPOctreeMeshFollower() { Stop(); }

KVXResult KVXPolySPOctreeMeshFollower::Start() {
  if (_registered || !_partition || !_mesh) return KVX_E_FAIL;
  try {
    const int maxV = _mesh->GetMaxVertexIndex();
    // Sized for the highest vertex index; unused numbers keep zeros so that vertex v stays at 3 (v
    // - 1), for example vertex 5 at 12 to 14.
    _positions.assign(3u * static_cast<std::size_t>(maxV > 0 ? maxV : 0), 0.0);
    for (int v = 1; v <= maxV; ++v)
      if (_mesh->IsVertex(v)) StorePosition(v);
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  // The mesh reference and the registered flag come only after this succeeds, so a failed Start
  // leaves Stop nothing to undo.
  const KVXResult r = _mesh->RegisterObserver(this);
  if (KVXFailed(r)) return r;
  _mesh->AddRef();
  _registered = true;
  return KVX_S_OK;
}

void KVXPolySPOctreeMeshFollower::Stop() {
  // Cleared first: a notification that arrives from here on finds no partition and does nothing.
  _partition = nullptr;
  if (!_registered) return;
  _registered = false;
  const KVXIPolyMesh* mesh = _mesh;
  _mesh = nullptr;
  // Unregistering drops the mesh's reference on this observer; ours on the
  // mesh goes last, so the mesh is alive for the call.
  AddRef();
  mesh->UnregisterObserver(this);
  mesh->Release();
  // Balances the AddRef above, which kept this object alive through the unregistering. It may
  // delete the object, so no member may be touched afterwards; the destructor's own call to Stop
  // then returns early, as the flag is already cleared.
  Release();
}

void KVXPolySPOctreeMeshFollower::Note(KVXResult iResult) {
  if (iResult == KVX_S_OK) return;
  // The first failure stays for good, while KVX_S_FALSE gives way to a failure: KVX_S_FALSE,
  // KVX_E_FAIL, KVX_E_OUTOFMEMORY leaves KVX_E_FAIL.
  if (_status == KVX_S_OK || (KVXFailed(iResult) && KVXSucceeded(_status))) _status = iResult;
}

void KVXPolySPOctreeMeshFollower::NoteRemoval(KVXResult iResult) {
  // A triangle outside the cube or at a non-finite position was never stored:
  // its addition was noted already.
  if (iResult == KVX_S_FALSE || iResult == KVX_E_INVALIDARG) return;
  Note(iResult);
}

void KVXPolySPOctreeMeshFollower::StorePosition(int iVertex) {
  if (iVertex < 1) return;
  const std::size_t at = 3u * static_cast<std::size_t>(iVertex - 1);
  if (_positions.size() < at + 3) _positions.resize(at + 3, 0.0);
  KVXMathPoint p;
  if (KVXFailed(_mesh->GetVertexPosition(iVertex, p))) return;
  _positions[at] = p.GetX();
  _positions[at + 1] = p.GetY();
  _positions[at + 2] = p.GetZ();
}

bool KVXPolySPOctreeMeshFollower::GetStoredPosition(int iVertex, KVXMathPoint& oPosition) const {
  const std::size_t at = 3u * static_cast<std::size_t>(iVertex - 1);
  // For a vertex below 1 the offset above has wrapped around, so that test must come before the
  // offset counts.
  if (iVertex < 1 || _positions.size() < at + 3) return false;
  oPosition.SetCoord(_positions[at], _positions[at + 1], _positions[at + 2]);
  return true;
}

void KVXPolySPOctreeMeshFollower::Flush() {
  if (_pending.empty()) return;
  std::vector<int> pending;
  // Emptied before any triangle is processed, so an exception in the loop cannot leave the same
  // triangle to be added again.
  pending.swap(_pending);
  if (!_partition) return;
  for (int t : pending)
    if (_mesh->IsTriangle(t)) Note(_partition->ProcessTriangle(t));
}

// Like the other notifications, answers KVX_S_OK whatever happens; failures and exceptions go to
// the status instead of back to the mesh.
KVXResult KVXPolySPOctreeMeshFollower::ReactToAddVertex(int iVertex) {
  if (!_partition) return KVX_S_OK;
  try {
    Flush();
    StorePosition(iVertex);
  } catch (...) {
    Note(KVX_E_OUTOFMEMORY);
  }
  return KVX_S_OK;
}

KVXResult KVXPolySPOctreeMeshFollower::PrepareToRemoveVertex(int) {
  if (!_partition) return KVX_S_OK;
  try {
    Flush();
  } catch (...) {
    Note(KVX_E_OUTOFMEMORY);
  }
  return KVX_S_OK;
}

// Works in three steps whose order matters: remove with the stored positions, store the new
// position, add again from the mesh.
KVXResult KVXPolySPOctreeMeshFollower::ReactToMoveVertex(int iVertex) {
  if (!_partition) return KVX_S_OK;
  try {
    Flush();
    KVXRawCollint triangles;
    if (KVXFailed(_mesh->GetTrianglesAroundVertex(iVertex, triangles))) {
      StorePosition(iVertex);
      return KVX_S_OK;
    }
    // Out with the positions the triangles were sorted with...
    for (int t : triangles) {
      int v[3] = {0, 0, 0};
      KVXMathPoint p[3];
      if (KVXFailed(_mesh->GetTriangle(t, v))) continue;
      bool known = true;
      for (int k = 0; k < 3; ++k) known = known && GetStoredPosition(v[k], p[k]);
      if (!known) continue;
      // The negative number asks for removal, and the explicit corners replace the mesh's, which
      // would lead to the cells of the new position.
      NoteRemoval(_partition->ProcessTriangle(-t, p));
    }
    // Not before the loop above has ended, since each triangle around the vertex needs the old
    // position.
    StorePosition(iVertex);
    // ...and back in at the new ones.
    for (int t : triangles) Note(_partition->ProcessTriangle(t));
  } catch (...) {
    Note(KVX_E_OUTOFMEMORY);
  }
  return KVX_S_OK;
}

KVXResult KVXPolySPOctreeMeshFollower::PrepareToMergeVertices(int, int) {
  if (!_partition) return KVX_S_OK;
  try {
    Flush();
  } catch (...) {
    Note(KVX_E_OUTOFMEMORY);
  }
  return KVX_S_OK;
}

KVXResult KVXPolySPOctreeMeshFollower::ReactToMergeVertices(int, int) { return PrepareToMergeVertices(0, 0); }

KVXResult KVXPolySPOctreeMeshFollower::ReactToAddTriangle(int, int, int, int iTriangle) {
  if (!_partition) return KVX_S_OK;
  try {
    Flush();
    Note(_partition->ProcessTriangle(iTriangle));
  } catch (...) {
    Note(KVX_E_OUTOFMEMORY);
  }
  return KVX_S_OK;
}

KVXResult KVXPolySPOctreeMeshFollower::PrepareToRemoveTriangle(int iTriangle) {
  if (!_partition) return KVX_S_OK;
  try {
    Flush();
    // The mesh still has the triangle at this point, so its corners can be read to find the leaves
    // that list it.
    NoteRemoval(_partition->ProcessTriangle(-iTriangle));
  } catch (...) {
    Note(KVX_E_OUTOFMEMORY);
  }
  return KVX_S_OK;
}

KVXResult KVXPolySPOctreeMeshFollower::ReactToUpdateTriangle(int iTriangle1, int iTriangle2, int, int) {
  if (!_partition) return KVX_S_OK;
  try {
    Flush();
    NoteRemoval(_partition->ProcessTriangle(-iTriangle1));
    // Queued after the Flush above, so at most one triangle waits at a time; adding it now would
    // sort it with the corners it is about to lose.
    _pending.push_back(iTriangle2);
  } catch (...) {
    Note(KVX_E_OUTOFMEMORY);
  }
  return KVX_S_OK;
}

// These four edits need only the flush, which PrepareToRemoveVertex does without using its
// argument.
KVXResult KVXPolySPOctreeMeshFollower::ReactToSplitTriangle(int, int, int) { return PrepareToRemoveVertex(0); }
KVXResult KVXPolySPOctreeMeshFollower::ReactToSplitBar(int, int, int) { return PrepareToRemoveVertex(0); }
KVXResult KVXPolySPOctreeMeshFollower::ReactToFlipBar(int, int, int, int) { return PrepareToRemoveVertex(0); }
KVXResult KVXPolySPOctreeMeshFollower::ReactToReverseTriangle(int) { return PrepareToRemoveVertex(0); }

KVXResult KVXPolySPOctreeMeshFollower::ReactToCompact(const KVXRawCollint& iVertexMap,
                                                      const KVXRawCollint& iTriangleMap) {
  if (!_partition) return KVX_S_OK;
  try {
    Flush();
    Note(_partition->RenumberTriangles(iTriangleMap));
    // Built apart from the old array, because a vertex's new slot may still hold another vertex's
    // position: with 3 mapped to 2, slots 6 to 8 are copied to 3 to 5.
    std::vector<double> positions;
    for (int v = 1; v <= iVertexMap.Size(); ++v) {
      const int to = iVertexMap[v];
      KVXMathPoint p;
      // A vertex mapped to 0 is gone, and its position is dropped.
      if (to < 1 || !GetStoredPosition(v, p)) continue;
      const std::size_t at = 3u * static_cast<std::size_t>(to - 1);
      if (positions.size() < at + 3) positions.resize(at + 3, 0.0);
      positions[at] = p.GetX();
      positions[at + 1] = p.GetY();
      positions[at + 2] = p.GetZ();
    }
    _positions.swap(positions);
  } catch (...) {
    Note(KVX_E_OUTOFMEMORY);
  }
  return KVX_S_OK;
}
