/*
 * Copies to the output each curve that has no equal, in either direction, further down the list.
 * Each entry is compared with the later ones, so the cost grows with the square of the list
 * length.
 */
#include "KVXPolyMCurveUniqueOper.h"

#include "KVXPolyMCurve.h"
#include "KVXPolyRunGuard.h"

KVXResult KVXPolyMCurveUniqueOper::Run(const KVXListPtrKVXPolyMCurve& iCurves, KVXListPtrKVXPolyMCurve& oCurves) {
  return KVXPolyGuardedRun("KVXPolyMCurveUniqueOper::Run", [&]() -> KVXResult {
    const int n = iCurves.Size();
    for (int i = 1; i <= n; ++i) {
      const KVXPolyMCurve* curve = iCurves[i];
      if (!curve) continue;
      KVXPolyMCurve reversed(*curve);
      reversed.Reverse();
      bool later = false;
      for (int j = i + 1; j <= n && !later; ++j) {
        const KVXPolyMCurve* other = iCurves[j];
        later = other && (*other == *curve || *other == reversed);
      }
      if (!later) oCurves.Append(new KVXPolyMCurve(*curve));
    }
    return KVX_S_OK;
  });
}
