/*
 * Ties a tree to its mesh: the mesh reference comes first, then the observer, then the position
 * layer, and the destructor gives the mesh back last because unregistering the observer still
 * needs it.
 */
#include "KVXPolyMeshKDTreeBinding.h"

#include "KVXIPolySurfaceObserver.h"

KVXPolyMeshKDTreeBinding::KVXPolyMeshKDTreeBinding(KVXIPolyMesh& iMesh) : _mesh(&iMesh) { _mesh->AddRef(); }

KVXPolyMeshKDTreeBinding::~KVXPolyMeshKDTreeBinding() {
  if (_observer) {
    _mesh->UnregisterObserver(_observer);
    _observer->Release();
    _observer = nullptr;
  }
  KVXPolyReleasePtr(_layer);
  _mesh->Release();
}

KVXResult KVXPolyMeshKDTreeBinding::Bind(KVXIPolySurfaceObserver* iObserver) {
  // Stored before registration, so the destructor also handles an observer whose registration
  // failed.
  _observer = iObserver;
  if (!_observer) return KVX_E_OUTOFMEMORY;
  const KVXResult r = _mesh->RegisterObserver(_observer);
  if (r < 0) return r;
  _layer = _mesh->GetVertexPositionConstLayer();
  return _layer ? KVX_S_OK : KVX_E_FAIL;
}
