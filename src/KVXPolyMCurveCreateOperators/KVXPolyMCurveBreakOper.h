#pragma once
// Breaks curves on a mesh at sharp turns: a point where the unit directions
// of the segments before and after it have a dot product below the cosine
// threshold becomes a cut point shared by the two pieces.
//
// The default threshold is cos(90) with 90 read as radians (-0.4480736...):
// only turns sharper than about 116.6 degrees break; a right angle does not.
// On a closed loop the closing point is a candidate too (the turn from the
// last segment to the first).
#include "KVXListPtrGMQVoidP.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveCreateOper.h"

class KVXPolyMCurveBreakOper : public KVXPolyMCurveCreateOper {
 public:
  KVXPolyMCurveBreakOper();
  // The mesh gives the vertex positions of RunTest.
  explicit KVXPolyMCurveBreakOper(KVXIPolyMesh* iMesh);
  ~KVXPolyMCurveBreakOper() override = default;

  // For iAngle > 0 (radians) the threshold becomes cos(iAngle); other values
  // are ignored.
  void SetTolerance(double iAngle);
  double GetThreshold() const { return _cosThreshold; }

  using KVXPolyMCurveCreateOper::Run;
  // Appends, for each curve in order (null entries skipped), its pieces, or a
  // copy when it has no sharp turn. 0; KVX_E_FAIL when a curve cannot be cut
  // (the pieces made before stay in oCurves).
  KVXResult Run(const KVXListPtrKVXPolyMCurve& iCurves, KVXListPtrKVXPolyMCurve& oCurves) override;
  // The same on vertex paths (KVXListOfInt entries, positions from the mesh's
  // vertices); the new lists belong to the caller. A path step whose vertices
  // are not all vertices of the mesh never breaks.
  KVXResult RunTest(const KVXListPtrKVXListOfInt& iPaths, KVXListPtrKVXListOfInt& oPaths);

 protected:
  bool Break(KVXPolyMCurve* iCurve, KVXListPtrKVXPolyMCurve& oCurves) const;
  // Whether the turn at point j (between points i and k) is sharp.
  bool BreakSegment(const KVXPolyMCurve& iCurve, int i, int j, int k) const;
  bool BreakTest(KVXRawCollint* iPath, KVXListPtrKVXListOfInt& oPaths) const;
  bool BreakSegmentTest(const KVXRawCollint& iPath, int i, int j, int k) const;

 private:
  bool IsSharp(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iC) const;

  double _cosThreshold;
};
