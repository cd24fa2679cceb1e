#pragma once
// Hands out one copy of each distinct curve of a list: a curve that appears
// again later in the list, in the same or the reverse direction
// (KVXPolyMCurve::operator==: same mesh, same points in order), is left out in
// favour of its later occurrence. The kept curves keep their input order.
#include "KVXPolyMCurveCreateOper.h"

class KVXPolyMCurveUniqueOper : public KVXPolyMCurveCreateOper {
 public:
  KVXPolyMCurveUniqueOper() = default;
  KVXPolyMCurveUniqueOper(const KVXPolyMCurveUniqueOper&) = default;
  KVXPolyMCurveUniqueOper& operator=(const KVXPolyMCurveUniqueOper&) = default;
  ~KVXPolyMCurveUniqueOper() override = default;

  using KVXPolyMCurveCreateOper::Run;
  // Appends copies of the kept curves to oCurves (null entries skipped).
  // Always 0 (a failed allocation answers KVX_E_OUTOFMEMORY).
  KVXResult Run(const KVXListPtrKVXPolyMCurve& iCurves, KVXListPtrKVXPolyMCurve& oCurves) override;
};
