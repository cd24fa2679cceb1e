/*
 * Finds the triangle of a mesh nearest to a point, either by measuring the triangles an iterator
 * yields or by handing the query to an accelerator, which reads the two tolerances back from the
 * operator. Both paths overwrite the caller's result and return a code; an observer, when set,
 * hears the inputs before the search and the result after it. Two flags track the hook
 * registration and the ownership of the observer, so that a copy neither unregisters nor hands
 * over for deletion what belongs to another object.
 */
#include "KVXPolyPointMeshDistance.h"

#include "KVXPolyHeldRef.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXPolyPointMeshDistanceObserver.h"
#include "KVXPolyPointTriangleDistance.h"
#include "KVXPolyQuellarHook.h"
#include "KVXPolyRunGuard.h"

namespace {
const char* ClassName() {
  static const char* const name = "KVXPolyPointMeshDistance";
  return name;
}
}  // namespace

KVXPolyPointMeshDistance::KVXPolyPointMeshDistance(double iFirstTolerance, double iSecondTolerance)
    : _firstTolerance(iFirstTolerance),
      _secondTolerance(iSecondTolerance),
      _observer(nullptr),
      _extension(nullptr),
      _registered(true),
      _observerShared(false) {
  // The members are initialised before this call because the hook receives this object and may set
  // an observer on it, which is why _observer is tested again right after.
  KVXPolyQuellarHook::Construct(ClassName(), this, _extension);
  // Only a replayed behaviour can have set an observer by now.
  if (_observer) {
    _observer->ReactToFirstTolerance(_firstTolerance);
    _observer->ReactToSecondTolerance(_secondTolerance);
  }
}

KVXPolyPointMeshDistance::~KVXPolyPointMeshDistance() {
  // Comes before the hook's destruction half, which may delete the observer. Copies send it too,
  // so a shared observer hears it from each object that still holds it.
  if (_observer) _observer->ReactToDestruction();
  if (_registered) {
    // The hook may delete the observer: only one this object owns.
    KVXPolyPointMeshDistanceObserver* owned = _observerShared ? nullptr : _observer;
    KVXPolyQuellarHook::Destruct(ClassName(), owned, _extension);
  }
  _observer = nullptr;
  _extension = nullptr;
}

KVXPolyPointMeshDistance::KVXPolyPointMeshDistance(const KVXPolyPointMeshDistance& iOther)
    : _firstTolerance(iOther._firstTolerance),
      _secondTolerance(iOther._secondTolerance),
      _observer(iOther._observer),
      _extension(nullptr),
      _registered(false),
      _observerShared(true) {}

KVXPolyPointMeshDistance& KVXPolyPointMeshDistance::operator=(const KVXPolyPointMeshDistance& iOther) {
  // The target keeps its own registration and extension; it takes the values
  // and shares the observer.
  _firstTolerance = iOther._firstTolerance;
  _secondTolerance = iOther._secondTolerance;
  // A self-assignment must not get in here: it would mark an observer the object owns as shared,
  // and the destructor would then give the hook null in its place.
  if (this != &iOther) {
    _observer = iOther._observer;
    _observerShared = true;
  }
  return *this;
}

KVXResult KVXPolyPointMeshDistance::Run(const KVXMathPoint& iPoint, const KVXIPolyMesh& iMesh,
                                        KVXIPolyMeshTriangleIterator& iTriangles, Result& oResult) const {
  if (_observer) {
    _observer->ReactToRunStart();
    _observer->ReactToSetPoint(iPoint);
    _observer->ReactToSetMesh(iMesh);
  }
  oResult.triangle = 0;
  oResult.distance = -1.0;
  oResult.location = 7;
  // The returns inside the lambda leave only the search, so the observer still gets its end and
  // result calls when there is no position layer or a triangle fails.
  const KVXResult code = KVXPolyGuardedRun("KVXPolyPointMeshDistance::Run", [&]() -> KVXResult {
    KVXResult status = KVX_S_FALSE;
    bool kept = false;
    KVXPolyHeldRef<KVXIPolySurfaceVertexPositionConstLayer> layer(iMesh.GetVertexPositionConstLayer());
    if (!layer) return KVX_S_FALSE;
    const KVXPolyPointTriangleDistance triangleDistance(_firstTolerance, _secondTolerance);
    for (iTriangles.Begin(); !iTriangles.End(); ++iTriangles) {
      const int t = iTriangles.Get();
      int v[3] = {0, 0, 0};
      KVXMathPoint p[3];
      KVXPolyPointTriangleDistance::Result r;
      status = iMesh.GetTriangle(t, v);
      // Stops at the first vertex whose position cannot be read and keeps its code in status, so
      // no distance is measured on a partly filled p.
      for (int k = 0; k < 3 && status == KVX_S_OK; ++k) status = layer->Get(v[k], p[k]);
      if (status == KVX_S_OK) status = triangleDistance.Run(iPoint, p[0], p[1], p[2], r);
      if (status != KVX_S_OK) continue;
      // The flag is needed because the reset distance of -1.0 is smaller than any squared distance
      // and would never be replaced. With triangles 3, 5 and 9 at 4.0, 1.0 and 1.0, triangle 3 is
      // kept first, 5 replaces it and 9 does not, as the comparison is strict.
      if (!kept || oResult.distance > r.distance) {
        kept = true;
        oResult.triangle = t;
        oResult.distance = r.distance;
        oResult.location = r.location;
        for (int k = 0; k < 3; ++k) oResult.weights[k] = r.weights[k];
      }
    }
    if (status < 0) return status;
    return kept ? KVX_S_OK : KVX_S_FALSE;
  });
  if (_observer) {
    _observer->ReactToRunEnd();
    _observer->ReactToResult(oResult);
  }
  return code;
}

KVXResult KVXPolyPointMeshDistance::Run(const KVXMathPoint& iPoint,
                                        const KVXPolyPointMeshDistanceAccelerator& iAccelerator,
                                        Result& oResult) const {
  if (_observer) {
    _observer->ReactToSetPoint(iPoint);
    _observer->ReactToSetMesh(iAccelerator.GetMesh());
    _observer->ReactToRunStart();
  }
  // The tolerances are read from this operator at each call, so one accelerator can serve
  // operators with different tolerances.
  const KVXResult code = iAccelerator.Run(*this, iPoint, oResult);
  if (_observer) {
    _observer->ReactToResult(oResult);
    _observer->ReactToRunEnd();
  }
  return code;
}
