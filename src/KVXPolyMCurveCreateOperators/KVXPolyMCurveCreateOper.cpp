/*
 * Manages the mesh reference of the curve-creating operators: taken on construction and copy,
 * given back on destruction, exchanged on assignment. Both Run forms fail until a derived operator
 * overrides them.
 */
#include "KVXPolyMCurveCreateOper.h"

KVXPolyMCurveCreateOper::KVXPolyMCurveCreateOper(KVXIPolyMesh* iMesh) : _mesh(iMesh) {
  if (_mesh) _mesh->AddRef();
}

KVXPolyMCurveCreateOper::~KVXPolyMCurveCreateOper() {
  if (_mesh) _mesh->Release();
}

KVXPolyMCurveCreateOper::KVXPolyMCurveCreateOper(const KVXPolyMCurveCreateOper& iOther)
    : KVXPolyBaseOper(iOther), _mesh(iOther._mesh) {
  if (_mesh) _mesh->AddRef();
}

KVXPolyMCurveCreateOper& KVXPolyMCurveCreateOper::operator=(const KVXPolyMCurveCreateOper& iOther) {
  if (this == &iOther) return *this;
  KVXPolyBaseOper::operator=(iOther);
  // The new mesh gains its reference before the old one loses its own, so a mesh held by both
  // operators cannot be destroyed in between.
  if (iOther._mesh) iOther._mesh->AddRef();
  if (_mesh) _mesh->Release();
  _mesh = iOther._mesh;
  return *this;
}

KVXResult KVXPolyMCurveCreateOper::Run() { return KVX_E_FAIL; }

KVXResult KVXPolyMCurveCreateOper::Run(const KVXListPtrKVXPolyMCurve&, KVXListPtrKVXPolyMCurve&) {
  return KVX_E_FAIL;
}
