/*
 * Manages the mesh reference shared by curve-modifying operators: each constructed or copied
 * operator holds one, swapped on assignment and released on destruction, while the base runs
 * simply fail.
 */
#include "KVXPolyMCurveModOper.h"

KVXPolyMCurveModOper::KVXPolyMCurveModOper(KVXIPolyMesh* iMesh) : _mesh(iMesh) {
  if (_mesh) _mesh->AddRef();
}

KVXPolyMCurveModOper::~KVXPolyMCurveModOper() {
  if (_mesh) _mesh->Release();
}

KVXPolyMCurveModOper::KVXPolyMCurveModOper(const KVXPolyMCurveModOper& iOther)
    : KVXPolyBaseOper(iOther), _mesh(iOther._mesh) {
  if (_mesh) _mesh->AddRef();
}

KVXPolyMCurveModOper& KVXPolyMCurveModOper::operator=(const KVXPolyMCurveModOper& iOther) {
  // Self-assignment leaves the base part and the reference count untouched.
  if (this == &iOther) return *this;
  KVXPolyBaseOper::operator=(iOther);
  // The new reference first: both operators may hold the same mesh.
  if (iOther._mesh) iOther._mesh->AddRef();
  if (_mesh) _mesh->Release();
  _mesh = iOther._mesh;
  return *this;
}

KVXResult KVXPolyMCurveModOper::Run(KVXPolyRefineMap*) { return KVX_E_FAIL; }

KVXResult KVXPolyMCurveModOper::Run() { return KVX_E_FAIL; }
