#pragma once
// Watches one KVXPolyConvexHullOper::Compute call: the host implements it and
// sets KVXPolyConvexHullOper::_Observer before the call.
#include "KVXLISTV_KVXMathPoint.h"
#include "KVXResult.h"

class KVXPolyConvexHullOperObserver {
 public:
  virtual ~KVXPolyConvexHullOperObserver() = default;
  // The input points, before anything is computed.
  virtual void ReactToSetInputPoints(const KVXListValKVXMathPoint& iPoints) = 0;
  // The result code, the output list as it stands and the grid step.
  virtual void ReactToComputeResult(KVXResult iResult, const KVXListValKVXMathPoint& iHullPoints, double iStep) = 0;
  virtual void ReactToRunStart() = 0;
  virtual void ReactToRunEnd() = 0;
};
