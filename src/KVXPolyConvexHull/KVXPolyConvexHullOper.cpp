/*
 * Computes the hull of a point list on a 16-bit integer grid and wraps that work in notifications.
 * ComputeHull finds the box, snaps each point to grid steps, runs the integer hull and scales its
 * vertices back to world coordinates. Compute surrounds it with the hook calls, the observer and
 * an optional trace, and passes the result code through. The observer and the extension live in
 * statics that serve one call and are cleared at its end.
 */
#include "KVXPolyConvexHullOper.h"

#include <cmath>
#include <cstdint>

#include "KVXMathBox.h"
#include "KVXPolyConvexHullOperObserver.h"
#include "KVXPolyDebugStackTrace.h"
#include "KVXPolyQuellarHook.h"
#include "KVXPolyRunGuard.h"
#include "KVXRawCollint.h"
#include "KVXVCHConvexHull.h"

KVXPolyConvexHullOperObserver* KVXPolyConvexHullOper::_Observer = nullptr;
KVXechExt* KVXPolyConvexHullOper::_QuellarExtension = nullptr;

namespace {

constexpr double kGridMax = 65535.0;

KVXResult ComputeHull(const KVXListValKVXMathPoint& iPoints, KVXListValKVXMathPoint& oHullPoints, double& oStep) {
  const int n = iPoints.Size();
  KVXMathBox box;
  for (int i = 1; i <= n; ++i) box.AddInside(iPoints[i]);
  if (n < 1 || box.IsEmpty()) return KVX_E_FAIL;
  double minimum[3], extent[3];
  double xmax, ymax, zmax;
  box.GetLimits(minimum[0], xmax, minimum[1], ymax, minimum[2], zmax);
  extent[0] = xmax - minimum[0];
  extent[1] = ymax - minimum[1];
  extent[2] = zmax - minimum[2];
  oStep = std::sqrt((extent[0] / kGridMax) * (extent[0] / kGridMax) + (extent[1] / kGridMax) * (extent[1] / kGridMax) +
                    (extent[2] / kGridMax) * (extent[2] / kGridMax));

  // A flat, unbounded or vanishing extent has no grid: the scale would be
  // infinite or not a number, and its conversion to int undefined.
  double scale[3];
  for (int k = 0; k < 3; ++k) {
    scale[k] = kGridMax / extent[k];
    // The comparison is written as a negation so that a NaN extent is refused too. A zero extent
    // has already been divided by above; the infinite scale is dropped here before any use.
    if (!(extent[k] > 0.0) || !std::isfinite(extent[k]) || !std::isfinite(scale[k])) return KVX_E_FAIL;
  }
  const unsigned int boxMin[3] = {0u, 0u, 0u};
  const unsigned int boxMax[3] = {65535u, 65535u, 65535u};
  KVXVCHConvexHull hull(n, boxMin, boxMax);
  if (hull.GetCapacity() != n) return KVX_E_OUTOFMEMORY;
  for (int i = 1; i <= n; ++i) {
    const KVXMathPoint& p = iPoints[i];
    const double coord[3] = {p.GetX(), p.GetY(), p.GetZ()};
    std::uint16_t q[3];
    for (int k = 0; k < 3; ++k) {
      // Adding 0.5 before the floor rounds to the nearest step. With minimum 5 and extent 10 the
      // scale is 6553.5, so coordinate 7 becomes 13107, and the conversion back below gives 7
      // again.
      const double g = std::floor(scale[k] * (coord[k] - minimum[k]) + 0.5);
      if (!(g >= 0.0 && g <= kGridMax)) return KVX_E_FAIL;
      q[k] = static_cast<std::uint16_t>(g);
    }
    if (KVXFailed(hull.AddPoint(q, -1, -1, 0))) return KVX_E_FAIL;
  }
  if (hull.Compute() < 1) return KVX_E_FAIL;
  KVXRawCollint grid;
  if (KVXFailed(hull.GetVertices(grid)) || grid.Size() % 3 != 0) return KVX_E_FAIL;
  const int nv = grid.Size() / 3;
  // The output list is first touched here, after the last check that can return a failure code, so
  // those failures leave it as it was.
  oHullPoints.Reserve(oHullPoints.Size() + nv);
  for (int v = 0; v < nv; ++v) {
    // The grid list counts from 1, so vertex v (from 0) has its coordinates at 3v+1 to 3v+3.
    oHullPoints.Append(KVXMathPoint(extent[0] / kGridMax * grid[3 * v + 1] + minimum[0],
                                    extent[1] / kGridMax * grid[3 * v + 2] + minimum[1],
                                    extent[2] / kGridMax * grid[3 * v + 3] + minimum[2]));
  }
  return KVX_S_OK;
}

}  // namespace

KVXResult KVXPolyConvexHullOper::Compute(const KVXListValKVXMathPoint& iPoints, KVXListValKVXMathPoint& oHullPoints,
                                         double& oStep) {
  // The hooks are handed an int holding 1: the point hull has no object.
  int object = 1;
  KVXPolyQuellarHook::Construct(KVXPolyQuellarHook::PointHullName(), &object, _QuellarExtension);
  if (_Observer) {
    _Observer->ReactToSetInputPoints(iPoints);
    _Observer->ReactToRunStart();
  }
  void* traceEvent = nullptr;
  const bool traced = KVXPolyDebugStackTrace::IsAvailable();
  if (traced)
    traceEvent = KVXPolyDebugStackTrace::s_Create("KVXPolyConvexHullOper::Compute (" __FILE__ ")", nullptr, 1);

  const KVXResult result =
      KVXPolyGuardedRun("KVXPolyConvexHullOper::Compute", [&]() { return ComputeHull(iPoints, oHullPoints, oStep); });

  if (_Observer) {
    _Observer->ReactToComputeResult(result, oHullPoints, oStep);
    _Observer->ReactToRunEnd();
  }
  KVXPolyQuellarHook::Destruct(KVXPolyQuellarHook::PointHullName(), _Observer, _QuellarExtension);
  // Cleared only after Destruct, which takes both values and may have deleted the observer.
  _Observer = nullptr;
  _QuellarExtension = nullptr;
  if (traced) KVXPolyDebugStackTrace::s_Create(nullptr, traceEvent, 0);
  return result;
}
