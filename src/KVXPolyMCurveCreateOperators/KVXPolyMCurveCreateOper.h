#pragma once
// Base of the operators that make new curves on a mesh from a list of curves
// (break, group, unique, vertex-path intersection). Results are appended to
// the output list, never replacing what it holds; the new curves belong to
// the caller (one reference each, see KVXPolyUtil::ReleaseObjects).
#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyBaseOper.h"
#include "KVXResult.h"

class KVXPolyMCurveCreateOper : public KVXPolyBaseOper {
 public:
  KVXPolyMCurveCreateOper() = default;
  // Holds iMesh with a reference when it is not null.
  explicit KVXPolyMCurveCreateOper(KVXIPolyMesh* iMesh);
  ~KVXPolyMCurveCreateOper() override;
  // A copy holds the same mesh with a reference of its own.
  KVXPolyMCurveCreateOper(const KVXPolyMCurveCreateOper& iOther);
  KVXPolyMCurveCreateOper& operator=(const KVXPolyMCurveCreateOper& iOther);

  // The creating operators take curves: KVX_E_FAIL.
  virtual KVXResult Run();
  // Appends the curves made from iCurves to oCurves. KVX_E_FAIL unless a
  // derived operator provides it.
  virtual KVXResult Run(const KVXListPtrKVXPolyMCurve& iCurves, KVXListPtrKVXPolyMCurve& oCurves);

  KVXIPolyMesh* GetMesh() const { return _mesh; }

 protected:
  KVXIPolyMesh* _mesh = nullptr;
};
