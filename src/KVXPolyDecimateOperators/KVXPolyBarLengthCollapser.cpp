/*
 * Prices a bar by its length and places the vertex that replaces its two ends, using the geometry
 * utility, mesh and vertex records kept by the base class.
 */
#include "KVXPolyBarLengthCollapser.h"

#include "KVXPolyDecimateVAttBars.h"
#include "KVXPolyGeoUtil.h"

KVXPolyBarLengthCollapser::KVXPolyBarLengthCollapser(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iCollapseOper)
    : KVXPolyBarCollapseBase(iMesh, iCollapseOper) {}

KVXPolyBarLengthCollapser::~KVXPolyBarLengthCollapser() = default;

double KVXPolyBarLengthCollapser::ComputeCost(int iFirst, int iSecond) {
  // A bar that cannot be measured costs the same as one of zero length.
  if (!_geoUtil) return 0.0;
  double length = 0.0;
  if (_geoUtil->GetBarLength(iFirst, iSecond, length) < 0) return 0.0;
  return length;
}

KVXResult KVXPolyBarLengthCollapser::ComputePosition(int iFirst, int iSecond, KVXMathPoint& oPosition) {
  if (!_mesh) return KVX_E_FAIL;
  KVXMathPoint p1, p2;
  _mesh->GetVertexPosition(iFirst, p1);
  const KVXResult result = _mesh->GetVertexPosition(iSecond, p2);
  // Without vertex records both flags stay false, which selects the midpoint.
  const bool boundary1 = _vertexRecords && _vertexRecords->IsBoundaryVertex(iFirst);
  const bool boundary2 = _vertexRecords && _vertexRecords->IsBoundaryVertex(iSecond);
  if (boundary1 != boundary2)
    oPosition = boundary1 ? p1 : p2;
  else
    oPosition.SetCoord((p1.GetX() + p2.GetX()) / 2.0, (p1.GetY() + p2.GetY()) / 2.0, (p1.GetZ() + p2.GetZ()) / 2.0);
  return result;
}
