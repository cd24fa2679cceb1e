#pragma once
// Removes redundant points from a curve on a mesh before it is regularised: a
// point goes when it adds nothing to the path between its two neighbours.
// With P, Q, R consecutive mesh points, Q is redundant when
// - P and R are bar points and Q a triangle point sharing a triangle with each;
// - P and R are bar points, Q a vertex or bar point, and both Q and R lie on
//   P's bar;
// - P and R are the same vertex and Q a bar point on a bar through it.
// The earliest redundant point goes first; the test then resumes where the
// removal changed the neighbours, until no point is redundant. Linear in the
// number of points.
#include "KVXBaseUnknown.h"
#include "KVXIPolyMesh.h"
#include "KVXMetaClass.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyTopoUtil.h"

class KVXPolyMCurveFilterOper : public KVXBaseUnknown {
  // Class identity: registered as "KVXPolyMCurveFilterOper", derived from
  // KVXBaseUnknown.
  KVX_DECLARE_METACLASS()

 public:
  // Holds one reference on iMesh (may be null) while the operator lives.
  explicit KVXPolyMCurveFilterOper(KVXIPolyMesh* iMesh);
  ~KVXPolyMCurveFilterOper() override;
  KVXPolyMCurveFilterOper(const KVXPolyMCurveFilterOper&) = delete;
  KVXPolyMCurveFilterOper& operator=(const KVXPolyMCurveFilterOper&) = delete;

  // Filters ioCurve in place (FilterCurve).
  bool Run(KVXPolyMCurve* ioCurve);
  // Filters ioCurve in place. Curves of fewer than three points are left as
  // they are. False for a null curve, or (with the assertion
  // "AssertionFailed:_topologyUtil") when the operator was made without a mesh.
  bool FilterCurve(KVXPolyMCurve* ioCurve);

 private:
  bool IsRedundant(const KVXPolyMPoint& iP, const KVXPolyMPoint& iQ, const KVXPolyMPoint& iR) const;

  KVXIPolyMesh* _mesh = nullptr;
  KVXPolyTopoUtil* _topologyUtil = nullptr;
};
