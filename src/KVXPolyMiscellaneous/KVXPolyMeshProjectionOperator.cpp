/*
 * Finds the point of a mesh closest to a query point through search structures that are built on
 * the first query and then kept. Each ComputeProjection form calls Project, which runs
 * InitProjection if needed, searches, and fills a triangle and three weights; BuildPoint turns
 * these into coordinates for the forms that return a point. Results stay in locals until the
 * search has succeeded, which is what leaves the caller's outputs untouched otherwise.
 */
#include "KVXPolyMeshProjectionOperator.h"

#include <new>

#include "KVXGMQOutput.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXPolyRunGuard.h"

KVXPolyMeshProjectionOperator::KVXPolyMeshProjectionOperator(const KVXIPolyMesh& iMesh, KVXTolerance* iTolerance)
    : _mesh(&iMesh),
      _initialized(false),
      _triangleIterator(nullptr),
      _accelerator(nullptr),
      _pointMeshDistance(nullptr),
      _tolerance(iTolerance) {}

KVXPolyMeshProjectionOperator::~KVXPolyMeshProjectionOperator() {
  // The tolerance belongs to the caller, so only the pointer is dropped; the three members below
  // were obtained by InitProjection and are given up here.
  _tolerance = nullptr;
  KVXPolyReleasePtr(_triangleIterator);
  delete _accelerator;
  delete _pointMeshDistance;
}

// Builds the iterator, then the accelerator that needs it, then the distance. A failure leaves the
// later pointers null, which is what Project tests.
KVXResult KVXPolyMeshProjectionOperator::InitProjection() {
  // Set first, so that a failed initialisation is not tried again.
  _initialized = true;
  _triangleIterator = _mesh->GetTriangleIterator();
  if (!_triangleIterator) return KVX_E_POINTER;
  _accelerator = KVXPolyPointMeshDistanceAccelerator::New(*_mesh, *_triangleIterator);
  if (!_accelerator) return KVX_E_POINTER;
  // The tolerances are read only here, so changing the tolerance object after the first query has
  // no effect on this operator.
  const KVXTolerance& tolerance = _tolerance ? *_tolerance : KVXGetDefaultTolerance();
  const double first = tolerance.GetCheckedConfusionDistance();
  const double second = tolerance.GetCheckedSecondDistance();
  _pointMeshDistance = new (std::nothrow) KVXPolyPointMeshDistance(first, second);
  if (!_pointMeshDistance) return KVX_E_POINTER;
  return KVX_S_OK;
}

KVXResult KVXPolyMeshProjectionOperator::Project(const KVXMathPoint& iPoint, int& oTriangle, double oWeights[3]) {
  if (!_initialized) {
    const KVXResult init = KVXPolyGuardedRun("KVXPolyMeshProjectionOperator::InitProjection",
                                             [&] { return static_cast<KVXResult>(InitProjection()); });
    if (init < 0) return init;
  }
  // Reached with a null pointer when an earlier query failed to initialise, since _initialized is
  // already true by then.
  if (!_pointMeshDistance || !_accelerator) return KVX_E_POINTER;
  KVXPolyPointMeshDistance::Result result;
  const KVXResult code = _pointMeshDistance->Run(iPoint, *_accelerator, result);
  if (code < 0) {
    KVXGMQOutput::GetOut() << "@@@@ Erreur lors de la projection\n";
    return KVX_E_FAIL;
  }
  // Nothing was found: the record holds no triangle to hand out.
  if (code == KVX_S_FALSE || result.triangle == 0) return KVX_S_FALSE;
  oTriangle = result.triangle;
  for (int k = 0; k < 3; ++k) oWeights[k] = result.weights[k];
  return KVX_S_OK;
}

void KVXPolyMeshProjectionOperator::BuildPoint(int iTriangle, const double iWeights[3],
                                               KVXMathPoint& oProjection) const {
  KVXMathPoint corners[3];
  (void)_mesh->GetTrianglePositions(iTriangle, corners);
  KVXMathPoint p;
  // Runs over coordinates, not corners: weights 0.5, 0.25, 0.25 on (0,0,0), (4,0,0), (0,4,0) give
  // (1,1,0).
  for (int k = 0; k < 3; ++k)
    p[k] = iWeights[0] * corners[0][k] + iWeights[1] * corners[1][k] + iWeights[2] * corners[2][k];
  oProjection = p;
}

KVXResult KVXPolyMeshProjectionOperator::ComputeProjection(const KVXMathPoint& iPoint, int& oTriangle, double& oW1,
                                                           double& oW2, double& oW3) {
  int triangle = 0;
  double w[3] = {2.0, 2.0, 2.0};
  const KVXResult code = Project(iPoint, triangle, w);
  // Compared with KVX_S_OK rather than tested for a negative value, because KVX_S_FALSE is not
  // negative and yet brings no triangle.
  if (code != KVX_S_OK) return code;
  oTriangle = triangle;
  oW1 = w[0];
  oW2 = w[1];
  oW3 = w[2];
  return KVX_S_OK;
}

KVXResult KVXPolyMeshProjectionOperator::ComputeProjection(const KVXMathPoint& iPoint, KVXMathPoint& oProjection) {
  int triangle = 0;
  double w[3] = {2.0, 2.0, 2.0};
  const KVXResult code = Project(iPoint, triangle, w);
  if (code != KVX_S_OK) return code;
  // The query point is no longer needed here, so oProjection may be the same object as iPoint.
  BuildPoint(triangle, w, oProjection);
  return KVX_S_OK;
}

KVXResult KVXPolyMeshProjectionOperator::ComputeProjection(const KVXMathPoint& iPoint, KVXMathPoint& oProjection,
                                                           int& oTriangle, double& oW1, double& oW2, double& oW3) {
  int triangle = 0;
  double w[3] = {2.0, 2.0, 2.0};
  const KVXResult code = Project(iPoint, triangle, w);
  if (code != KVX_S_OK) return code;
  oTriangle = triangle;
  oW1 = w[0];
  oW2 = w[1];
  oW3 = w[2];
  BuildPoint(triangle, w, oProjection);
  return KVX_S_OK;
}
