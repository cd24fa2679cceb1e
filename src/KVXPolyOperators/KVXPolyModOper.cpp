#include "KVXPolyModOper.h"

#include <new>

KVXPolyModOper::KVXPolyModOper()
    : _polyMesh(nullptr), _topoUtil(nullptr), _geoUtil(nullptr), _refineMap(nullptr) {}

KVXPolyModOper::KVXPolyModOper(KVXIPolyMesh* iMesh, KVXPolyRefineMap* iRefineMap)
    : _polyMesh(nullptr), _topoUtil(nullptr), _geoUtil(nullptr), _refineMap(iRefineMap) {
  AttachMesh(iMesh);
}

KVXPolyModOper::KVXPolyModOper(KVXIPolyMesh* iMesh, const KVXListPtrKVXPolyMCurve& iCurves,
                               KVXPolyRefineMap* iRefineMap)
    : _polyMesh(nullptr), _topoUtil(nullptr), _geoUtil(nullptr), _refineMap(iRefineMap), _curves(iCurves) {
  AttachMesh(iMesh);
}

KVXPolyModOper::~KVXPolyModOper() {
  DetachMesh();
  _refineMap = nullptr;
}

KVXPolyModOper::KVXPolyModOper(const KVXPolyModOper& iOther)
    : KVXPolyBaseOper(iOther),
      _polyMesh(nullptr),
      _topoUtil(nullptr),
      _geoUtil(nullptr),
      _refineMap(iOther._refineMap),
      _curves(iOther._curves) {
  AttachMesh(iOther._polyMesh);
}

KVXPolyModOper& KVXPolyModOper::operator=(const KVXPolyModOper& iOther) {
  if (this == &iOther) return *this;
  KVXPolyBaseOper::operator=(iOther);
  // Same mesh: keep the reference and the utilities as they are.
  if (iOther._polyMesh != _polyMesh) SetMesh(iOther._polyMesh);
  _refineMap = iOther._refineMap;
  _curves = iOther._curves;
  return *this;
}

void KVXPolyModOper::AttachMesh(KVXIPolyMesh* iMesh) {
  if (!iMesh) return;
  // Out of memory the operator stays without a mesh, so the utilities exist
  // exactly when a mesh is held, and no exception leaves a constructor.
  KVXPolyTopoUtil* topo = new (std::nothrow) KVXPolyTopoUtil(iMesh);
  KVXPolyGeoUtil* geo = new (std::nothrow) KVXPolyGeoUtil(iMesh);
  if (!topo || !geo) {
    delete topo;
    delete geo;
    return;
  }
  iMesh->AddRef();
  _polyMesh = iMesh;
  _topoUtil = topo;
  _geoUtil = geo;
}

void KVXPolyModOper::DetachMesh() {
  delete _topoUtil;
  _topoUtil = nullptr;
  delete _geoUtil;
  _geoUtil = nullptr;
  KVXPolyReleasePtr(_polyMesh);
}

void KVXPolyModOper::SetMesh(KVXIPolyMesh* iMesh) {
  // Hold the new mesh before dropping the old one: they may be the same, and
  // the old reference may be the last.
  if (iMesh) iMesh->AddRef();
  DetachMesh();
  AttachMesh(iMesh);
  if (iMesh) iMesh->Release();
}

void KVXPolyModOper::SetMesh(KVXIPolyMesh* iMesh, KVXPolyRefineMap* iRefineMap) {
  SetMesh(iMesh);
  _refineMap = iRefineMap;
}

KVXResult KVXPolyModOper::Run() { return KVX_E_FAIL; }
KVXResult KVXPolyModOper::RunOnSelectedTriangles(const KVXRawCollint&) { return KVX_E_FAIL; }
KVXResult KVXPolyModOper::RunOnSelectedVertices(const KVXRawCollint&) { return KVX_E_FAIL; }
