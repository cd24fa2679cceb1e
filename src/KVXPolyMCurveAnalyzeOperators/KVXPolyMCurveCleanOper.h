#pragma once
// Cleans a list of curves on a mesh in place: removes consecutive duplicate
// points, and replaces each curve that runs back over itself by the pieces the
// loop extraction finds (KVXPolyMCurveLoopExtractionOper): its closed
// sub-loops and its open stretches.
//
// The list does not own its curves; they are reference-counted KVXPolyMCurve
// objects held by the list's owner. A curve replaced by pieces is released;
// the pieces are made here with one reference each, which goes to the list's
// owner.
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveAnalyzeOper.h"
#include "KVXPolyMPoint.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyMCurveCleanOper : public KVXPolyMCurveAnalyzeOper {
 public:
  KVXPolyMCurveCleanOper() = default;
  ~KVXPolyMCurveCleanOper() override = default;
  KVXPolyMCurveCleanOper(const KVXPolyMCurveCleanOper&) = default;
  KVXPolyMCurveCleanOper& operator=(const KVXPolyMCurveCleanOper&) = default;

  using KVXPolyMCurveAnalyzeOper::Run;
  // Cleans every non-null curve of ioCurves, in list order. A curve that is
  // split takes its first piece (the first loop, else the first open stretch)
  // at its position; the other pieces, loops first, go to the end of the
  // list. Every piece is cleaned in turn, the one in the curve's place too.
  // Loops are closed curves (the first point repeated at the end).
  // Fails with the loop extraction's code (KVX_E_FAIL for an empty curve) at
  // the first curve it cannot split; the curves cleaned before stay cleaned,
  // and the counts keep their former values.
  KVXResult Run(KVXListPtrKVXPolyMCurve& ioCurves);

  // Whether the last Run replaced some curve by pieces.
  bool CurvesHaveBeenCleaned() const { return _cleaned; }
  // The loops and open stretches handed out over the last Run.
  int GetNbSubLoopCurves() const { return _nbSubLoopCurves; }
  int GetNbSubOpenCurves() const { return _nbSubOpenCurves; }

  // Replaces curve iCurve (1 to ioCurves.Size()) by one curve per index list
  // of iLoops (closed) and of iOpenSegments (open), each a KVXRawCollint*;
  // see Run for the order. 0 with nothing changed when both are empty. An
  // index list that gives no curve (CreateCurveFromIndices) fails the call
  // with its code and leaves the list as it was.
  KVXResult AddCurves(KVXListPtrKVXPolyMCurve& ioCurves, int iCurve, const KVXRawCollPV& iLoops,
                      const KVXRawCollPV& iOpenSegments);
  // A new curve on iMaster's mesh with iMaster's points at the listed
  // positions, in list order; when iClosed its first point is repeated at the
  // end. oCurve is null on failure: KVX_E_POINTER for a null list or master,
  // KVX_E_FAIL for an empty list, KVX_E_INVALIDARG for a position outside
  // 1..iMaster->GetNumPoints().
  KVXResult CreateCurveFromIndices(const KVXRawCollint* iIndices, const KVXPolyMCurve* iMaster, bool iClosed,
                                   KVXPolyMCurve*& oCurve) const;
  // Removes each point equal (AreSamePoints) to the point after it. 0;
  // KVX_E_POINTER for a null curve.
  KVXResult RemoveConsecutiveDuplicatePoints(KVXPolyMCurve* ioCurve) const;
  // Equal locations and exactly equal coordinates.
  static bool AreSamePoints(const KVXPolyMPoint& iFirst, const KVXPolyMPoint& iSecond);

 private:
  bool _cleaned = false;
  int _nbSubLoopCurves = 0;
  int _nbSubOpenCurves = 0;
};
