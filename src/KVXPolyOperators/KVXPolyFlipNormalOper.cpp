#include "KVXPolyFlipNormalOper.h"

#include "KVXPolyRunGuard.h"
#include "KVXRawCollint.h"

KVXPolyFlipNormalOper::KVXPolyFlipNormalOper() = default;

KVXPolyFlipNormalOper::KVXPolyFlipNormalOper(const KVXPolyFlipNormalOper& iOther) = default;

KVXPolyFlipNormalOper::~KVXPolyFlipNormalOper() = default;

KVXResult KVXPolyFlipNormalOper::Run() {
  if (!_polyMesh) return KVX_S_OK;
  KVXIPolyMesh* mesh = _polyMesh;
  // The answer is 0 whatever happens; the guard only keeps an allocation
  // failure of the list from leaving the operator.
  KVXPolyGuardedRun("KVXPolyFlipNormalOper::Run", [mesh]() -> KVXResult {
    KVXRawCollint triangles;
    mesh->GetTriangles(triangles);
    for (int t : triangles) {
      int v[3] = {0, 0, 0};
      if (mesh->GetTriangle(t, v) < 0) continue;
      mesh->SetTriangle(t, v[0], v[2], v[1]);
    }
    mesh->CompleteUpdate();
    return KVX_S_OK;
  });
  return KVX_S_OK;
}
