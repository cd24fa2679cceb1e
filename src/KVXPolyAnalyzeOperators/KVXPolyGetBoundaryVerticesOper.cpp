#include "KVXPolyGetBoundaryVerticesOper.h"

#include "KVXPolyRunGuard.h"

KVXPolyGetBoundaryVerticesOper::KVXPolyGetBoundaryVerticesOper(const KVXIPolyMesh* iMesh) : KVXPolyAnalyzeOper(iMesh) {}
KVXPolyGetBoundaryVerticesOper::~KVXPolyGetBoundaryVerticesOper() = default;

KVXResult KVXPolyGetBoundaryVerticesOper::Run(KVXRawCollint& oVertices) {
  if (!_mesh) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyGetBoundaryVerticesOper::Run", [&] {
    oVertices.RemoveAll();
    const int max = _mesh->GetMaxVertexIndex();
    for (int v = 1; v <= max; ++v)
      if (_mesh->IsVertex(v) && _mesh->IsBoundaryVertex(v)) oVertices.Append(v);
    return KVX_S_OK;
  });
}

KVXResult KVXPolyGetBoundaryVerticesOper::Run(int& oCount) {
  oCount = 0;
  if (!_mesh) return KVX_E_FAIL;
  int count = 0;
  const int max = _mesh->GetMaxVertexIndex();
  for (int v = 1; v <= max; ++v)
    if (_mesh->IsVertex(v) && _mesh->IsBoundaryVertex(v)) ++count;
  oCount = count;
  return KVX_S_OK;
}
