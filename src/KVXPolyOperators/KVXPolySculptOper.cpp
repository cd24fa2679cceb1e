/*
 * Manages a counted reference on one mesh: construction, copying and assignment each take a
 * reference of their own when the mesh is not null, and destruction gives it back. No mesh is
 * edited here, since the run reports failure at once.
 */
#include "KVXPolySculptOper.h"

KVXPolySculptOper::KVXPolySculptOper(KVXIPolyMesh* iMesh) : _mesh(iMesh) {
  if (_mesh) _mesh->AddRef();
}

KVXPolySculptOper::~KVXPolySculptOper() { KVXPolyReleasePtr(_mesh); }

KVXPolySculptOper::KVXPolySculptOper(const KVXPolySculptOper& iOther) : KVXPolyBaseOper(iOther), _mesh(iOther._mesh) {
  if (_mesh) _mesh->AddRef();
}

KVXPolySculptOper& KVXPolySculptOper::operator=(const KVXPolySculptOper& iOther) {
  if (this != &iOther) {
    KVXPolyBaseOper::operator=(iOther);
    // Reference the new mesh before dropping the old: they may be the same.
    if (iOther._mesh) iOther._mesh->AddRef();
    KVXPolyReleasePtr(_mesh);
    _mesh = iOther._mesh;
  }
  return *this;
}

KVXResult KVXPolySculptOper::Run() { return KVX_E_FAIL; }
