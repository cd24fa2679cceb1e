#pragma once
// Map from curves on a mesh to untyped values. Keys compare with
// KVXPolyMCurve::operator== (same mesh pointer, equal points in the same
// order) and hash with KVXPolyMCurveUtil::Hash; a null key is a key of its
// own, equal only to null.
//
// The map owns its entries, neither the key curves (which must stay alive and
// unchanged while they are keys) nor the values. A copy holds new entries with
// the same keys and values; it never releases the entries of its source.
#include "KVXHashTable.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXRawCollPV.h"

class KVXPolyMCurve;

class KVXMapOfKVXPolyMCurve : private KVXHashTable {
 public:
  // iSizeHint: the number of keys expected (only sizes the storage).
  explicit KVXMapOfKVXPolyMCurve(int iSizeHint = 0);
  KVXMapOfKVXPolyMCurve(const KVXMapOfKVXPolyMCurve& iOther);
  KVXMapOfKVXPolyMCurve& operator=(const KVXMapOfKVXPolyMCurve& iOther);
  ~KVXMapOfKVXPolyMCurve() override;

  // Adds iKey -> iValue. False, the map unchanged, when a key equal to iKey is
  // present (its value is kept) or the entry cannot be allocated.
  bool Insert(KVXPolyMCurve* iKey, void* iValue);
  // Whether a key equal to iKey is present.
  bool Locate(KVXPolyMCurve* iKey) const;
  // The same, giving the value of that key in oValue (unchanged when absent).
  bool Locate(KVXPolyMCurve* iKey, void*& oValue) const;
  // Removes the entry of the key equal to iKey and gives its value in oValue;
  // false (oValue unchanged) when there is none.
  bool Remove(KVXPolyMCurve* iKey, void*& oValue);
  int GetNumItems() const { return Size(); }
  // Empties both lists, then appends every key and its value at the same
  // position of the two lists, in the map's walking order; true.
  bool GetKeysAndValues(KVXListPtrKVXPolyMCurve& oKeys, KVXRawCollPV& oValues) const;
  // Appends every value to ioValues (which is not emptied first), then
  // removes all entries; true.
  bool RemoveAll(KVXRawCollPV& ioValues);
  // Removes all entries; true.
  bool RemoveAll();

 private:
  void Clear();
  // Adds copies of the entries of iOther (this map empty); false when one
  // cannot be allocated (the entries added so far stay).
  bool CopyEntries(const KVXMapOfKVXPolyMCurve& iOther);
};
