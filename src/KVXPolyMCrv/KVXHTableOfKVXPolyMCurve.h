#pragma once
// Set of curves on a mesh without repeats. Two curves are the same element
// when KVXPolyMCurve::operator== says so (same mesh pointer, equal points in
// the same order): a curve and its reverse, or a closed loop started at
// another point, are different elements. Curves hash with
// KVXPolyMCurveUtil::Hash.
//
// The table neither owns the curves nor takes references on them: a stored
// curve must stay alive and unchanged while it is stored. The table may be
// walked with KVXHashCodeIter (each stored curve once, as void*). Truth values
// are returned as unsigned char (1 true, 0 false).
#include "KVXHashTable.h"
#include "KVXLISTP_KVXPolyMCurve.h"

class KVXPolyMCurve;

class KVXHTableOfKVXPolyMCurve : public KVXHashTable {
 public:
  // iSizeHint: the number of curves expected (only sizes the storage).
  explicit KVXHTableOfKVXPolyMCurve(int iSizeHint = 0);
  // Copies hold the same curve pointers.
  KVXHTableOfKVXPolyMCurve(const KVXHTableOfKVXPolyMCurve&) = default;
  KVXHTableOfKVXPolyMCurve& operator=(const KVXHTableOfKVXPolyMCurve&) = default;
  ~KVXHTableOfKVXPolyMCurve() override;

  // Stores iCurve. False for null, or when an equal curve is already stored
  // (the table is then unchanged), or when storage cannot be had.
  unsigned char Insert(KVXPolyMCurve* iCurve);
  // Whether a curve equal to iCurve is stored; false for null.
  unsigned char Locate(KVXPolyMCurve* iCurve) const;
  // Takes the stored curve equal to iCurve out of the table (it is not
  // deleted); false for null or when there is none.
  unsigned char Remove(KVXPolyMCurve* iCurve);
  // Empties the table; true.
  unsigned char RemoveAll();

  // Empties oCurves, then appends every stored curve in the table's walking
  // order; true.
  unsigned char GetMeshCurves(KVXListPtrKVXPolyMCurve& oCurves) const;
  // Empties oCurves, then appends a new copy of every stored curve, in the
  // same order; a copy that cannot be allocated is appended as null. The
  // caller owns the copies (Release or delete each); they outlive the table.
  // True.
  unsigned char GetMeshCurvesCopy(KVXListPtrKVXPolyMCurve& oCurves) const;

 private:
  void Clear();
};
