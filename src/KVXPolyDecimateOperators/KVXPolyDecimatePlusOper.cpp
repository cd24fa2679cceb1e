/*
 * Runs two operators in sequence on one mesh: the inner decimation operator collapses the mesh,
 * then a small-angle fixer built afresh for the run works on what is left. The setters pass their
 * values straight to the inner operator, so they must be called before a run to affect it. The
 * minimum angle is kept here instead and handed to the fixer at run time.
 */
#include "KVXPolyDecimatePlusOper.h"

#include "KVXPolyFixSmallAngleTrianglesOper.h"
#include "KVXPolyRunGuard.h"
#include "KVXProgressCallback.h"

KVXPolyDecimatePlusOper::KVXPolyDecimatePlusOper(KVXPolyBarCollapseOper* iCollapseOper)
    : _decimateOper(new KVXPolyDecimateOper(iCollapseOper)), _minimumBarLength(0.001), _minimumAngle(0.0001) {}

KVXPolyDecimatePlusOper::~KVXPolyDecimatePlusOper() { delete _decimateOper; }

KVXPolyDecimatePlusOper::KVXPolyDecimatePlusOper(const KVXPolyDecimatePlusOper& iOther)
    : KVXPolyModOper(iOther),
      _decimateOper(iOther._decimateOper ? new KVXPolyDecimateOper(*iOther._decimateOper) : nullptr),
      _minimumBarLength(iOther._minimumBarLength),
      _minimumAngle(iOther._minimumAngle) {}

KVXPolyDecimatePlusOper& KVXPolyDecimatePlusOper::operator=(const KVXPolyDecimatePlusOper& iOther) {
  if (this != &iOther) {
    // The new inner operator is made before the old one is deleted: if the allocation throws, this
    // object still has its own operator and settings.
    KVXPolyDecimateOper* copy = iOther._decimateOper ? new KVXPolyDecimateOper(*iOther._decimateOper) : nullptr;
    KVXPolyModOper::operator=(iOther);
    delete _decimateOper;
    _decimateOper = copy;
    _minimumBarLength = iOther._minimumBarLength;
    _minimumAngle = iOther._minimumAngle;
  }
  return *this;
}

// Type, criterion and limit are set together, so the last call among this setter and the next two
// decides how a run stops: SetPercentage followed by SetTriangleCount(1000) stops on the triangle
// count.
void KVXPolyDecimatePlusOper::SetPercentage(double iPercentage) {
  if (!_decimateOper) return;
  _decimateOper->SetDecimationType(KVXPolyDecimateOper::QuadricDecimation);
  _decimateOper->SetStoppingCriterion(KVXPolyDecimateOper::PercentageCriterion);
  _decimateOper->SetPercentage(iPercentage);
}

void KVXPolyDecimatePlusOper::SetTriangleCount(int iCount) {
  if (!_decimateOper) return;
  _decimateOper->SetDecimationType(KVXPolyDecimateOper::QuadricDecimation);
  _decimateOper->SetStoppingCriterion(KVXPolyDecimateOper::TriangleCountCriterion);
  _decimateOper->SetTriangleCount(iCount);
}

void KVXPolyDecimatePlusOper::SetChordalDeviation(double iDeviation) {
  if (!_decimateOper) return;
  _decimateOper->SetDecimationType(KVXPolyDecimateOper::QuadricDecimation);
  _decimateOper->SetStoppingCriterion(KVXPolyDecimateOper::ChordalDeviationCriterion);
  _decimateOper->SetChordalDeviation(iDeviation);
}

// Changes the criterion alone; the decimation type and the limits given earlier stay as they were.
void KVXPolyDecimatePlusOper::SetStoppingCriterion(KVXPolyDecimateOper::StoppingCriterion iCriterion) {
  if (_decimateOper) _decimateOper->SetStoppingCriterion(iCriterion);
}

void KVXPolyDecimatePlusOper::SetChordalDeviationForFreeBars(double iDeviation) {
  if (_decimateOper) _decimateOper->SetChordalDeviationForFreeBars(iDeviation);
}

void KVXPolyDecimatePlusOper::SetFreezeBoundary(unsigned char iFreeze) {
  if (_decimateOper) _decimateOper->SetFreezeBoundary(iFreeze);
}

KVXResult KVXPolyDecimatePlusOper::Run() {
  if (!_decimateOper) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyDecimatePlusOper::Run", [&]() -> KVXResult {
    KVXProgressCallback* cb = GetProgressCallback();
    if (cb) {
      KVXProgressCallback* child = new KVXProgressCallback(cb, 0.0, 80.0);
      _decimateOper->SetProgressCallback(child);
      child->Release();
    }
    // The mesh is handed over at every run, so the inner operator follows a change of mesh made on
    // this object.
    _decimateOper->SetMesh(_polyMesh);
    KVXResult result = _decimateOper->Run();
    // Only a negative code stops here; a positive one goes on to the fixer, whose result then
    // replaces it.
    if (result < 0) return result;
    KVXPolyFixSmallAngleTrianglesOper fixer;
    fixer.SetTolerance(_minimumAngle);
    fixer.SetMesh(_polyMesh);
    result = fixer.Run();
    // A fixer result of 1 still reaches this report, while a negative one skips it and is returned
    // as it is. When the answer is false, the mesh has already been changed and stays so.
    if (cb && result >= 0 && !cb->SetProgress(100, 100)) result = KVX_E_FAIL;
    return result;
  });
}

KVXResult KVXPolyDecimatePlusOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles,
                                                         KVXRawCollint& oTriangles) {
  if (!_decimateOper) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyDecimatePlusOper::RunOnSelectedTriangles", [&]() -> KVXResult {
    _decimateOper->SetMesh(_polyMesh);
    // Carries the triangles from the decimation to the fixer; oTriangles is not touched if the
    // decimation fails.
    KVXRawCollint decimated;
    KVXResult result = _decimateOper->RunOnSelectedTriangles(iTriangles, decimated);
    if (result < 0) return result;
    KVXPolyFixSmallAngleTrianglesOper fixer;
    fixer.SetTolerance(_minimumAngle);
    fixer.SetMesh(_polyMesh);
    result = fixer.RunOnSelectedTriangles(decimated, oTriangles);
    return result;
  });
}

KVXResult KVXPolyDecimatePlusOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles) {
  // Receives the fixer's list of removed triangles, which is dropped on return.
  KVXRawCollint scratch;
  return RunOnSelectedTriangles(iTriangles, scratch);
}
