#include "KVXPolyMCurveBreakOper.h"

#include <cmath>

#include "KVXListOfInt.h"
#include "KVXPolyMCurveUtil.h"
#include "KVXPolyVertexPathUtil.h"
#include "KVXPolyRunGuard.h"

namespace {

// The historical default: the cosine of 90 taken as radians, not degrees.
const double kDefaultThreshold = std::cos(90.0);

}  // namespace

KVXPolyMCurveBreakOper::KVXPolyMCurveBreakOper() : _cosThreshold(kDefaultThreshold) {}

KVXPolyMCurveBreakOper::KVXPolyMCurveBreakOper(KVXIPolyMesh* iMesh)
    : KVXPolyMCurveCreateOper(iMesh), _cosThreshold(kDefaultThreshold) {}

void KVXPolyMCurveBreakOper::SetTolerance(double iAngle) {
  if (iAngle > 0) _cosThreshold = std::cos(iAngle);
}

bool KVXPolyMCurveBreakOper::IsSharp(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iC) const {
  KVXMathVector u = iB - iA, v = iC - iB;
  u.Normalize();
  v.Normalize();
  return _cosThreshold > u.Dot(v);
}

bool KVXPolyMCurveBreakOper::BreakSegment(const KVXPolyMCurve& iCurve, int i, int j, int k) const {
  KVXMathPoint a, b, c;
  if (!iCurve.GetPoint(i, a) || !iCurve.GetPoint(j, b) || !iCurve.GetPoint(k, c)) return false;
  return IsSharp(a, b, c);
}

bool KVXPolyMCurveBreakOper::BreakSegmentTest(const KVXRawCollint& iPath, int i, int j, int k) const {
  KVXMathPoint a, b, c;
  const int vi = iPath[i], vj = iPath[j], vk = iPath[k];
  if (_mesh && _mesh->IsVertex(vi) && _mesh->IsVertex(vj) && _mesh->IsVertex(vk)) {
    _mesh->GetVertexPosition(vi, a);
    _mesh->GetVertexPosition(vj, b);
    _mesh->GetVertexPosition(vk, c);
  }
  return IsSharp(a, b, c);
}

bool KVXPolyMCurveBreakOper::Break(KVXPolyMCurve* iCurve, KVXListPtrKVXPolyMCurve& oCurves) const {
  if (!iCurve) return false;
  const int n = iCurve->GetNumPoints();
  KVXRawCollint breaks;
  if (iCurve->IsClosedLoop()) {
    // The point after the closing point n is point 2.
    for (int k = 2; k <= n; ++k)
      if (BreakSegment(*iCurve, k - 1, k, k == n ? 2 : k + 1)) breaks.Append(k);
  } else if (n >= 3) {
    for (int k = 2; k <= n - 1; ++k)
      if (BreakSegment(*iCurve, k - 1, k, k + 1)) breaks.Append(k);
  }
  if (breaks.Size() == 0) {
    oCurves.Append(new KVXPolyMCurve(*iCurve));
    return true;
  }
  return KVXPolyMCurveUtil::BreakMeshCurve(iCurve, breaks, oCurves);
}

bool KVXPolyMCurveBreakOper::BreakTest(KVXRawCollint* iPath, KVXListPtrKVXListOfInt& oPaths) const {
  if (!iPath) return false;
  const KVXRawCollint& path = *iPath;
  const int n = path.Size();
  KVXRawCollint breaks;
  if (n > 1 && path[1] == path[n]) {
    for (int k = 2; k <= n; ++k)
      if (BreakSegmentTest(path, k - 1, k, k == n ? 2 : k + 1)) breaks.Append(k);
  } else if (n >= 3) {
    for (int k = 2; k <= n - 1; ++k)
      if (BreakSegmentTest(path, k - 1, k, k + 1)) breaks.Append(k);
  }
  if (breaks.Size() == 0) {
    oPaths.Append(new KVXListOfInt(path));
    return true;
  }
  return KVXPolyVertexPathUtil::BreakVertexPath(*iPath, breaks, oPaths);
}

KVXResult KVXPolyMCurveBreakOper::Run(const KVXListPtrKVXPolyMCurve& iCurves, KVXListPtrKVXPolyMCurve& oCurves) {
  return KVXPolyGuardedRun("KVXPolyMCurveBreakOper::Run", [&]() -> KVXResult {
    for (int i = 1; i <= iCurves.Size(); ++i) {
      if (!iCurves[i]) continue;
      if (!Break(iCurves[i], oCurves)) return KVX_E_FAIL;
    }
    return KVX_S_OK;
  });
}

KVXResult KVXPolyMCurveBreakOper::RunTest(const KVXListPtrKVXListOfInt& iPaths, KVXListPtrKVXListOfInt& oPaths) {
  return KVXPolyGuardedRun("KVXPolyMCurveBreakOper::RunTest", [&]() -> KVXResult {
    for (int i = 1; i <= iPaths.Size(); ++i) {
      auto* path = static_cast<KVXListOfInt*>(iPaths[i]);
      if (!path) continue;
      if (!BreakTest(path, oPaths)) return KVX_E_FAIL;
    }
    return KVX_S_OK;
  });
}
