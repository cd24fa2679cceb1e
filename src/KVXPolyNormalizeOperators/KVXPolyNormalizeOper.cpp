/*
 * Reads each vertex position, snaps it with the arithmetic and writes it back, for a mesh or a
 * curve. Run applies this to the base's mesh inside KVXPolyGuardedRun. The two overloads treat
 * failure differently: the mesh walk goes on and keeps the first failing code, while the curve
 * walk stops there.
 */
#include "KVXPolyNormalizeOper.h"

#include "KVXPolyRunGuard.h"

KVXPolyNormalizeOper::KVXPolyNormalizeOper(const KVXPolyExactArithmetic& iArithmetic) : _arithmetic(&iArithmetic) {}

KVXPolyNormalizeOper::KVXPolyNormalizeOper(const KVXPolyNormalizeOper& iOther)
    : KVXPolyModOper(iOther), _arithmetic(iOther._arithmetic) {}

KVXPolyNormalizeOper::~KVXPolyNormalizeOper() = default;

KVXResult KVXPolyNormalizeOper::Run() {
  return KVXPolyGuardedRun("KVXPolyNormalizeOper::Run", [&] { return Normalize(_polyMesh); });
}

KVXResult KVXPolyNormalizeOper::Normalize(KVXIPolyMesh* ioMesh) const {
  if (!ioMesh) return KVX_E_FAIL;
  KVXIPolySurfaceVertexIterator* vertices = ioMesh->GetVertexIterator();
  if (!vertices) return KVX_E_FAIL;
  // A vertex left off the grid would enter exact computations that trust the
  // grid: every failure is reported, the first one as the result.
  KVXResult first = KVX_S_OK;
  for (vertices->Begin(); !vertices->End(); ++*vertices) {
    const int v = vertices->Get();
    KVXMathPoint p;
    KVXResult rc = ioMesh->GetVertexPosition(v, p);
    if (rc >= 0) {
      _arithmetic->Normalize(p);
      rc = ioMesh->SetVertexPosition(v, p);
    }
    if (rc < 0 && first >= 0) first = rc;
  }
  // The loop never returns early on a failing code, so this one call releases the iterator in both
  // outcomes.
  vertices->Release();
  return first;
}

KVXResult KVXPolyNormalizeOper::Normalize(KVXIPolyCurve* ioCurve) const {
  if (!ioCurve) return KVX_E_FAIL;
  KVXResult rc = KVX_S_OK;
  const int n = ioCurve->GetNbVertices();
  // A failure at position i leaves the positions before it snapped and those after it unread.
  for (int i = 1; i <= n && rc >= 0; ++i) {
    KVXMathPoint p;
    rc = ioCurve->GetVertexPosition(i, p);
    if (rc < 0) break;
    _arithmetic->Normalize(p);
    rc = ioCurve->SetVertexPosition(i, p);
  }
  return rc;
}
