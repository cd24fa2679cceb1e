/*
 * Computes normals, lengths and longest sides from corner positions read from the mesh at each
 * call. The triangle normal is the building block: vertex and bar normals add up unit triangle
 * normals and pass the sum through NormalizeInto, which decides whether a direction is left.
 * Outputs get their failure value first, so an early return leaves nothing stale. IsMaximumBar
 * builds on GetMaximumBar, so both settle equal sides the same way.
 */
#include "KVXPolyGeoUtil.h"

#include "KVXPolyComputeTriangleNormal.h"
#include "KVXPolyTriangleUtil.h"

namespace {

KVXResult NormalizeInto(KVXMathVector iSum, KVXMathVector& oNormal) {
  // Written as a negated test so that a NaN fails too; a comparison with <= 0.0 would let it
  // through.
  if (!(iSum.Normalize() > 0.0)) {
    oNormal = KVXMathVector();
    return KVX_E_FAIL;
  }
  oNormal = iSum;
  return KVX_S_OK;
}

}  // namespace

KVXResult KVXPolyGeoUtil::GetTriangleNormal(int iTriangle, KVXMathVector& oNormal, double* oArea) const {
  oNormal = KVXMathVector();
  if (oArea) *oArea = 0.0;
  if (!_mesh) return KVX_E_FAIL;
  KVXMathPoint p[3];
  if (_mesh->GetTrianglePositions(iTriangle, p) < 0) return KVX_E_FAIL;
  // The cross product's length is the area of the parallelogram, hence the half: perpendicular
  // sides of 3 and 4 give 12, so an area of 6.
  if (oArea) *oArea = 0.5 * (p[1] - p[0]).Cross(p[2] - p[0]).Norm();
  return KVXPolyComputeTriangleNormal(p[0], p[1], p[2], oNormal);
}

// Uses _mesh unchecked; GetVertexNormal tests it, and the vertex, before calling.
KVXResult KVXPolyGeoUtil::ComputeVertexNormal(int iVertex, KVXMathVector& oNormal) const {
  thread_local KVXRawCollint around;
  if (_mesh->GetTrianglesAroundVertex(iVertex, around) < 0 || around.Size() == 0) {
    oNormal = KVXMathVector();
    return KVX_E_FAIL;
  }
  KVXMathVector sum;
  for (int t : around) {
    int corners[3] = {0, 0, 0};
    KVXMathPoint p[3];
    if (_mesh->GetTriangle(t, corners) < 0 || _mesh->GetTrianglePositions(t, p) < 0) continue;
    KVXMathVector n;
    if (KVXPolyComputeTriangleNormal(p[0], p[1], p[2], n) < 0) continue;
    // Weighting by angle keeps the result independent of how a flat region is cut: one 90 degree
    // corner adds as much as two 45 degree corners with the same normal.
    for (int k = 0; k < 3; ++k)
      if (corners[k] == iVertex) sum += n * KVXPolyTriangleUtil::GetTriangleAngle(p[0], p[1], p[2], k);
  }
  return NormalizeInto(sum, oNormal);
}

KVXResult KVXPolyGeoUtil::GetVertexNormal(int iVertex, KVXMathVector& oNormal, int iSource) const {
  oNormal = KVXMathVector();
  if (!_mesh || !_mesh->IsVertex(iVertex)) return KVX_E_FAIL;
  if (iSource == 1) {
    if (KVXIPolySurfaceVertexNormalConstLayer* layer = _mesh->GetVertexNormalConstLayer()) {
      KVXMathVector stored;
      const KVXResult r = layer->Get(iVertex, stored);
      // Released before the code is tested, so the failing return gives the reference back as
      // well.
      layer->Release();
      if (r < 0) return r;
      // A stored zero vector fails here; it does not fall back to the computed normal.
      return NormalizeInto(stored, oNormal);
    }
  }
  return ComputeVertexNormal(iVertex, oNormal);
}

KVXResult KVXPolyGeoUtil::GetBarNormal(int iVertexA, int iVertexB, KVXMathVector& oNormal) const {
  oNormal = KVXMathVector();
  if (!_mesh) return KVX_E_FAIL;
  thread_local KVXRawCollint onBar;
  if (_mesh->GetTrianglesAroundBar(iVertexA, iVertexB, onBar) < 0 || onBar.Size() == 0) return KVX_E_FAIL;
  // Each triangle counts equally whatever its area: normals (0, 0, 1) and (1, 0, 0) give (1, 0, 1)
  // divided by the square root of 2.
  KVXMathVector sum;
  for (int t : onBar) {
    KVXMathPoint p[3];
    KVXMathVector n;
    if (_mesh->GetTrianglePositions(t, p) >= 0 && KVXPolyComputeTriangleNormal(p[0], p[1], p[2], n) >= 0) sum += n;
  }
  return NormalizeInto(sum, oNormal);
}

KVXResult KVXPolyGeoUtil::GetBarLength(int iVertexA, int iVertexB, double& oLength) const {
  oLength = 0.0;
  if (!_mesh) return KVX_E_FAIL;
  KVXMathPoint a, b;
  if (_mesh->GetVertexPosition(iVertexA, a) < 0 || _mesh->GetVertexPosition(iVertexB, b) < 0) return KVX_E_FAIL;
  oLength = a.DistanceTo(b);
  return KVX_S_OK;
}

KVXResult KVXPolyGeoUtil::GetMaximumBar(int iTriangle, int& oBarIndex) const {
  oBarIndex = -1;
  KVXMathPoint p[3];
  if (!_mesh || _mesh->GetTrianglePositions(iTriangle, p) < 0) return KVX_E_FAIL;
  const double d0 = p[0].SquareDistanceTo(p[1]), d1 = p[1].SquareDistanceTo(p[2]), d2 = p[2].SquareDistanceTo(p[0]);
  // Squared lengths order the sides as lengths do, without roots. The strict comparisons keep the
  // lower index on a tie: 9, 16, 25 gives side 2, and 4, 4, 1 gives side 0.
  if (d0 < d1)
    oBarIndex = d1 < d2 ? 2 : 1;
  else
    oBarIndex = d0 < d2 ? 2 : 0;
  return KVX_S_OK;
}

bool KVXPolyGeoUtil::IsMaximumBar(int iTriangle, int iVertexA, int iVertexB) const {
  int k = -1, v[3] = {0, 0, 0};
  // GetMaximumBar must come first: it fails on a null mesh, which keeps the second call from
  // dereferencing one.
  if (GetMaximumBar(iTriangle, k) < 0 || _mesh->GetTriangle(iTriangle, v) < 0) return false;
  const int a = v[k], b = v[(k + 1) % 3];
  return (a == iVertexA && b == iVertexB) || (a == iVertexB && b == iVertexA);
}
