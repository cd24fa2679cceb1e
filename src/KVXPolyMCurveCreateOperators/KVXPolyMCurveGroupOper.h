#pragma once
// Chains curves on a mesh into longer curves. Curves that another curve of
// the list contains (same points in order or reversed, KVXPolyMCurve::Contains)
// are dropped first; of several equal curves, the first one stays. Then one
// curve at a time is grown by merging into it (KVXPolyMCurve::Merge) every
// remaining curve that overlaps it at an end, and handed out: one new curve
// per group, in the order of each group's first curve. A closed curve takes
// nothing more. The caller's curves are not modified.
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveCreateOper.h"
#include "KVXRawCollint.h"

class KVXPolyMCurveGroupOper : public KVXPolyMCurveCreateOper {
 public:
  KVXPolyMCurveGroupOper() = default;
  ~KVXPolyMCurveGroupOper() override = default;

  using KVXPolyMCurveCreateOper::Run;
  // Appends the grouped curves to oCurves: none for an empty list (or a list
  // of nulls), a copy for a single curve. Always 0 (a failed allocation
  // answers KVX_E_OUTOFMEMORY).
  KVXResult Run(const KVXListPtrKVXPolyMCurve& iCurves, KVXListPtrKVXPolyMCurve& oCurves) override;

 protected:
  // Drops from ioCurves the null entries and every curve that another one
  // contains; of mutually containing curves of one size the first is kept.
  void RemoveContainedMeshCurves(KVXListPtrKVXPolyMCurve& ioCurves) const;
  // The first unused working curve that overlaps iCurve at an end (or at both
  // ends); 0 for none, a null or a closed curve.
  int FindMeshCurve(const KVXPolyMCurve* iCurve) const;
  // The first unused working curve; 0 for none.
  int FindUnaddedMeshCurve() const;

 private:
  KVXListPtrKVXPolyMCurve _meshCurves;
  KVXRawCollint _added;
};
