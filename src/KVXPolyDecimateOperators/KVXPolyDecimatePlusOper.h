#pragma once
// Decimates a mesh in place by vertex quadrics (KVXPolyDecimateOper) and then
// removes the small-angle triangles the decimation left
// (KVXPolyFixSmallAngleTrianglesOper, with the minimum angle as its
// tolerance, 0.0001 radians by default).
//
// The setters configure the inner decimation operator, which keeps its
// settings between runs; the percentage, triangle-count and chordal-deviation
// setters also choose the quadric type and their stopping criterion. The
// minimum bar length is stored and not used.
//
// Result codes of the runs: a negative result of the decimation ends the run
// with it (the fixer does not run; e.g. KVX_E_FAIL for the bar-length
// criterion, which needs the length type); otherwise the fixer's (0 every
// small-angle triangle fixed, 1 some left). Run with a progress callback:
// the decimation reports into 0 to 80 percent, then (100, 100) is reported
// after the fixing, and a false answer to it gives KVX_E_FAIL; a stop asked
// during the decimation ends the decimation only.
#include "KVXPolyDecimateOper.h"
#include "KVXPolyModOper.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyBarCollapseOper;

class KVXPolyDecimatePlusOper : public KVXPolyModOper {
 public:
  // No mesh (SetMesh gives it). iCollapseOper (not owned, may be null) checks
  // and performs the decimation's collapses; see KVXPolyDecimateOper.
  explicit KVXPolyDecimatePlusOper(KVXPolyBarCollapseOper* iCollapseOper = nullptr);
  ~KVXPolyDecimatePlusOper() override;
  // A copy has an inner operator of its own with the same settings.
  KVXPolyDecimatePlusOper(const KVXPolyDecimatePlusOper& iOther);
  KVXPolyDecimatePlusOper& operator=(const KVXPolyDecimatePlusOper& iOther);

  // On the inner operator (nothing without one).
  void SetPercentage(double iPercentage);
  void SetTriangleCount(int iCount);
  void SetChordalDeviation(double iDeviation);
  void SetStoppingCriterion(KVXPolyDecimateOper::StoppingCriterion iCriterion);
  void SetChordalDeviationForFreeBars(double iDeviation);
  void SetFreezeBoundary(unsigned char iFreeze);

  void SetMinimumBarLength(double iLength) { _minimumBarLength = iLength; }
  void SetMinimumAngle(double iAngle) { _minimumAngle = iAngle; }
  double GetMinimumBarLength() const { return _minimumBarLength; }
  double GetMinimumAngle() const { return _minimumAngle; }

  // Decimates and fixes the whole mesh. KVX_E_FAIL without a mesh.
  KVXResult Run() override;
  // Decimates the listed triangles, then fixes those of them that survived;
  // appends to oTriangles the triangles the fixer's collapses removed. No
  // progress is reported.
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles, KVXRawCollint& oTriangles);
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles) override;
  using KVXPolyModOper::RunOnSelectedVertices;

 private:
  KVXPolyDecimateOper* _decimateOper;
  double _minimumBarLength;
  double _minimumAngle;
};
