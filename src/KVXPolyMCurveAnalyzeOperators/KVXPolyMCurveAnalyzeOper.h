#pragma once
// Base of the operators that analyse curves on a mesh. Each derived operator
// has its own entry points; the two generic runs answer KVX_E_FAIL.
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyBaseOper.h"
#include "KVXPolyMCurve.h"
#include "KVXResult.h"

class KVXPolyMCurveAnalyzeOper : public KVXPolyBaseOper {
 public:
  KVXPolyMCurveAnalyzeOper() = default;
  ~KVXPolyMCurveAnalyzeOper() override = default;
  KVXPolyMCurveAnalyzeOper(const KVXPolyMCurveAnalyzeOper&) = default;
  KVXPolyMCurveAnalyzeOper& operator=(const KVXPolyMCurveAnalyzeOper&) = default;

  virtual KVXResult Run(const KVXListPtrKVXPolyMCurve& iCurves) {
    (void)iCurves;
    return KVX_E_FAIL;
  }
  virtual KVXResult Run(KVXPolyMCurve* iCurve) {
    (void)iCurve;
    return KVX_E_FAIL;
  }
};
