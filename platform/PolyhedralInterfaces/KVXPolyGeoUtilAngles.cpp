/*
 * Reads a triangle's corner angles and ranks them. GetAngles does the checks and the computation;
 * the other three methods call it and only sort or scan its result, so they fail in the same
 * cases.
 */
#include <algorithm>
#include <functional>

#include "KVXMathPoint.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyTriangleUtil.h"

KVXResult KVXPolyGeoUtil::GetAngles(int iTriangle, double oAngles[3]) const {
  oAngles[0] = oAngles[1] = oAngles[2] = 0.0;
  KVXMathPoint p[3];
  if (!_mesh || !_mesh->IsTriangle(iTriangle) || _mesh->GetTrianglePositions(iTriangle, p) < 0) return KVX_E_FAIL;
  // A side of zero length still gives defined angles (0 at its ends), which is
  // what a caller looking for sharp corners wants to see.
  KVXPolyTriangleUtil::GetTriangleAngles(p[0], p[1], p[2], oAngles);
  return KVX_S_OK;
}

KVXResult KVXPolyGeoUtil::GetSortedAngles(int iTriangle, double oAngles[3]) const {
  const KVXResult r = GetAngles(iTriangle, oAngles);
  // Also runs after a failure, when it sorts the three zeros GetAngles left.
  std::sort(oAngles, oAngles + 3, std::greater<double>());
  return r;
}

KVXResult KVXPolyGeoUtil::GetMaximumAngle(int iTriangle, int& oCorner, double& oAngle) const {
  oCorner = -1;
  oAngle = 0.0;
  double a[3];
  if (GetAngles(iTriangle, a) < 0) return KVX_E_FAIL;
  oCorner = 0;
  // The strict comparison keeps the lowest corner on a tie: angles 0.5, 1.3, 1.3 give corner 1.
  for (int k = 1; k < 3; ++k)
    if (a[k] > a[oCorner]) oCorner = k;
  oAngle = a[oCorner];
  return KVX_S_OK;
}

KVXResult KVXPolyGeoUtil::GetMinimumAngle(int iTriangle, int& oCorner, double& oAngle) const {
  oCorner = -1;
  oAngle = 0.0;
  double a[3];
  if (GetAngles(iTriangle, a) < 0) return KVX_E_FAIL;
  oCorner = 0;
  // Strict again, so equal smallest angles give the lowest corner.
  for (int k = 1; k < 3; ++k)
    if (a[k] < a[oCorner]) oCorner = k;
  oAngle = a[oCorner];
  return KVX_S_OK;
}
