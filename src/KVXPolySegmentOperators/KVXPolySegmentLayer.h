#pragma once
// One geometric form per patch index, from 1.
#include "KVXPolyGeometricForm.h"
#include "KVXPolyPagedArray.h"
#include "KVXResult.h"

class KVXPolySegmentLayer {
 public:
  KVXPolySegmentLayer() = default;
  virtual ~KVXPolySegmentLayer() { _forms.RemoveAll(); }
  KVXPolySegmentLayer(const KVXPolySegmentLayer&) = delete;
  KVXPolySegmentLayer& operator=(const KVXPolySegmentLayer&) = delete;

  // Form iIndex becomes a copy of iForm; unset forms fill the gap up to it.
  // KVX_E_FAIL when iIndex < 1.
  KVXResult SetGeometricForm(int iIndex, const KVXPolyGeometricForm& iForm) {
    if (iIndex < 1) return KVX_E_FAIL;
    while (_forms.Count() < iIndex)
      if (!_forms.Append(KVXPolyGeometricForm())) return KVX_E_OUTOFMEMORY;
    _forms[iIndex] = iForm;
    return KVX_S_OK;
  }
  // A copy of form iIndex. KVX_E_FAIL unless 1 <= iIndex <= GetNbForms().
  KVXResult GetGeometricForm(int iIndex, KVXPolyGeometricForm& oForm) const {
    if (iIndex < 1 || iIndex > _forms.Count()) return KVX_E_FAIL;
    oForm = _forms[iIndex];
    return KVX_S_OK;
  }
  int GetNbForms() const { return _forms.Count(); }

 private:
  KVXPolyPagedArray<KVXPolyGeometricForm> _forms;
};
